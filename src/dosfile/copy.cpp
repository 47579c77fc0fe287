// Copying a whole file: in chunks, with verify on, the source's date and time on the copy, and never a
// partial copy left under the destination's name.
#include <algorithm>
#include <memory>
#include <new>

#include "dosfile/guard.h"
#include "dosfile/guarded.h"

namespace dosfile {

using detail::QuietDeviceErrors;
using detail::reportError;
using detail::runGuarded;
using detail::runGuardedOnce;

namespace {

constexpr std::uint32_t chunkSize = 16384;

// Verify is on while the copy runs and back as it was however the copy ends.
class VerifyOn {
 public:
  VerifyOn() : saved_(platform::dos().verify()) { platform::dos().setVerify(true); }
  ~VerifyOn() { platform::dos().setVerify(saved_); }
  VerifyOn(const VerifyOn&) = delete;
  VerifyOn& operator=(const VerifyOn&) = delete;

 private:
  bool saved_;
};

void closeQuietly(StreamPtr& stream) {
  QuietDeviceErrors quiet;
  stream.reset();
}

// Until `keep` is called, an exception passing through removes the unfinished destination.
class PartialDestination {
 public:
  PartialDestination(const char* path, StreamPtr& stream) : path_(path), stream_(stream) {}
  ~PartialDestination() {
    if (!armed_) return;
    QuietDeviceErrors quiet;
    stream_.reset();
    platform::dos().deleteFile(path_);
  }
  void keep() { armed_ = false; }
  PartialDestination(const PartialDestination&) = delete;
  PartialDestination& operator=(const PartialDestination&) = delete;

 private:
  const char* path_;
  StreamPtr& stream_;
  bool armed_ = true;
};

FileStatus copyContents(platform::Stream& input, platform::Stream& output, std::uint32_t size,
                        std::uint8_t* buffer) {
  std::uint32_t remaining = size;
  while (remaining > 0) {
    const int wanted = static_cast<int>(std::min(chunkSize, remaining));
    const FileStatus got = guardedRead(input, buffer, wanted);
    if (got < 0) return got;
    const FileStatus put = guardedWrite(output, buffer, got);
    if (put < 0) return put;
    if (put < got) return statusOf(messages::writeError);
    remaining -= static_cast<std::uint32_t>(got);
  }
  return 0;
}

// Everything is written before the date and time are set, so the close writes nothing that would
// change them.
FileStatus finishCopy(platform::Stream& output, const platform::FindData& entry) {
  int flushed = -1;
  if (!runGuarded([&] { flushed = output.flush(); })) return StatusAbort;
  if (flushed != 0) return reportError(messages::writeError);
  auto& dos = platform::dos();
  if (!runGuarded([&] { dos.setFileTime(output.handle(), entry.date, entry.time); })) return StatusAbort;
  return 0;
}

}  // namespace

FileStatus copyFile(const char* source, const char* destination) {
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[chunkSize]);
  if (!buffer) return statusOf(messages::outOfMemory);

  platform::FindData entry;
  platform::DosResult found;
  FileStatus status = runGuardedOnce([&] { found = platform::dos().findFirst(source, 0, entry); });
  if (status < 0) return status;
  if (!found.ok()) return StatusNotFound;

  StreamPtr input;
  StreamPtr output;
  if ((status = guardedOpen(source, openFlags::read, input)) != 0) return status;
  if ((status = guardedOpen(destination, openFlags::write, output)) != 0) {
    closeQuietly(input);
    return status;
  }
  VerifyOn verify;
  PartialDestination partial(destination, output);

  status = copyContents(*input, *output, entry.size, buffer.get());
  if (status == 0) status = finishCopy(*output, entry);
  if (status == 0) {
    guardedClose(input);
    // A close that cannot write the last of the file is a failed copy, not a finished one.
    status = guardedClose(output);
  }
  partial.keep();
  if (status == 0) return 0;

  closeQuietly(input);
  closeQuietly(output);
  const FileStatus deleted = runGuardedOnce([&] { platform::dos().deleteFile(destination); });
  return deleted < 0 ? deleted : status;
}

}  // namespace dosfile
