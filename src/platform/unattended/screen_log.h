// The screen log of unattended runs (--screen-log FILE): the screen appended to a file each time the
// installer waits for a key and once at exit, for people and tests to read what the installer showed.
//
//   --- screen N keys-read K cursor R,C      (or "cursor hidden"; N counts from 1, R and C from 0)
//   |<row 0 as 80 characters of UTF-8>|
//   ... 25 rows ...
//   <row 0's 80 attribute bytes as 160 upper-case hex digits>
//   ... 25 rows ...
#pragma once

#include <cstdio>
#include <string>

#include "platform/video.h"

namespace platform {

// A row's 80 characters, code page 437 to UTF-8 (no | marks).
std::string screenRowText(const Video& video, int row);
// A row's 80 attribute bytes as 160 upper-case hex digits.
std::string screenRowAttributes(const Video& video, int row);
// One whole entry, header line included, every line ending in "\n".
std::string formatScreen(const Video& video, unsigned long screenNumber, unsigned long keysRead);

class ScreenLog {
 public:
  ScreenLog() = default;
  ~ScreenLog();
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  // Opens FILE for appending; false (with errno set) when it cannot be opened.
  bool open(const std::string& path);
  bool isOpen() const { return file_ != nullptr; }
  // Appends the screen as the next entry and flushes it, so the log is complete whatever ends the run.
  void append(const Video& video, unsigned long keysRead);
  unsigned long entries() const { return entries_; }

 private:
  std::FILE* file_ = nullptr;
  unsigned long entries_ = 0;
};

}  // namespace platform
