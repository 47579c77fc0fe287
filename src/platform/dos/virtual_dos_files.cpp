// The handle services: open, create, close, read, write, seek, commit, file date and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/image_calls.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

namespace {

const char* accessName(OpenAccess access) {
  switch (access) {
    case OpenAccess::read:
      return "read";
    case OpenAccess::write:
      return "write";
    case OpenAccess::readWrite:
      return "read-write";
  }
  return "?";
}

int hostFlags(OpenAccess access) {
  switch (access) {
    case OpenAccess::read:
      return O_RDONLY;
    case OpenAccess::write:
      return O_WRONLY;
    case OpenAccess::readWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

std::optional<FileHandle> freeHandle(VirtualDos::State& state) {
  for (int h = firstFileHandle; h < handleTableSize; ++h) {
    if (!state.handles[static_cast<std::size_t>(h)]) return static_cast<FileHandle>(h);
  }
  return std::nullopt;
}

int driveOf(VirtualDos::State& state, std::string_view path) {
  std::string_view rest;
  return splitDrive(path, state.currentDrive, rest);
}

// The drive for a device error on a handle call: the file's, or the current one for a bad handle.
int driveOf(VirtualDos::State& state, FileHandle handle) {
  const OpenFile* file = state.file(handle);
  return file ? file->drive : state.currentDrive;
}

// A host error part way through a transfer: the handle stays where the call found it, so the call
// can be made again after the critical-error handler's retry. `done` is reset, as nothing counts.
DosResult failTransfer(VirtualDos::State& s, OpenFile& file, std::size_t& done, int error,
                       IoDirection direction) {
  done = 0;
  return s.hostError(error, direction, dosErrors::accessDenied, file.drive);
}

// ---- what a handle keeps of its file's bytes ----
//
// A read the cache cannot serve reads ahead of the caller, so that the small reads of a header, a
// seek back and a read again, or a file read twice, cost one host read. Writes through any of our
// handles keep every cache of the file true; another process's writes are not something DOS could
// have seen, but once the watch has seen a change in the file's directory the cache is not trusted.

constexpr std::size_t readAhead = 65536;
// Reads this large go straight to the caller's memory. Smaller ones, a copy's 16 KB chunks too, read
// ahead: measured against reading them straight, one 64 KB read and four copies cost the same or less.
constexpr std::size_t directRead = readAhead;
// A small read at a new place (a header and the fields after it, a table near a file's end) reads
// only this far ahead: every byte read ahead costs its copy, and such reads seldom go on far. One that
// goes on reading past it reads the full way ahead from there.
constexpr std::size_t smallRead = 16384;
constexpr std::size_t smallAhead = 8192;
constexpr std::size_t cacheLimit = std::size_t{1} << 20;  // the most a handle keeps

// The cache, emptied first if the watch has seen a change since it was filled.
ReadCache& currentCache(OpenFile& file) {
  ReadCache& cache = file.cache;
  if (cache.holds() && watchedDirectoryChanges(file.directory) != cache.changes) cache.drop();
  return cache;
}

// Makes room for `size` bytes, keeping what the cache holds; a new cache takes the memory a closed
// one left.
void reserve(VirtualDos::State& s, ReadCache& cache, std::size_t size) {
  if (cache.capacity == 0 && s.spareCache.capacity > 0) {
    cache.bytes = std::move(s.spareCache.bytes);
    cache.capacity = std::exchange(s.spareCache.capacity, 0);
  }
  if (size <= cache.capacity) return;
  const std::size_t capacity = std::min(std::max(size, cache.capacity * 2), cacheLimit);
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (cache.size > 0) std::memcpy(bigger.get(), cache.bytes.get(), cache.size);
  cache.bytes = std::move(bigger);
  cache.capacity = capacity;
}

// Where bytes read at `at` go in the cache: after what it holds when they follow it and fit, else in
// place of it. A file read once in sequence (a copy) does not make the cache grow: then bytes read
// ahead only fit in the memory it has. False when `count` bytes could not be kept there.
bool placeAt(VirtualDos::State& s, OpenFile& file, std::uint64_t at, std::size_t count, bool ahead) {
  ReadCache& cache = file.cache;
  const std::size_t room = ahead && !cache.rereads ? std::max(cache.capacity, readAhead) : cacheLimit;
  const bool follows =
      cache.holds() && !cache.reachesEnd && at == cache.start + cache.size && cache.size + count <= room;
  if (!follows) {
    if (!ahead) return false;  // bytes the caller reads at a new place are not kept
    cache.drop();
    cache.start = at;
    cache.changes = watchedDirectoryChanges(file.directory);
  }
  reserve(s, cache, cache.size + count);
  return true;
}

// `got` bytes were put after what the cache holds, of `wanted` read: fewer means the file ends there
// (known for certain only where a byte before the place was seen, or the place is the start).
void added(ReadCache& cache, std::size_t got, std::size_t wanted) {
  cache.size += got;
  if (got < wanted && (cache.size > 0 || cache.start == 0)) cache.reachesEnd = true;
}

// One pread: fewer bytes than asked mean the end of a regular file, with no need to ask again.
// -1 with errno on a failure.
ssize_t readAt(int fd, char* out, std::size_t count, std::uint64_t at) {
  for (;;) {
    const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(at));
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool identityOf(OpenFile& file, FileIdentity& identity) {
  if (!file.identity) {
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return false;
    file.identity = FileIdentity{info.st_dev, info.st_ino};
  }
  identity = *file.identity;
  return true;
}

// The bytes of the file open as `file` change through it: what the other handles keep of the same
// file goes (and of every file, when it cannot be told which they are on).
void dropOtherCaches(VirtualDos::State& s, OpenFile& file) {
  std::optional<FileIdentity> mine;
  for (std::optional<OpenFile>& other : s.handles) {
    if (!other || &*other == &file || other->image || !other->cache.holds()) continue;
    if (file.made && other->opened < file.opened) continue;  // open before the file existed
    FileIdentity theirs;
    if (!mine) {
      FileIdentity identity;
      if (identityOf(file, identity)) mine = identity;
    }
    if (!mine || !identityOf(*other, theirs) || theirs == *mine) other->cache.drop();
  }
}

// `count` bytes were written at `at` through the handle: its cache holds them too.
void wroteThrough(ReadCache& cache, std::uint64_t at, const char* bytes, std::size_t count) {
  if (!cache.holds()) return;
  const std::uint64_t end = cache.start + cache.size;
  const std::uint64_t from = std::max(at, cache.start);
  const std::uint64_t to = std::min(at + count, end);
  if (from < to) std::memcpy(cache.bytes.get() + (from - cache.start), bytes + (from - at), to - from);
  if (at + count > end) cache.reachesEnd = false;  // the file may be longer now
}

}  // namespace

DosResult VirtualDos::open(std::string_view path, OpenAccess access, FileHandle& handle) {
  State& s = *state_;
  DosCall call(s, OpKind::open, "open");
  if (call.tracing()) call.describe(std::string(path) + " " + accessName(access));
  bool writing = access != OpenAccess::read;
  if (DosResult r = call.fault(driveOf(s, path), writing); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageOpen(s, call, path, access, handle)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, writing, where); !r.ok()) return call.finish(r);
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::pathNotFound));
  s.retire(where.directory, where.components.back());
  if (!where.entry) return call.finish(DosResult::failure(dosErrors::fileNotFound));
  if (where.entry->directory) return call.finish(DosResult::failure(dosErrors::accessDenied));
  const Drive& d = s.drives[static_cast<std::size_t>(where.drive)];
  if (writing && d.writeProtected)
    return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  // DOS refuses to write a read-only file even where the host would let us (running as root).
  if (writing && where.entry->readOnly) return call.finish(DosResult::failure(dosErrors::accessDenied));
  std::optional<FileHandle> slot = freeHandle(s);
  if (!slot) return call.finish(DosResult::failure(dosErrors::tooManyOpenFiles));
  std::string host = where.hostPath();
  int fd = ::open(host.c_str(), hostFlags(access) | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return call.finish(s.hostError(errno, writing ? IoDirection::write : IoDirection::none,
                                   dosErrors::fileNotFound, where.drive));
  }
  s.handles[*slot] = OpenFile{fd, where.drive, d.removable ? d.inserted : 0, access, false, std::move(host)};
  s.handles[*slot]->directory = std::move(where.directory);
  s.handles[*slot]->opened = ++s.opens;
  s.createdAs[*slot].clear();
  handle = *slot;
  return call.finish(DosResult::success(), "handle " + std::to_string(handle));
}

