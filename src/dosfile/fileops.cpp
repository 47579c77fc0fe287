// The guarded wrappers of single DOS and stream operations.
#include <string>

#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "dosfile/guarded.h"

namespace dosfile {

using detail::reportError;
using detail::runGuarded;
using detail::statusOfDosError;

namespace {

constexpr int accessWrite = 2;

// The runtime's access(): the attributes say whether the file is there and whether it may be written.
platform::DosResult accessCheck(const char* path, int accessMode) {
  std::uint8_t attributes = 0;
  const platform::DosResult result = platform::dos().getAttributes(path, attributes);
  if (!result.ok()) return result;
  if ((accessMode & accessWrite) && (attributes & platform::fileAttributes::readOnly))
    return platform::DosResult::failure(platform::dosErrors::accessDenied);
  return result;
}

std::string modeText(int flags) {
  std::string mode = (flags & openFlags::write) ? "w" : (flags & openFlags::read) ? "r" : "a";
  if (flags & openFlags::update) mode += '+';
  mode += (flags & openFlags::text) ? 't' : 'b';
  return mode;
}

// A device error can stop a transfer part way, with some bytes already taken from the stream's buffer
// or added to it. The retry goes back to where the transfer began and makes it whole again, so a read
// loses nothing and a write doubles nothing. `lost` is set when the stream cannot go back.
template <typename Transfer>
bool runTransfer(platform::Stream& stream, bool& lost, Transfer&& transfer) {
  const std::int32_t start = stream.tell();
  bool again = false;
  return runGuarded([&] {
    if (again && (start < 0 || stream.seek(start, platform::SeekOrigin::start) != 0)) {
      lost = true;
      return;
    }
    again = true;
    transfer();
  });
}

// Written bytes wait in the stream's buffer until a later seek, read or close sends them out; when
// that fails, it is the write that failed, whichever call it surfaced in.
int failureOf(const platform::Stream& stream, bool writesWerePending, int otherwise) {
  return writesWerePending && stream.writesPending() ? messages::writeError : otherwise;
}

}  // namespace

FileStatus guardedAccess(const char* path, int accessMode) {
  platform::DosResult result;
  if (!runGuarded([&] { result = accessCheck(path, accessMode); })) return StatusAbort;
  return result.ok() ? 0 : statusOfDosError(result.error);
}

FileStatus guardedDelete(const char* path) {
  platform::DosResult result;
  if (!runGuarded([&] { result = platform::dos().deleteFile(path); })) return StatusAbort;
  return result.ok() ? 0 : statusOfDosError(result.error);
}

FileStatus guardedRename(const char* oldPath, const char* newPath) {
  platform::DosResult result;
  if (!runGuarded([&] { result = platform::dos().rename(oldPath, newPath); })) return StatusAbort;
  return result.ok() ? 0 : statusOfDosError(result.error);
}

FileStatus guardedOpen(const char* path, int flags, StreamPtr& stream) {
  stream.reset();
  if (flags & openFlags::read) {
    platform::DosResult exists;
    if (!runGuarded([&] { exists = accessCheck(path, 0); })) return StatusAbort;
    if (!exists.ok()) return reportError(messages::diskError);
  }
  const std::string mode = modeText(flags);
  StreamPtr opened;
  std::uint16_t error = 0;
  if (!runGuarded([&] { opened = platform::Stream::open(platform::dos(), path, mode, error); }))
    return StatusAbort;
  if (!opened) return reportError((flags & openFlags::read) ? messages::accessRefused : messages::writeError);
  stream = std::move(opened);
  return 0;
}

FileStatus guardedRead(platform::Stream& stream, void* buffer, int count) {
  std::size_t done = 0;
  bool lost = false;
  const bool writesPending = stream.writesPending();
  if (!runTransfer(stream, lost, [&] { done = stream.read(buffer, static_cast<std::size_t>(count)); }))
    return StatusAbort;
  if (lost) return reportError(messages::accessRefused);
  if (done > 0 || count == 0) return static_cast<FileStatus>(done);
  if (stream.atEnd()) return StatusEndOfFile;
  return reportError(failureOf(stream, writesPending, messages::accessRefused));
}

FileStatus guardedReadLine(platform::Stream& stream, char* buffer, int size) {
  bool read = false;
  bool lost = false;
  const bool writesPending = stream.writesPending();
  if (!runTransfer(stream, lost, [&] { read = stream.readLine(buffer, static_cast<std::size_t>(size)); }))
    return StatusAbort;
  if (lost) return reportError(messages::readError);
  if (read) return 0;
  if (stream.atEnd()) return StatusEndOfFile;
  return reportError(failureOf(stream, writesPending, messages::readError));
}

FileStatus guardedSeek(platform::Stream& stream, std::int32_t position) {
  int result = -1;
  const bool toEnd = position == -1;
  const bool writesPending = stream.writesPending();
  if (!runGuarded([&] {
        result = stream.seek(toEnd ? 0 : position,
                             toEnd ? platform::SeekOrigin::end : platform::SeekOrigin::start);
      }))
    return StatusAbort;
  return result == 0 ? 0 : reportError(failureOf(stream, writesPending, messages::accessRefused));
}

FileStatus guardedWrite(platform::Stream& stream, const void* buffer, int count) {
  std::size_t done = 0;
  bool lost = false;
  if (!runTransfer(stream, lost, [&] { done = stream.write(buffer, static_cast<std::size_t>(count)); }))
    return StatusAbort;
  if (!lost && done == static_cast<std::size_t>(count)) return static_cast<FileStatus>(count);
  return reportError(messages::writeError);
}

FileStatus guardedClose(StreamPtr& stream) {
  if (!stream) return 0;
  // A stream closed already has nothing left to write; one the runtime closed while a device error
  // stopped its flush has lost data.
  int result = stream->isOpen() ? -1 : 0;
  const bool finished = runGuarded([&] {
    if (stream->isOpen()) result = stream->close();
  });
  stream.reset();
  if (!finished) return StatusAbort;
  return result == 0 ? 0 : reportError(messages::writeError);
}

std::int32_t guardedFileSize(const char* path) {
  std::int32_t size = -1;
  if (!runGuarded([&] { size = fileSizeByName(path, 0); })) return StatusAbort;
  return size >= 0 ? size : reportError(messages::accessRefused);
}

}  // namespace dosfile
