// What the terminal presenter decides without talking to the terminal: how an attribute byte looks
// (colour or monochrome), which cells changed since the terminal last showed the buffer, and which row
// a terminal one row short of the screen leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/video.h"

namespace platform {

// A cell's look in terminal terms. Colours are curses colour numbers (0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; +8 bright where the terminal has 16 colours).
struct CellStyle {
  int foreground = 7;
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool blank = false;  // shown as a space whatever the character

  bool operator==(const CellStyle&) const = default;
};

// Colour display: 16 foregrounds when the terminal has them, otherwise 8 and bold for the bright half;
// 8 backgrounds; bit 7 blinks.
CellStyle colourStyle(std::uint8_t attribute, bool sixteenColours);
// Monochrome display, as the monochrome adapter shows attributes: 07h normal, 70h reverse, 00h blank,
// 01h underlined, bit 3 bright (bold), bit 7 blinks (F0h reverse blinking).
CellStyle monoStyle(std::uint8_t attribute);

// The colour pair number for a style's colours: pair 0 (the one pair terminals cannot redefine) is
// light grey on black, the rest follow; 128 pairs with 16 colours, 64 with 8.
int colourPair(int foreground, int background, bool sixteenColours);

struct CellRange {
  int row;
  int first;  // columns, inclusive
  int last;
};

// What the terminal shows, cell by cell, so that only changed cells are sent.
class ScreenShadow {
 public:
  ScreenShadow() { invalidate(); }
  // The terminal's contents are unknown (start, resize, repaint): every cell counts as changed.
  void invalidate() { valid_ = false; }
  // One row of the terminal shows something else (the diskette notice): the row counts as changed.
  void invalidateRow(int row) { stale_[static_cast<std::size_t>(row)] = true; }
  // For each row, the span from the first to the last cell that differs from what is shown; the shadow
  // then takes the buffer's contents (the caller sends the spans).
  std::vector<CellRange> update(const Video& video);

 private:
  std::array<std::uint8_t, Video::bufferSize> shown_{};
  std::array<bool, Video::rows> stale_{};
  bool valid_ = false;
};

// A row of one character in one attribute all along: leaving it out of the picture loses nothing.
bool blankRow(const Video& video, int row);

// The row a 24-row terminal leaves out of the 25. A blank row where the screen has one; otherwise the
// row farthest from the cursor and from the rows just written, so that what the user is looking at
// and what just changed stay in sight. Never the cursor's row. The choice moves only when the screen
// (its cells or the cursor's row) changes, and then only when the row left out is no longer a good
// one, so the picture does not jump about.
class RowLeftOut {
 public:
  RowLeftOut() { reset(); }
  // The row to leave out of the buffer as it is now.
  int update(const Video& video);
  // The terminal row a buffer row is shown on, or -1 for the row left out (before any update: none).
  int terminalRow(int row) const;
  int row() const { return row_; }
  void reset();

 private:
  int choose(const std::array<bool, Video::rows>& blank, const std::array<bool, Video::rows>& written,
             int cursorRow, const Video& video) const;

  std::array<std::uint8_t, Video::bufferSize> seen_{};
  int cursorRow_ = -1;  // -1 hidden
  int row_ = -1;        // -1 not chosen yet
};

}  // namespace platform
