// The DOS calls on a drive that holds a diskette image (see image_calls.h). The order of the checks
// follows the host-directory code, so that the installer meets the same DOS errors on an image as
// on a write-protected diskette in a directory.
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/fat_image.h"
#include "platform/dos/image_calls.h"

namespace platform {

struct ImageFile {
  std::shared_ptr<FatImage> disk;  // kept while the file is open, even after the diskette is swapped
  ImageEntry entry;
  FileMap map;
};

namespace {

// A path resolved on the image in its drive.
struct ImagePlace {
  int drive = 0;
  Drive* d = nullptr;
  std::string_view rest;  // the path after its drive
  std::vector<std::string> components;
  bool hasFinal = false;
  const std::vector<ImageEntry>* directory = nullptr;  // holding the final component; valid until the
                                                       // image reads another directory
  std::optional<ImageEntry> entry;                     // the final component, when it exists
};

// Whether `path` names a drive holding an image; fills in the drive.
bool onImage(State& s, std::string_view path, ImagePlace& where) {
  where.drive = splitDrive(path, s.currentDrive, where.rest);
  where.d = s.drive(where.drive);
  return where.d && where.d->holdsImage();
}

DosResult damaged(State& s, int drive) {
  return s.deviceError(deviceErrors::generalFailure, drive, false);
}

// The directory `components` lead to from the root, or nullptr with `result` saying why not.
const std::vector<ImageEntry>* walk(State& s, int drive, FatImage& image,
                                    const std::vector<std::string>& components, std::size_t count,
                                    DosResult& result) {
  const std::vector<ImageEntry>* directory = &image.root();
  for (std::size_t i = 0; i < count; ++i) {
    const ImageEntry* found = FatImage::find(*directory, toFcbName(components[i]));
    if (!found || !found->directory()) {
      result = DosResult::failure(dosErrors::pathNotFound);
      return nullptr;
    }
    const ImageEntry step = *found;  // reading the next directory may drop this one
    directory = image.subdirectory(step);
    if (!directory) {
      result = damaged(s, drive);
      return nullptr;
    }
  }
  return directory;
}

// The image's locate: as the host's, with "drive not ready" left to the caller (an image is in).
DosResult locate(State& s, ImagePlace& where, bool wildcards) {
  FatImage* image = where.d->image.get();
  if (!image) return damaged(s, where.drive);
  PathError parsed =
      resolveDosPath(where.rest, where.d->currentDirectory, wildcards, where.components, where.hasFinal);
  if (parsed == PathError::pathNotFound) return DosResult::failure(dosErrors::pathNotFound);
  DosResult result;
  where.directory = walk(s, where.drive, *image, where.components,
                         where.components.size() - (where.hasFinal ? 1 : 0), result);
  if (!where.directory) return result;
  if (parsed == PathError::fileNotFound) return DosResult::failure(dosErrors::fileNotFound);
  where.entry.reset();
  if (where.hasFinal && !wildcards) {
    if (const ImageEntry* found = FatImage::find(*where.directory, toFcbName(where.components.back())))
      where.entry = *found;
  }
  return DosResult::success();
}

// A bad name in a directory that exists is "path not found" to the calls that make a name.
DosResult pathNotFoundForBadName(DosResult r) {
  return r.error == dosErrors::fileNotFound ? DosResult::failure(dosErrors::pathNotFound) : r;
}

DosResult refuseChange(State& s, int drive) {
  return s.deviceError(deviceErrors::writeProtected, drive, true);
}

std::optional<FileHandle> freeHandle(State& s) {
  for (int h = firstFileHandle; h < handleTableSize; ++h) {
    if (!s.handles[static_cast<std::size_t>(h)]) return static_cast<FileHandle>(h);
  }
  return std::nullopt;
}

// What a search on an image found, handed out one entry per findFirst / findNext. Told from the
// host's searches by its deleter, the one thing a shared_ptr<void> can say of what it holds.
struct ImageSearch {
  std::vector<ImageEntry> matches;
  std::size_t next = 0;
  int drive = 0;
  int disk = 0;
};
struct ImageSearchDeleter {
  void operator()(void* search) const { delete static_cast<ImageSearch*>(search); }
};

void fillFindData(const ImageEntry& entry, FindData& data) {
  data.attribute = entry.attributes;
  data.date = entry.date;
  data.time = entry.time;
  data.size = entry.size;
  std::memset(data.name, 0, sizeof data.name);
  std::memcpy(data.name, entry.name.data(), std::min(entry.name.size(), sizeof data.name - 1));
}

// DOS's rule: normal, read-only and archived entries always match; hidden, system and directory
// entries only when asked for. A search for the label alone finds the label, and only there.
bool attributesMatch(const ImageEntry& entry, std::uint8_t wanted) {
  constexpr std::uint8_t askedFor =
      fileAttributes::hidden | fileAttributes::system | fileAttributes::directory;
  return (entry.attributes & askedFor & ~wanted) == 0;
}

}  // namespace

std::shared_ptr<FatImage> mountImageFile(const std::string& path, std::string& error) {
  std::shared_ptr<ImageSource> source = openImageFile(path, error);
  if (!source) return nullptr;
  return FatImage::mount(std::move(source), error);
}

void insertImage(Drive& drive) {
  drive.image.reset();
  if (!drive.holdsImage()) return;
  std::string ignored;  // found unusable now: every access fails as on an unformatted diskette
  drive.image = mountImageFile(drive.disks[static_cast<std::size_t>(drive.inserted - 1)], ignored);
}

bool imageHasDirectory(Drive& drive, const std::vector<std::string>& components) {
  if (!drive.image) return false;
  const std::vector<ImageEntry>* directory = &drive.image->root();
  for (const std::string& component : components) {
    const ImageEntry* found = FatImage::find(*directory, toFcbName(component));
    if (!found || !found->directory()) return false;
    const ImageEntry step = *found;
    directory = drive.image->subdirectory(step);
    if (!directory) return false;
  }
  return true;
}

std::optional<DosResult> imageSetCurrentDirectory(State& s, DosCall& call, std::string_view path) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(r);
  if (where.hasFinal && (!where.entry || !where.entry->directory())) {
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  }
  if (joinDosPath(where.components).size() > maxCurrentDirectory) {
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  }
  where.d->currentDirectory = where.components;
  return call.finish(DosResult::success());
}

