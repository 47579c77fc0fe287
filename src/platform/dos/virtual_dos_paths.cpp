// The services on names: directory search, attributes, make and remove directory, delete, rename, and
// free space.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/image_calls.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

namespace {

// What a search found, handed out one entry per findFirst / findNext.
struct SearchState {
  // The whole result is gathered by findFirst, so files made or deleted later do not change what
  // findNext hands out.
  std::vector<HostEntry> matches;
  // Index of the entry to hand out next. It starts at 1 once findFirst has returned entry 0
  // itself.
  std::size_t next = 0;
  int drive = 0;
  // The drive's `inserted` value when the search began; findNext compares it on removable drives
  // to notice a change of diskette.
  int disk = 0;
};

// Leaves `data.search` alone, so findNext can refill the same FindData while the search it holds
// goes on.
void fillFindData(const HostEntry& entry, FindData& data) {
  data.attribute = entry.attributes();
  toDosDateTime(entry.modified, data.date, data.time);
  data.size = entry.size;
  // Clearing the whole field and copying at most one byte less than its size keeps the name
  // zero-terminated; a longer name is cut. The callers also pass the field on as a string.
  std::memset(data.name, 0, sizeof data.name);
  std::memcpy(data.name, entry.dosName.data(), std::min(entry.dosName.size(), sizeof data.name - 1));
}

// Normal and read-only entries always match; directories only when asked for. Nothing on the host is
// hidden or system, and there are no volume labels.
bool attributesMatch(const HostEntry& entry, std::uint8_t wanted) {
  // Only a request for the label bit alone is refused. Combined with other bits it is ignored, and
  // the next line decides.
  if (wanted == fileAttributes::volumeLabel) return false;
  // With `wanted` 0 files match and directories do not; adding the directory bit lets both
  // through.
  return !entry.directory || (wanted & fileAttributes::directory);
}

// "." and ".." as a subdirectory lists them first, carrying the directory's own details.
void addDotEntries(const std::string& directory, std::vector<HostEntry>& matches, const FcbName& pattern) {
  // A directory whose status cannot be read just gets no dot entries; the search goes on with the
  // others.
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) return;
  for (const char* dots : {".", ".."}) {
    // Built in the padded form that fcbMatches compares: ".." becomes two dots followed by blanks.
    FcbName name{};
    name.fill(' ');
    std::memcpy(name.data(), dots, std::strlen(dots));
    if (!fcbMatches(pattern, name)) continue;
    HostEntry entry;
    entry.dosName = dots;
    entry.hostName = dots;
    entry.directory = true;
    entry.modified = info.st_mtime;
    matches.push_back(entry);
  }
}

// Finds the drive from the text alone, before anything is looked up, so that the fault check at
// the start of a call knows which drive is meant.
int driveOf(VirtualDos::State& state, std::string_view path) {
  std::string_view rest;
  return splitDrive(path, state.currentDrive, rest);
}

