// Guarded file services: every file operation runs under the installer's critical-error handler, so a
// missing diskette or a write-protected disk becomes a retry box and other device errors become the
// script's messages. Wrappers return a `FileStatus`: 0 or more is success, -n names message n.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/dos/stream.h"

namespace dosfile {

using FileStatus = std::int16_t;
inline constexpr FileStatus StatusAbort = -1;

// Entries of the message table (the label of status -n is entry n).
namespace messages {
inline constexpr int abort = 1;
inline constexpr int writeProtected = 2;
inline constexpr int invalidDrive = 3;
inline constexpr int notReady = 4;
inline constexpr int accessRefused = 6;
inline constexpr int notFound = 8;
inline constexpr int outOfMemory = 10;
inline constexpr int endOfFile = 11;
inline constexpr int diskError = 12;
inline constexpr int writeError = 13;
inline constexpr int readError = 14;
inline constexpr int cannotCreateDirectory = 15;
inline constexpr int fileInTheWay = 16;
}  // namespace messages

inline constexpr FileStatus statusOf(int message) {
  return static_cast<FileStatus>(-message);
}

// The statuses that come without a message, for the caller to act on.
inline constexpr FileStatus StatusAccessRefused = statusOf(messages::accessRefused);
inline constexpr FileStatus StatusNotFound = statusOf(messages::notFound);
inline constexpr FileStatus StatusEndOfFile = statusOf(messages::endOfFile);

extern std::uint16_t criticalErrorCode;

// Thrown by the installer's critical-error handler; caught only at a wrapper's restart point.
struct CriticalErrorUnwind {};

void installGuard();
void removeGuard();
bool recoverFromCriticalError();
FileStatus criticalErrorStatus();

namespace openFlags {
inline constexpr int write = 1;
inline constexpr int read = 2;
inline constexpr int update = 4;
inline constexpr int text = 8;
}  // namespace openFlags

using StreamPtr = std::unique_ptr<platform::Stream>;

FileStatus guardedAccess(const char* path, int accessMode);
FileStatus guardedDelete(const char* path);
FileStatus guardedRename(const char* oldPath, const char* newPath);
// The stream is none whenever the result is not 0; a stream it held before is closed.
FileStatus guardedOpen(const char* path, int flags, StreamPtr& stream);
// Reads and writes move at most 32,767 bytes a call: the byte count is the status. A retry after a
// device error starts the transfer again where it began.
FileStatus guardedRead(platform::Stream& stream, void* buffer, int count);
FileStatus guardedReadLine(platform::Stream& stream, char* buffer, int size);
FileStatus guardedSeek(platform::Stream& stream, std::int32_t position);  // -1: the end
FileStatus guardedWrite(platform::Stream& stream, const void* buffer, int count);
// Closes and releases the stream (none is 0); a close that cannot write the rest is "&&err_wrerr".
FileStatus guardedClose(StreamPtr& stream);
std::int32_t guardedFileSize(const char* path);
FileStatus countMatches(const char* pattern);
FileStatus listMatches(const char* pattern, char (*names)[13], int limit);
FileStatus makeDirectoryPath(const char* path);
// Never leaves a partial destination behind, also when an exception passes through, and leaves DOS's
// verify setting as it found it.
FileStatus copyFile(const char* source, const char* destination);

// After a rename onto the name of a file it has just deleted failed or was refused (`renamed`): the new
// copy stays under its work name, and "&&err_wrerr", naming `finalPath`, says it did not get there,
// unless the device error's own box said that already.
void reportCopyNotPlaced(const char* finalPath, FileStatus renamed);

// Back to the state at start-up (no guard, code 0, no start directory). Only app::resetInstaller
// calls it.
void resetFileServices();

}  // namespace dosfile