std::optional<DosResult> imageOpen(State& s, DosCall& call, std::string_view path, OpenAccess access,
                                   FileHandle& handle) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(r);
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::pathNotFound));
  if (!where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (where.entry->directory()) return call.finish(DosResult::failure(dosErrors::accessDenied));
  if (access != OpenAccess::read) return call.finish(refuseChange(s, where.drive));
  std::optional<FileHandle> slot = freeHandle(s);
  if (!slot) return call.finish(DosResult::failure(dosErrors::tooManyOpenFiles));
  // The chain is followed now, from the FAT in memory; damage in it is met by the read that reaches it.
  auto file = std::make_shared<ImageFile>();
  file->disk = where.d->image;
  file->entry = *where.entry;
  file->map = file->disk->mapFile(file->entry);
  OpenFile open;
  open.drive = where.drive;
  open.disk = where.d->removable ? where.d->inserted : 0;
  open.access = OpenAccess::read;
  open.image = std::move(file);
  s.handles[*slot] = std::move(open);
  handle = *slot;
  return call.finish(DosResult::success(), "handle " + std::to_string(handle));
}

std::optional<DosResult> imageCreate(State& s, DosCall& call, std::string_view path) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(pathNotFoundForBadName(r));
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::pathNotFound));
  return call.finish(refuseChange(s, where.drive));
}