DosResult VirtualDos::create(std::string_view path, std::uint8_t attributes, FileHandle& handle) {
  State& s = *state_;
  DosCall call(s, OpKind::create, "create");
  if (call.tracing()) call.describe(std::string(path));
  if (DosResult r = call.fault(driveOf(s, path), true); !r.ok()) return call.finish(r);
  if (std::optional<DosResult> r = imageCreate(s, call, path)) return *r;
  Located where;
  if (DosResult r = s.locate(path, false, true, where); !r.ok()) {
    // A bad name in a directory that exists is "path not found" to DOS's create as well.
    return call.finish(r.error == dosErrors::fileNotFound ? DosResult::failure(dosErrors::pathNotFound) : r);
  }
  if (!where.hasFinal) return call.finish(DosResult::failure(dosErrors::pathNotFound));
  const Drive& d = s.drives[static_cast<std::size_t>(where.drive)];
  if (d.writeProtected) return call.finish(s.deviceError(deviceErrors::writeProtected, where.drive, true));
  // A file deleted under this name goes now: the new one is a new, empty file.
  s.retire(where.directory, where.components.back());
  if (where.entry && (where.entry->directory || where.entry->readOnly)) {
    return call.finish(DosResult::failure(dosErrors::accessDenied));
  }
  std::optional<FileHandle> slot = freeHandle(s);
  if (!slot) return call.finish(DosResult::failure(dosErrors::tooManyOpenFiles));
  // A new file is begun: the files closed before it (an install's first of the pair) are done with
  // for now, so their writeback runs while this one is written. A file closed and then opened again
  // to be patched is not started, or its patched block would be written twice.
  s.startOwedWriteback();
  int fd = -1;
  std::string host;
  if (where.entry) {
    host = where.hostPath();
    fd = ::open(host.c_str(), O_RDWR | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  } else {
    // O_EXCL | O_NOFOLLOW: whatever stands under this name but is hidden from DOS (a link leading out
    // of the drive, a special file) is never followed or replaced.
    host = hostChildPath(where.directory, hostNameFromDos(where.components.back()));
    mode_t mode = (attributes & fileAttributes::readOnly) ? 0444 : 0666;
    fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  }
  if (fd < 0)
    return call.finish(s.hostError(errno, IoDirection::write, dosErrors::pathNotFound, where.drive));
  s.changedDirectory(where.directory);
  s.handles[*slot] =
      OpenFile{fd, where.drive, d.removable ? d.inserted : 0, OpenAccess::readWrite, true, std::move(host)};
  OpenFile& created = *s.handles[*slot];
  created.directory = where.directory;
  created.opened = ++s.opens;
  created.made = !where.entry;
  if (where.entry) dropOtherCaches(s, created);  // truncated: what other handles kept of it is gone
  s.createdAs[*slot] = s.effect ? std::string(path) : std::string();
  handle = *slot;
  return call.finish(DosResult::success(), "handle " + std::to_string(handle));
}

DosResult VirtualDos::close(FileHandle handle) {
  State& s = *state_;
  DosCall call(s, OpKind::close, "close");
  if (call.tracing()) call.describe(std::to_string(handle));
  if (DosResult r = call.fault(driveOf(s, handle), false); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, false); !r.ok()) {
    // The handler gave up without unwinding: the file is gone with its disk, so let the handle go.
    ::close(file->fd);
    s.handles[handle].reset();
    return call.finish(r);
  }
  if (file->image) return imageClose(s, call, handle);
  OpenFile closing = std::move(*file);
  s.handles[handle].reset();
  if (closing.cache.capacity > s.spareCache.capacity) {
    s.spareCache.bytes = std::move(closing.cache.bytes);
    s.spareCache.capacity = closing.cache.capacity;
  }
  const std::string created = std::exchange(s.createdAs[handle], std::string());
  // Whatever the verify flag, the flush is owed, not paid here: the rename that publishes the file pays
  // it (and fails if it fails), as do the next key read and the end. A copy closed, reopened and patched
  // before it is published is thus flushed once.
  const bool kept = closing.written && s.oweData(closing.hostPath, closing.directory, closing.fd);
  int closeError = !kept && ::close(closing.fd) != 0 ? errno : 0;
  if (s.effect && !created.empty()) s.effect("created", created, closing.hostPath, {}, {});
  if (closeError && closeError != EINTR)
    return call.finish(s.hostError(closeError, IoDirection::write, dosErrors::invalidHandle, closing.drive));
  return call.finish(DosResult::success());
}

