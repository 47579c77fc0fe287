/*
 * Renders the video buffer as UTF-8 text and hex attributes and appends it to a log file.
 * ScreenLog::append numbers the entry, formatScreen builds it row by row through the two row
 * functions, and the result is written in one piece.
 */
#include "platform/unattended/screen_log.h"

#include "platform/cp437.h"

namespace platform {

std::string screenRowText(const Video& video, int row) {
  std::string text;
  // Three bytes is the most a code page 437 character needs in UTF-8, so the string need not grow
  // while it fills.
  text.reserve(Video::columns * 3);
  for (int column = 0; column < Video::columns; ++column)
    appendUtf8(text, cp437ToUnicode(video.charAt(row, column)));
  return text;
}

std::string screenRowAttributes(const Video& video, int row) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(Video::columns * 2);
  for (int column = 0; column < Video::columns; ++column) {
    const std::uint8_t attribute = video.attrAt(row, column);
    hex += digits[attribute >> 4];
    hex += digits[attribute & 0x0F];
  }
  return hex;
}

std::string formatScreen(const Video& video, unsigned long screenNumber, unsigned long keysRead) {
  std::string out = "--- screen " + std::to_string(screenNumber) + " keys-read " + std::to_string(keysRead);
  if (video.cursorVisible())
    out += " cursor " + std::to_string(video.cursorRow()) + "," + std::to_string(video.cursorColumn());
  else
    out += " cursor hidden";
  out += '\n';
  for (int row = 0; row < Video::rows; ++row) out += '|' + screenRowText(video, row) + "|\n";
  for (int row = 0; row < Video::rows; ++row) out += screenRowAttributes(video, row) + '\n';
  return out;
}

ScreenLog::~ScreenLog() {
  if (file_) std::fclose(file_);
}

bool ScreenLog::open(const std::string& path) {
  // Entries from earlier runs stay in the file, and numbering starts again at 1 with each
  // ScreenLog.
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

void ScreenLog::append(const Video& video, unsigned long keysRead) {
  // Without an open file the call does nothing and uses up no number.
  if (!file_) return;
  const std::string entry = formatScreen(video, ++entries_, keysRead);
  std::fwrite(entry.data(), 1, entry.size(), file_);
  std::fflush(file_);
}

}  // namespace platform
