// What the terminal presenter decides without talking to the terminal: how an attribute byte looks
// (colour or monochrome), and which cells changed since the terminal last showed the buffer.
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
  // For each row, the span from the first to the last cell that differs from what is shown; the shadow
  // then takes the buffer's contents (the caller sends the spans).
  std::vector<CellRange> update(const Video& video);

 private:
  std::array<std::uint8_t, Video::bufferSize> shown_{};
  bool valid_ = false;
};

}  // namespace platform