DosResult VirtualDos::read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done) {
  State& s = *state_;
  done = 0;
  DosCall call(s, OpKind::read, "read");
  if (call.tracing()) call.describe(std::to_string(handle) + " " + std::to_string(count));
  if (DosResult r = call.fault(driveOf(s, handle), false); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, false); !r.ok()) return call.finish(r);
  if (file->image) return imageRead(s, call, *file, buffer, count, done);
  if (file->access == OpenAccess::write) return call.finish(DosResult::failure(dosErrors::accessDenied));
  auto* out = static_cast<char*>(buffer);
  ReadCache& cache = currentCache(*file);
  if (file->position < cache.furthest) cache.rereads = true;
  while (done < count) {
    const std::uint64_t at = file->position + done;
    const std::uint64_t cacheEnd = cache.start + cache.size;
    if (cache.size > 0 && at >= cache.start && at < cacheEnd) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, cacheEnd - at));
      std::memcpy(out + done, cache.bytes.get() + (at - cache.start), n);
      done += n;
      continue;
    }
    if (cache.reachesEnd && at >= cacheEnd) break;
    const std::size_t wanted = count - done;
    if (wanted >= directRead) {
      // Straight into the caller's memory, and kept as well where that completes
      // bytes the cache holds (a file read whole after its header).
      const ssize_t got = readAt(file->fd, out + done, wanted, at);
      if (got < 0) return call.finish(failTransfer(s, *file, done, errno, IoDirection::read));
      const auto n = static_cast<std::size_t>(got);
      if (placeAt(s, *file, at, n, false)) {
        std::memcpy(cache.bytes.get() + cache.size, out + done, n);
        added(cache, n, wanted);
      }
      done += n;
      break;
    }
    const bool goesOn = cache.holds() && at == cache.start + cache.size;
    const std::size_t ahead = goesOn || wanted >= smallRead ? readAhead : std::max(wanted, smallAhead);
    placeAt(s, *file, at, ahead, true);
    const ssize_t got = readAt(file->fd, cache.bytes.get() + cache.size, ahead, at);
    if (got < 0) return call.finish(failTransfer(s, *file, done, errno, IoDirection::read));
    added(cache, static_cast<std::size_t>(got), ahead);
    if (got == 0) break;
  }
  file->position += done;
  cache.furthest = std::max(cache.furthest, file->position);
  return call.finish(DosResult::success(), std::to_string(done));
}

