// The DOS C runtime's buffered streams (fopen, fread, fgets, fwrite, fseek, ftell, fflush, fclose) over
// the handle services of `Dos`.
//
// Mode texts as the runtime takes them: "r", "w", "a", optionally "+", optionally "t" (text, the
// default) or "b" (binary). Text mode reads CR LF as LF and stops at Ctrl-Z, and writes LF as CR LF.
// A failed call leaves the DOS error number in `lastError()` (or in `openError` for `open`). A device
// error inside a call reaches the installer's critical-error handler, which may throw through here;
// the stream stays closable afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/dos.h"

namespace platform {

// Small writes collect in the buffer until it is full, and reads in sequence fill more of it each
// time, so a file copied in small blocks takes few DOS calls.
inline constexpr std::size_t streamBufferSize = 65536;
// Transfers at least this large (a file copy's chunks) go straight between the caller's memory and
// DOS, one DOS call each.
inline constexpr std::size_t streamDirectTransfer = 16384;

class Stream {
 public:
  // Opens `path` with `mode`; nullptr on failure, with the DOS error number in `openError`.
  static std::unique_ptr<Stream> open(Dos& dos, std::string_view path, std::string_view mode,
                                      std::uint16_t& openError);

  ~Stream();  // closes the stream if it is still open, ignoring errors
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // fread of bytes: the number of bytes read; fewer at the end of the file or on an error.
  std::size_t read(void* buffer, std::size_t count);
  // fgets: reads up to size - 1 bytes, stopping after a newline; false when nothing was read (end of
  // file or error).
  bool readLine(char* buffer, std::size_t size);
  // fwrite: the number of bytes written; fewer when the disk is full or on an error.
  std::size_t write(const void* buffer, std::size_t count);
  // fseek with SEEK_SET / SEEK_CUR / SEEK_END: 0 on success, -1 on failure.
  int seek(std::int32_t offset, SeekOrigin origin);
  // ftell: -1 on failure.
  std::int32_t tell();
  // fflush: 0 or -1.
  int flush();
  // fclose: flushes and closes; 0 or -1. The stream may not be used afterwards.
  int close();

  // Written bytes still in the buffer: they go out at the next flush, seek, read or close.
  bool writesPending() const;
  bool atEnd() const { return eof_; }
  bool failed() const { return error_; }
  std::uint16_t lastError() const { return lastError_; }
  FileHandle handle() const { return handle_; }
  bool isOpen() const { return open_; }

  struct Impl;  // buffering state, defined by the implementation

 private:
  Stream(Dos& dos, FileHandle handle, std::unique_ptr<Impl> impl);
  DosResult writeOut(const char* bytes, std::size_t count, std::size_t& written);

  Dos& dos_;
  FileHandle handle_;
  std::unique_ptr<Impl> impl_;
  bool open_ = true;
  bool eof_ = false;
  bool error_ = false;
  std::uint16_t lastError_ = 0;
};

}  // namespace platform
