/*
 * Turns cells of a display into strings and attribute values that tests can compare. Whole rows
 * come from the screen log's own functions, so assertions and logs show the same form; partial
 * rows are converted cell by cell. The forms without a Video argument look up the installed
 * machine at each call, so a machine must be installed.
 */
#include "support/screen_text.h"

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/unattended/screen_log.h"

namespace kftest {

std::string screenRow(const platform::Video& video, int row) {
  return platform::screenRowText(video, row);
}
std::string screenRow(int row) {
  return screenRow(platform::video(), row);
}

std::string screenText(int row, int column, int count) {
  std::string text;
  const platform::Video& video = platform::video();
  // Stops at the right edge: on 80 columns, column 78 with count 5 gives two cells.
  for (int c = column; c < column + count && c < platform::Video::columns; ++c)
    platform::appendUtf8(text, platform::cp437ToUnicode(video.charAt(row, c)));
  return text;
}

std::string screenRowTrimmed(int row) {
  std::string text = screenRow(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string attrRow(const platform::Video& video, int row) {
  return platform::screenRowAttributes(video, row);
}
std::string attrRow(int row) {
  return attrRow(platform::video(), row);
}

std::uint8_t attrAt(int row, int column) {
  return platform::video().attrAt(row, column);
}

// The result is an int so that -1 cannot be mistaken for an attribute, which lies in 0 to 255.
int uniformAttr(int row, int column, int count) {
  const std::uint8_t first = attrAt(row, column);
  for (int c = column + 1; c < column + count; ++c)
    if (attrAt(row, c) != first) return -1;
  return first;
}

bool findOnScreen(std::string_view text, int* row, int* column) {
  for (int r = 0; r < platform::Video::rows; ++r) {
    // Search cell by cell so that the column reported is a cell, not a byte offset into the UTF-8.
    for (int c = 0; c < platform::Video::columns; ++c) {
      // The text must fit within one row, as rest ends at the right edge. When nothing matches,
      // row and column keep their old values.
      const std::string rest = screenText(r, c, platform::Video::columns - c);
      if (rest.compare(0, text.size(), text) == 0) {
        if (row) *row = r;
        if (column) *column = c;
        return true;
      }
    }
  }
  return false;
}

std::string screenDump(const platform::Video& video) {
  std::string out;
  for (int r = 0; r < platform::Video::rows; ++r) out += '|' + screenRow(video, r) + "|\n";
  if (video.cursorVisible())
    out += "cursor " + std::to_string(video.cursorRow()) + "," + std::to_string(video.cursorColumn()) + "\n";
  else
    out += "cursor hidden\n";
  return out;
}

std::string screenDump() {
  return screenDump(platform::video());
}

}  // namespace kftest