DosResult VirtualDos::write(FileHandle handle, const void* buffer, std::size_t count, std::size_t& done) {
  State& s = *state_;
  done = 0;
  DosCall call(s, OpKind::write, "write");
  if (call.tracing()) call.describe(std::to_string(handle) + " " + std::to_string(count));
  if (DosResult r = call.fault(driveOf(s, handle), true); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, true); !r.ok()) return call.finish(r);
  if (file->image) return imageWrite(s, call, *file, done);
  if (file->access == OpenAccess::read) return call.finish(DosResult::failure(dosErrors::accessDenied));
  if (s.drives[static_cast<std::size_t>(file->drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, file->drive, true));
  }
  file->written = true;
  dropOtherCaches(s, *file);
  if (count == 0) {
    // A write of nothing sets the file's end at the current position, as DOS does.
    file->cache.drop();
    if (::ftruncate(file->fd, static_cast<off_t>(file->position)) != 0) {
      return call.finish(s.hostError(errno, IoDirection::write, dosErrors::accessDenied, file->drive));
    }
    return call.finish(DosResult::success(), "0");
  }
  std::size_t limit = call.shortWrite() ? std::min(count, *call.shortWrite()) : count;
  const auto* in = static_cast<const char*>(buffer);
  while (done < limit) {
    ssize_t put = ::pwrite(file->fd, in + done, limit - done, static_cast<off_t>(file->position + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // full: a short count
    if (put < 0) {
      file->cache.drop();  // some of it may have reached the file
      return call.finish(failTransfer(s, *file, done, errno, IoDirection::write));
    }
    done += static_cast<std::size_t>(put);
  }
  wroteThrough(file->cache, file->position, in, done);
  file->position += done;
  return call.finish(DosResult::success(), std::to_string(done));
}

DosResult VirtualDos::seek(FileHandle handle, std::int32_t offset, SeekOrigin origin,
                           std::uint32_t& position) {
  State& s = *state_;
  DosCall call(s, OpKind::seek, "seek");
  if (call.tracing()) call.describe(std::to_string(handle) + " " + std::to_string(offset));
  if (DosResult r = call.fault(driveOf(s, handle), false); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, false); !r.ok()) return call.finish(r);
  if (file->image) return imageSeek(s, call, *file, offset, origin, position);
  off_t base = 0;
  if (origin == SeekOrigin::current) base = static_cast<off_t>(file->position);
  if (origin == SeekOrigin::end) {
    const ReadCache& cache = currentCache(*file);
    base = cache.reachesEnd ? static_cast<off_t>(cache.start + cache.size) : ::lseek(file->fd, 0, SEEK_END);
    if (base < 0)
      return call.finish(s.hostError(errno, IoDirection::none, dosErrors::accessDenied, file->drive));
  }
  off_t wanted = base + offset;
  // DOS would wrap a position before the start; nothing good comes of that, so refuse it.
  if (wanted < 0 || wanted > off_t{UINT32_MAX})
    return call.finish(DosResult::failure(dosErrors::invalidFunction));
  file->position = static_cast<std::uint64_t>(wanted);
  position = static_cast<std::uint32_t>(wanted);
  return call.finish(DosResult::success(), std::to_string(position));
}