std::optional<DosResult> imageFindFirst(State& s, DosCall& call, std::string_view pattern,
                                        std::uint8_t attributes, FindData& data) {
  ImagePlace where;
  if (!onImage(s, pattern, where)) return std::nullopt;
  if (DosResult r = locate(s, where, true); !r.ok()) return call.finish(r);
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  const FcbName wanted = toFcbName(where.components.back());
  auto search = std::make_unique<ImageSearch>();
  search->drive = where.drive;
  search->disk = where.d->inserted;
  if (attributes == fileAttributes::volumeLabel) {
    const std::optional<ImageEntry>& label = where.d->image->labelEntry();
    if (where.components.size() == 1 && label && fcbMatches(wanted, label->fcb))
      search->matches.push_back(*label);
  } else {
    for (const ImageEntry& entry : *where.directory) {
      if (fcbMatches(wanted, entry.fcb) && attributesMatch(entry, attributes))
        search->matches.push_back(entry);
    }
  }
  if (search->matches.empty()) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  fillFindData(search->matches[0], data);
  search->next = 1;
  data.search = std::shared_ptr<void>(search.release(), ImageSearchDeleter{});
  return call.finish(DosResult::success(), data.name);
}

std::optional<DosResult> imageFindNext(State& s, DosCall& call, FindData& data) {
  if (!std::get_deleter<ImageSearchDeleter>(data.search)) return std::nullopt;
  auto* search = static_cast<ImageSearch*>(data.search.get());
  if (DosResult r = call.fault(search->drive, false); !r.ok()) return call.finish(r);
  const Drive& d = s.drives[static_cast<std::size_t>(search->drive)];
  if (d.removable && d.inserted == 0)
    return call.finish(s.deviceError(deviceErrors::notReady, search->drive, false));
  // Another diskette in the drive: the rest of this search belonged to the one taken out.
  if (d.removable && d.inserted != search->disk)
    return call.finish(DosResult::failure(dosErrors::noMoreFiles));
  if (search->next >= search->matches.size()) return call.finish(DosResult::failure(dosErrors::noMoreFiles));
  fillFindData(search->matches[search->next++], data);
  return call.finish(DosResult::success(), data.name);
}

std::optional<DosResult> imageGetAttributes(State& s, DosCall& call, std::string_view path,
                                            std::uint8_t& attributes) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(r);
  if (!where.hasFinal) {
    attributes = fileAttributes::directory;  // the root, or a directory named by "." or ".."
    return call.finish(DosResult::success(), std::to_string(attributes));
  }
  if (!where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  attributes = where.entry->attributes;
  return call.finish(DosResult::success(), std::to_string(attributes));
}

std::optional<DosResult> imageSetAttributes(State& s, DosCall& call, std::string_view path,
                                            std::uint8_t attributes) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(r);
  if (!where.hasFinal || !where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (attributes & (fileAttributes::directory | fileAttributes::volumeLabel)) {
    return call.finish(DosResult::failure(dosErrors::accessDenied));
  }
  return call.finish(refuseChange(s, where.drive));
}

std::optional<DosResult> imageMakeDirectory(State& s, DosCall& call, std::string_view path) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(pathNotFoundForBadName(r));
  if (!where.hasFinal || where.entry) return call.finish(DosResult::failure(dosErrors::accessDenied));
  return call.finish(refuseChange(s, where.drive));
}

std::optional<DosResult> imageRemoveDirectory(State& s, DosCall& call, std::string_view path) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(pathNotFoundForBadName(r));
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::accessDenied));
  if (!where.entry || !where.entry->directory())
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  if (where.d->currentDirectory == where.components) {
    return call.finish(DosResult::failure(dosErrors::removeCurrentDirectory));
  }
  return call.finish(refuseChange(s, where.drive));
}

