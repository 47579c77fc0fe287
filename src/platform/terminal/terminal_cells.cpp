#include "platform/terminal/terminal_cells.h"

#include <cstring>

namespace platform {

namespace {
// The PC's colour order (blue is 1, red is 4) to curses colour numbers.
constexpr std::array<int, 8> pcToCurses{{
    0,  // black
    4,  // blue
    2,  // green
    6,  // cyan
    1,  // red
    5,  // magenta
    3,  // brown (yellow)
    7,  // light grey (white)
}};
}  // namespace

CellStyle colourStyle(std::uint8_t attribute, bool sixteenColours) {
  CellStyle style;
  const int foreground = attribute & 0x0F;
  style.background = pcToCurses[(attribute >> 4) & 0x07];
  style.foreground = pcToCurses[foreground & 0x07];
  if (foreground & 0x08) {
    if (sixteenColours)
      style.foreground += 8;
    else
      style.bold = true;
  }
  style.blink = (attribute & 0x80) != 0;
  return style;
}

CellStyle monoStyle(std::uint8_t attribute) {
  CellStyle style;
  const int foreground = attribute & 0x07;
  const int background = (attribute >> 4) & 0x07;
  if (foreground == 0 && background == 0) {
    style.blank = true;
    return style;
  }
  style.reverse = background == 7 && foreground == 0;
  style.underline = !style.reverse && foreground == 1 && background == 0;
  style.bold = !style.reverse && (attribute & 0x08) != 0;
  style.blink = (attribute & 0x80) != 0;
  return style;
}

int colourPair(int foreground, int background, bool sixteenColours) {
  const int colours = sixteenColours ? 16 : 8;
  const int pair = background * colours + foreground;
  constexpr int greyOnBlack = 7;
  return pair == greyOnBlack ? 0 : pair == 0 ? greyOnBlack : pair;
}

std::vector<CellRange> ScreenShadow::update(const Video& video) {
  std::vector<CellRange> ranges;
  const auto& buffer = video.buffer();
  constexpr int rowBytes = Video::columns * 2;
  for (int row = 0; row < Video::rows; ++row) {
    const std::uint8_t* now = &buffer[row * rowBytes];
    std::uint8_t* shown = &shown_[row * rowBytes];
    if (valid_ && std::memcmp(now, shown, rowBytes) == 0) continue;
    int first = 0;
    int last = Video::columns - 1;
    if (valid_) {
      while (now[first * 2] == shown[first * 2] && now[first * 2 + 1] == shown[first * 2 + 1]) ++first;
      while (now[last * 2] == shown[last * 2] && now[last * 2 + 1] == shown[last * 2 + 1]) --last;
    }
    ranges.push_back({row, first, last});
    std::memcpy(shown, now, rowBytes);
  }
  valid_ = true;
  return ranges;
}

}  // namespace platform