DosResult VirtualDos::commit(FileHandle handle) {
  State& s = *state_;
  DosCall call(s, OpKind::commit, "commit");
  if (call.tracing()) call.describe(std::to_string(handle));
  if (DosResult r = call.fault(driveOf(s, handle), true); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, true); !r.ok()) return call.finish(r);
  if (file->image) return call.finish(DosResult::success());  // nothing of it was ever written
  return call.finish(s.flushData(file->fd, file->drive, true));
}

DosResult VirtualDos::getFileTime(FileHandle handle, std::uint16_t& date, std::uint16_t& time) {
  State& s = *state_;
  DosCall call(s, OpKind::time, "get-time");
  if (call.tracing()) call.describe(std::to_string(handle));
  if (DosResult r = call.fault(driveOf(s, handle), false); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, false); !r.ok()) return call.finish(r);
  if (file->image) return imageGetFileTime(call, *file, date, time);
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) {
    return call.finish(s.hostError(errno, IoDirection::read, dosErrors::accessDenied, file->drive));
  }
  toDosDateTime(info.st_mtime, date, time);
  return call.finish(DosResult::success());
}

DosResult VirtualDos::setFileTime(FileHandle handle, std::uint16_t date, std::uint16_t time) {
  State& s = *state_;
  DosCall call(s, OpKind::time, "set-time");
  if (call.tracing())
    call.describe(std::to_string(handle) + " " + std::to_string(date) + " " + std::to_string(time));
  if (DosResult r = call.fault(driveOf(s, handle), true); !r.ok()) return call.finish(r);
  OpenFile* file = s.file(handle);
  if (!file) return call.finish(DosResult::failure(dosErrors::invalidHandle));
  if (DosResult r = s.checkDisk(*file, true); !r.ok()) return call.finish(r);
  if (file->image)
    return call.finish(
        s.deviceError(deviceErrors::writeProtected, file->drive, true));  // an image is never changed
  if (s.drives[static_cast<std::size_t>(file->drive)].writeProtected) {
    return call.finish(s.deviceError(deviceErrors::writeProtected, file->drive, true));
  }
  timespec times[2] = {};
  times[0].tv_sec = static_cast<time_t>(fromDosDateTime(date, time));
  times[1].tv_sec = times[0].tv_sec;
  if (::futimens(file->fd, times) != 0) {
    return call.finish(s.hostError(errno, IoDirection::write, dosErrors::accessDenied, file->drive));
  }
  return call.finish(DosResult::success());
}

}  // namespace platform