std::optional<DosResult> imageDeleteFile(State& s, DosCall& call, std::string_view path) {
  ImagePlace where;
  if (!onImage(s, path, where)) return std::nullopt;
  if (DosResult r = locate(s, where, false); !r.ok()) return call.finish(r);
  if (!where.hasFinal || !where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (where.entry->directory() || (where.entry->attributes & fileAttributes::readOnly))
    return call.finish(DosResult::failure(dosErrors::accessDenied));
  return call.finish(refuseChange(s, where.drive));
}

std::optional<DosResult> imageRename(State& s, DosCall& call, std::string_view oldPath,
                                     std::string_view newPath) {
  ImagePlace from;
  ImagePlace to;
  const bool fromImage = onImage(s, oldPath, from);
  const bool toImage = onImage(s, newPath, to);
  if (!fromImage && !toImage) return std::nullopt;
  if (from.d && to.d && from.drive != to.drive)
    return call.finish(DosResult::failure(dosErrors::notSameDevice));
  if (!fromImage) return std::nullopt;  // the new name lies on an unmapped drive: the host code says so
  if (DosResult r = locate(s, from, false); !r.ok()) return call.finish(r);
  if (!from.hasFinal || !from.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (!toImage) return call.finish(DosResult::failure(dosErrors::pathNotFound));
  if (DosResult r = locate(s, to, false); !r.ok()) return call.finish(pathNotFoundForBadName(r));
  // The new name must not exist, as on DOS: rename never replaces a file.
  if (!to.hasFinal || to.entry) return call.finish(DosResult::failure(dosErrors::accessDenied));
  return call.finish(refuseChange(s, from.drive));
}

std::optional<DosResult> imageFreeSpace(State& s, DosCall& call, int drive, FreeSpace& space) {
  const Drive* d = s.drive(drive);
  if (!d || !d->holdsImage()) return std::nullopt;
  if (!d->image) return call.finish(damaged(s, drive));
  const FatImage& image = *d->image;
  std::uint32_t available = image.freeClusters();
  if (d->freeBytes)
    available =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(available, *d->freeBytes / image.clusterBytes()));
  space.sectorsPerCluster = static_cast<std::uint16_t>(image.geometry().sectorsPerCluster);
  space.bytesPerSector = static_cast<std::uint16_t>(image.geometry().bytesPerSector);
  space.totalClusters = static_cast<std::uint16_t>(image.clusterCount());
  space.availableClusters = static_cast<std::uint16_t>(available);
  return call.finish(DosResult::success(), std::to_string(space.availableClusters) + " of " +
                                               std::to_string(space.totalClusters) + " clusters");
}

DosResult imageRead(State& s, DosCall& call, OpenFile& file, void* buffer, std::size_t count,
                    std::size_t& done) {
  done = 0;
  const ImageFile& image = *file.image;
  const std::uint64_t end = std::min<std::uint64_t>(image.map.size, file.position + count);
  const std::size_t wanted = file.position < end ? static_cast<std::size_t>(end - file.position) : 0;
  // A read that reaches damage fails whole, and the file pointer stays, as with a host failure.
  if (wanted > 0 &&
      (end > image.map.readableBytes || !image.disk->readFile(image.map, file.position, buffer, wanted))) {
    return call.finish(damaged(s, file.drive));
  }
  done = wanted;
  file.position += done;
  return call.finish(DosResult::success(), std::to_string(done));
}

DosResult imageWrite(State& s, DosCall& call, OpenFile& file, std::size_t& done) {
  done = 0;
  // Opened for reading, as every file on an image is: DOS refuses the handle before the disk.
  if (file.access == OpenAccess::read) return call.finish(DosResult::failure(dosErrors::accessDenied));
  return call.finish(refuseChange(s, file.drive));
}

DosResult imageSeek(State&, DosCall& call, OpenFile& file, std::int32_t offset, SeekOrigin origin,
                    std::uint32_t& position) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::current) base = static_cast<std::int64_t>(file.position);
  if (origin == SeekOrigin::end) base = file.image->map.size;
  const std::int64_t wanted = base + offset;
  if (wanted < 0 || wanted > std::int64_t{UINT32_MAX})
    return call.finish(DosResult::failure(dosErrors::invalidFunction));
  file.position = static_cast<std::uint64_t>(wanted);
  position = static_cast<std::uint32_t>(wanted);
  return call.finish(DosResult::success(), std::to_string(position));
}

DosResult imageGetFileTime(DosCall& call, const OpenFile& file, std::uint16_t& date, std::uint16_t& time) {
  date = file.image->entry.date;
  time = file.image->entry.time;
  return call.finish(DosResult::success());
}

DosResult imageClose(State& s, DosCall& call, FileHandle handle) {
  s.handles[handle].reset();
  return call.finish(DosResult::success());
}

}  // namespace platform