// `error` has a meaning only when this returns false: after a successful fallback it still holds
// the EINVAL or ENOSYS of the first attempt.
bool renameNoReplace(const std::string& from, const std::string& to, int& error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  error = errno;
  // These two say that the flag or the call is not supported. Another error, such as EEXIST, is
  // the real answer and must not lead to the plain rename below.
  if (error != EINVAL && error != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE: check, then rename.
  struct stat info {};
  // lstat rather than stat, so that a symbolic link pointing nowhere still counts as a name in
  // use.
  if (::lstat(to.c_str(), &info) == 0) {
    error = EEXIST;
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

DosResult VirtualDos::findFirst(std::string_view pattern, std::uint8_t attributes, FindData& data) {
  State& s = *state_;
  DosCall call(s, OpKind::find, "find-first");
  if (call.tracing()) call.describe(std::string(pattern) + " " + std::to_string(attributes));
  // Dropped before anything can fail, so that a findNext after a failed findFirst cannot carry on
  // with an older search.
  data.search.reset();
  // The flag is false here and in the other calls that only look things up; those that change
  // something pass true.
  if (DosResult r = call.fault(driveOf(s, pattern), false); !r.ok()) return call.finish(r);
  // A value means the image side has answered the call, and its result goes back as it is. An
  // empty optional means the search continues on the host directory. The other calls follow the
  // same pattern.
  if (std::optional<DosResult> r = imageFindFirst(s, call, pattern, attributes, data)) return *r;
  Located where;
  if (DosResult r = s.locate(pattern, true, false, where); !r.ok()) return call.finish(r);
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  auto search = std::make_shared<SearchState>();
  search->drive = where.drive;
  search->disk = s.drives[static_cast<std::size_t>(where.drive)].inserted;
  FcbName wanted = toFcbName(where.components.back());
  std::vector<HostEntry> entries;
  const std::string& last = where.components.back();
  if (last.find_first_of("*?") == std::string::npos && last != "." && last != "..") {
    // A plain name (how the installer looks up a file's size and date): one lookup, no listing.
    s.retire(where.directory, last);
    // A name not found leaves `entries` empty, and the search then ends in the fileNotFound below.
    if (std::optional<HostEntry> entry = findEntry(where.directory, last, *where.root)) {
      entries.push_back(std::move(*entry));
    }
  } else if (!listDirectory(
                 where.directory, *where.root, entries,
                 [&](const std::string& dosName) { return fcbMatches(wanted, toFcbName(dosName)); },
                 s.hiddenIn(where.directory))) {
    return call.finish(s.hostError(errno, IoDirection::read, dosErrors::pathNotFound, where.drive));
  }
  // One component means the search is in the root, which has no dot entries; a pattern such as
  // SUB\*.* has two components and gets them.
  if ((attributes & fileAttributes::directory) && where.components.size() > 1) {
    addDotEntries(where.directory, search->matches, wanted);
  }
  for (HostEntry& entry : entries) {
    // The name is tested here as well because the single lookup above applied no pattern of its
    // own.
    if (attributesMatch(entry, attributes) && fcbMatches(wanted, toFcbName(entry.dosName))) {
      search->matches.push_back(std::move(entry));
    }
  }
  if (search->matches.empty()) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  fillFindData(search->matches[0], data);
  search->next = 1;
  // Stored only once there is a first match. The FindData then shares ownership of the search and
  // keeps it alive between calls.
  data.search = search;
  return call.finish(DosResult::success(), data.name);
}

// Continues from the state findFirst left in `data`, one entry per call. On failure the name, size
// and times of the previous entry stay as they were.
DosResult VirtualDos::findNext(FindData& data) {
  State& s = *state_;
  DosCall call(s, OpKind::find, "find-next");
  if (std::optional<DosResult> r = imageFindNext(s, call, data)) return *r;
  auto* search = static_cast<SearchState*>(data.search.get());
  // Without a search there is no drive to go by, so the fault check falls back to the current one
  // before the missing search is reported.
  if (DosResult r = call.fault(search ? search->drive : s.currentDrive, false); !r.ok())
    return call.finish(r);
  if (!search) return call.finish(DosResult::failure(dosErrors::noMoreFiles));
  const Drive& d = s.drives[static_cast<std::size_t>(search->drive)];
  // The empty drive has to be tested first: its 0 would also differ from the remembered disk, and
  // the caller would get noMoreFiles instead of a device error.
  if (d.removable && d.inserted == 0)
    return call.finish(s.deviceError(deviceErrors::notReady, search->drive, false));
  // Another diskette in the drive: the rest of this search belonged to the one taken out.
  if (d.removable && d.inserted != search->disk)
    return call.finish(DosResult::failure(dosErrors::noMoreFiles));
  // With three matches findFirst returns entry 0 and findNext entries 1 and 2; the next call finds
  // `next` at 3 and fails. It stays at 3, so further calls fail the same way.
  if (search->next >= search->matches.size()) return call.finish(DosResult::failure(dosErrors::noMoreFiles));
  fillFindData(search->matches[search->next++], data);
  return call.finish(DosResult::success(), data.name);
}

DosResult VirtualDos::getAttributes(std::string_view path, std::uint8_t& attributes) {
  State& s = *state_;
  DosCall call(s, OpKind::attr, "get-attributes");
  if (call.tracing()) call.describe(std::string(path));
  if (DosResult r = call.fault(driveOf(s, path), false); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageGetAttributes(s, call, path, attributes)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, false, where); !r.ok()) return call.finish(r);
  if (!where.hasFinal) {
    attributes = fileAttributes::directory;  // the root, or a directory named by "." or ".."
    return call.finish(DosResult::success(), std::to_string(attributes));
  }
  // A file deleted under this name may still be on the host, waiting to be retired; a question
  // about the name lets it go.
  s.retire(where.directory, where.components.back());
  if (!where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  attributes = where.entry->attributes();
  return call.finish(DosResult::success(), std::to_string(attributes));
}

DosResult VirtualDos::setAttributes(std::string_view path, std::uint8_t attributes) {
  State& s = *state_;
  DosCall call(s, OpKind::attr, "set-attributes");
  if (call.tracing()) call.describe(std::string(path) + " " + std::to_string(attributes));
  if (DosResult r = call.fault(driveOf(s, path), true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageSetAttributes(s, call, path, attributes)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, true, where); !r.ok()) return call.finish(r);
  if (where.hasFinal) s.retire(where.directory, where.components.back());
  // The order of the checks decides which error is seen: a missing file on a write-protected drive
  // gives fileNotFound, not the device error.
  if (!where.hasFinal || !where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  // One of these bits is enough to refuse the whole request, even when the others could be set.
  if (attributes & (fileAttributes::directory | fileAttributes::volumeLabel)) {
    return call.finish(DosResult::failure(dosErrors::accessDenied));
  }
  if (s.drives[static_cast<std::size_t>(where.drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  }
  if (where.entry->directory) return call.finish(DosResult::success());  // only files carry read-only here
  struct stat info {};
  std::string host = where.hostPath();
  if (::stat(host.c_str(), &info) != 0) {
    return call.finish(s.hostError(errno, IoDirection::none, dosErrors::fileNotFound, where.drive));
  }
  // Keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file type,
  // which chmod does not take.
  mode_t mode = info.st_mode & 07777;
  // Only the owner's write bit stands for read-only: 0664 becomes 0464 when it is set, and 0444
  // becomes 0644 when it is cleared. Other attribute bits are accepted but stored nowhere.
  mode = (attributes & fileAttributes::readOnly) ? (mode & ~mode_t{S_IWUSR}) : (mode | S_IWUSR);
  if (::chmod(host.c_str(), mode) != 0) {
    return call.finish(s.hostError(errno, IoDirection::write, dosErrors::fileNotFound, where.drive));
  }
  return call.finish(DosResult::success());
}

DosResult VirtualDos::makeDirectory(std::string_view path) {
  State& s = *state_;
  DosCall call(s, OpKind::mkdir, "make-directory");
  if (call.tracing()) call.describe(std::string(path));
  if (DosResult r = call.fault(driveOf(s, path), true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageMakeDirectory(s, call, path)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, true, where); !r.ok()) {
    // Nothing is being looked for under the new name itself, so a missing part is reported as a
    // bad path.
    return call.finish(r.error == dosErrors::fileNotFound ? DosResult::failure(dosErrors::pathNotFound) : r);
  }
  // A name already taken by a file or a directory is refused here, as is a path without a final
  // name, such as the root.
  if (!where.hasFinal || where.entry) return call.finish(DosResult::failure(dosErrors::accessDenied));
  if (s.drives[static_cast<std::size_t>(where.drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  }
  // A file deleted under this name may still occupy it on the host, and mkdir would then fail with
  // EEXIST.
  s.retire(where.directory, where.components.back());
  std::string host = hostChildPath(where.directory, hostNameFromDos(where.components.back()));
  if (::mkdir(host.c_str(), 0777) != 0) {
    return call.finish(s.hostError(errno, IoDirection::write, dosErrors::pathNotFound, where.drive));
  }
  // Reported for the parent, whose names have changed, and only after the host call has succeeded.
  s.changedDirectory(where.directory);
  return call.finish(DosResult::success());
}

DosResult VirtualDos::removeDirectory(std::string_view path) {
  State& s = *state_;
  DosCall call(s, OpKind::rmdir, "remove-directory");
  if (call.tracing()) call.describe(std::string(path));
  if (DosResult r = call.fault(driveOf(s, path), true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageRemoveDirectory(s, call, path)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, true, where); !r.ok()) {
    return call.finish(r.error == dosErrors::fileNotFound ? DosResult::failure(dosErrors::pathNotFound) : r);
  }
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::accessDenied));
  s.retire(where.directory, where.components.back());
  if (!where.entry || !where.entry->directory)
    return call.finish(DosResult::failure(dosErrors::pathNotFound));
  const Drive& d = s.drives[static_cast<std::size_t>(where.drive)];
  // Only an exact match is caught here. With A\B current, removing A passes this test, but rmdir
  // then refuses because A still contains B.
  if (d.currentDirectory == where.components) {
    return call.finish(DosResult::failure(dosErrors::removeCurrentDirectory));
  }
  if (d.writeProtected) return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  // Empty for DOS is empty on the host only once the files deleted in it are gone.
  s.retireBelow(where.hostPath());
  // rmdir itself is the test for emptiness: it fails while anything is left in the directory.
  if (::rmdir(where.hostPath().c_str()) != 0) {
    return call.finish(s.hostError(errno, IoDirection::write, dosErrors::pathNotFound, where.drive));
  }
  s.changedDirectory(where.directory);
  return call.finish(DosResult::success());
}

// Does not touch the file on the host: it checks that DOS would allow the deletion and then
// records it in `s.deleted`. rename and freeSpace consult that list.
DosResult VirtualDos::deleteFile(std::string_view path) {
  State& s = *state_;
  DosCall call(s, OpKind::remove, "delete");
  if (call.tracing()) call.describe(std::string(path));
  if (DosResult r = call.fault(driveOf(s, path), true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageDeleteFile(s, call, path)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, true, where); !r.ok()) return call.finish(r);
  if (where.hasFinal) s.retire(where.directory, where.components.back());
  if (!where.hasFinal || !where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (where.entry->directory || where.entry->readOnly)
    return call.finish(DosResult::failure(dosErrors::accessDenied));
  if (s.drives[static_cast<std::size_t>(where.drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  }
  // Gone for DOS; the host keeps it until a rename replaces it or it is retired.
  s.deleted.push_back(DeletedFile{where.drive, where.directory, where.entry->hostName, where.entry->dosName});
  return call.finish(DosResult::success());
}

DosResult VirtualDos::rename(std::string_view oldPath, std::string_view newPath) {
  State& s = *state_;
  DosCall call(s, OpKind::rename, "rename");
  if (call.tracing()) call.describe(std::string(oldPath) + " " + std::string(newPath));
  int drive = driveOf(s, oldPath);
  if (DosResult r = call.fault(drive, true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageRename(s, call, oldPath, newPath)) return *r;
  // Answers only when both drives exist. If either does not, the lookups below choose the error.
  if (s.drive(drive) && s.drive(driveOf(s, newPath)) && driveOf(s, newPath) != drive) {
    return call.finish(DosResult::failure(dosErrors::notSameDevice));
  }
  Located from;
  if (DosResult r = s.locate(oldPath, false, true, from); !r.ok()) return call.finish(r);
  if (from.hasFinal) s.retire(from.directory, from.components.back());
  if (!from.hasFinal || !from.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  Located to;
  // The old name must exist but the new one need not, so a fileNotFound here can only concern the
  // way to it and becomes pathNotFound.
  if (DosResult r = s.locate(newPath, false, true, to); !r.ok()) {
    return call.finish(r.error == dosErrors::fileNotFound ? DosResult::failure(dosErrors::pathNotFound) : r);
  }
  // The new name must not exist, as on DOS: rename never replaces a file.
  if (!to.hasFinal || to.entry) return call.finish(DosResult::failure(dosErrors::accessDenied));
  // Checking the source's drive covers the target too, since names on two different existing
  // drives were turned away above.
  if (s.drives[static_cast<std::size_t>(from.drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, from.drive, true));
  }
  const std::string source = from.hostPath();
  // A directory moves with whatever is deleted in it: let that go first.
  if (from.entry->directory) s.retireBelow(source);
  // What a rename puts under a name is on stable storage before it gets there.
  if (DosResult r = s.payOwedData(source, from.drive); !r.ok()) return call.finish(r);
  int error = 0;
  // Decides between the two ways to rename. A deleted file still holding the target name on the
  // host would make the no-replace rename fail with EEXIST.
  const DeletedFile* replaced = s.deletedFile(to.directory, to.components.back());
  if (replaced) {
    // Over the file deleted under this name, in one host rename: the name never stands empty.
    const std::string target = replaced->hostPath();
    s.releaseOwed(target, true);  // a flush owed there is now paid for what the rename puts there
    if (::rename(source.c_str(), target.c_str()) != 0)
      return call.finish(s.hostError(errno, IoDirection::write, dosErrors::fileNotFound, from.drive));
    // Removed only after the rename succeeded. If it failed, the old file would still be there and
    // must stay recorded as deleted, or DOS would see it again.
    std::erase_if(s.deleted, [&](const DeletedFile& file) { return file.hostPath() == target; });
    if (s.effect) s.effect("replaced", std::string(newPath), target, std::string(oldPath), source);
  } else {
    const std::string target = hostChildPath(to.directory, hostNameFromDos(to.components.back()));
    // A host file that appears under the name after the lookup makes this fail instead of being
    // overwritten.
    if (!renameNoReplace(source, target, error))
      return call.finish(s.hostError(error, IoDirection::write, dosErrors::fileNotFound, from.drive));
    if (s.effect) s.effect("renamed", std::string(newPath), target, std::string(oldPath), source);
  }
  s.changedDirectory(to.directory);
  // A move between directories changes the names in both; within one directory a single report is
  // enough.
  if (to.directory != from.directory) s.changedDirectory(from.directory);
  return call.finish(DosResult::success());
}

DosResult VirtualDos::freeSpace(std::uint8_t drive, FreeSpace& space) {
  State& s = *state_;
  DosCall call(s, OpKind::free, "free-space");
  if (call.tracing()) call.describe(std::to_string(drive));
  // 0 means the current drive and 1 the first one, so 3 gives index 2.
  int index = drive == 0 ? s.currentDrive : drive - 1;
  if (DosResult r = call.fault(index, false); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageFreeSpace(s, call, index, space)) return *r;
  const Drive* d = s.drive(index);
  if (!d) return call.finish(DosResult::failure(dosErrors::invalidDrive));
  // A drive that exists but has no root, and so nothing to measure, is not ready rather than
  // invalid.
  if (!d->root()) return call.finish(s.deviceError(deviceErrors::notReady, index, false));
  struct statvfs info {};
  if (::statvfs(d->root()->c_str(), &info) != 0) {
    return call.finish(s.hostError(errno, IoDirection::read, dosErrors::invalidDrive, index));
  }
  // Widened before multiplying so the product is computed in 64 bits; f_blocks is counted in units
  // of f_frsize.
  std::uint64_t total = std::uint64_t{info.f_blocks} * info.f_frsize;
  // f_bavail is what an ordinary user may still fill, which can be less than all the free blocks.
  std::uint64_t available = std::uint64_t{info.f_bavail} * info.f_frsize;
  // Deleted files count as freed, as on DOS, though the host still holds them.
  const std::string& root = *d->root();
  for (const DeletedFile& file : s.deleted) {
    // The root is compared as well as the drive, because a record can stem from a different root
    // once served by the same drive.
    if (file.drive != index || file.directory.compare(0, root.size(), root) != 0) continue;
    struct stat held {};
    // Only a regular file with a single link gives its space back when removed. st_blocks counts
    // 512-byte units, so 8 of them add 4096 bytes.
    if (::lstat(file.hostPath().c_str(), &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1)
      available += std::uint64_t(held.st_blocks) * 512;
  }
  // Applied after the deleted files are added, so they cannot lift the figure above the limit. If
  // the host has less room than the limit, the host's figure stands.
  if (d->freeBytes) {
    // A drive of exactly that size, all of it free: small clusters, so small limits stay exact.
    total = std::min(total, *d->freeBytes);
    available = std::min(available, *d->freeBytes);
  }
  space = clusterGeometry(total, available);
  return call.finish(DosResult::success(), std::to_string(space.availableClusters) + " of " +
                                               std::to_string(space.totalClusters) + " clusters");
}

}  // namespace platform
