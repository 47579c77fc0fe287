// The handle services: open, create, close, read, write, seek, commit, file date and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cerrno>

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
  const std::string created = std::exchange(s.createdAs[handle], std::string());
  // Whatever the verify flag, the flush is owed, not paid here: the rename that publishes the file pays
  // it (and fails if it fails), as do the next key read and the end. A copy closed, reopened and patched
  // before it is published is thus flushed once.
  if (closing.written &&
      std::find(s.owedFiles.begin(), s.owedFiles.end(), closing.hostPath) == s.owedFiles.end())
    s.owedFiles.push_back(closing.hostPath);
  int closeError = ::close(closing.fd) != 0 ? errno : 0;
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
  while (done < count) {
    ssize_t got = ::pread(file->fd, out + done, count - done, static_cast<off_t>(file->position + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return call.finish(failTransfer(s, *file, done, errno, IoDirection::read));
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file->position += done;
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
  if (count == 0) {
    // A write of nothing sets the file's end at the current position, as DOS does.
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
    if (put < 0) return call.finish(failTransfer(s, *file, done, errno, IoDirection::write));
    done += static_cast<std::size_t>(put);
  }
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
    base = ::lseek(file->fd, 0, SEEK_END);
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
