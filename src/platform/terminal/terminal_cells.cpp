/*
 * Works out what a terminal should show from the screen buffer, in which each cell is a character
 * byte followed by an attribute byte. Attributes become styles, and a style's colours become a
 * pair number. `ScreenShadow` and `RowLeftOut` each keep their own copy of the buffer and compare
 * the new contents with it. Both take over the new contents during update(), so a difference is
 * seen once and the caller must act on the result.
 */
#include "platform/terminal/terminal_cells.h"

#include <algorithm>
#include <cstdlib>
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

// Attribute 1Eh has background 1, which is curses 4 (blue), and foreground 14: its low bits 6 give
// curses 3, then bit 3 makes that 11 with sixteen colours, or 3 and bold with eight.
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
  // Bits 3 and 7 are not looked at here, so 08h and 80h are blank as well as 00h.
  if (foreground == 0 && background == 0) {
    style.blank = true;
    return style;
  }
  // Reverse rules out underline and bold: 78h looks like 70h, while 09h is both underlined and
  // bold.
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
  // Pairs 0 and 7 trade places, so every combination keeps a number of its own: grey on black is
  // 0, black on black is 7, and with 16 colours grey on blue is 4 * 16 + 7 = 71.
  return pair == greyOnBlack ? 0 : pair == 0 ? greyOnBlack : pair;
}

std::vector<CellRange> ScreenShadow::update(const Video& video) {
  std::vector<CellRange> ranges;
  const auto& buffer = video.buffer();
  constexpr int rowBytes = Video::columns * 2;
  for (int row = 0; row < Video::rows; ++row) {
    const std::uint8_t* now = &buffer[row * rowBytes];
    std::uint8_t* shown = &shown_[row * rowBytes];
    // When the terminal's row is unknown, the shadow proves nothing, so the row is sent whole even
    // if the bytes match.
    const bool known = valid_ && !stale_[static_cast<std::size_t>(row)];
    if (known && std::memcmp(now, shown, rowBytes) == 0) continue;
    int first = 0;
    int last = Video::columns - 1;
    // No bounds check is needed: memcmp found a difference, and both loops stop there at the
    // latest. Changes in columns 10 and 20 give the span 10 to 20, with the unchanged cells
    // between them.
    if (known) {
      while (now[first * 2] == shown[first * 2] && now[first * 2 + 1] == shown[first * 2 + 1]) ++first;
      while (now[last * 2] == shown[last * 2] && now[last * 2 + 1] == shown[last * 2 + 1]) --last;
    }
    ranges.push_back({row, first, last});
    std::memcpy(shown, now, rowBytes);
  }
  valid_ = true;
  stale_.fill(false);
  return ranges;
}

bool blankRow(const Video& video, int row) {
  // Any character counts, not only the space: a row filled with one line-drawing character is
  // blank too.
  for (int column = 1; column < Video::columns; ++column)
    if (video.charAt(row, column) != video.charAt(row, 0) ||
        video.attrAt(row, column) != video.attrAt(row, 0))
      return false;
  return true;
}

namespace {

// The cells of a row that differ from its most common cell: what is on it beyond the background.
int filledCells(const Video& video, int row) {
  std::array<std::uint16_t, Video::columns> cells;
  for (int column = 0; column < Video::columns; ++column)
    cells[column] = static_cast<std::uint16_t>(video.charAt(row, column) << 8 | video.attrAt(row, column));
  // Sorting puts equal cells side by side, so the longest run is the count of the most common
  // cell. If 70 of 80 cells are equal, the result is 10.
  std::sort(cells.begin(), cells.end());
  int longest = 0;
  for (int at = 0, run = 0; at < Video::columns; ++at) {
    run = at > 0 && cells[at] == cells[at - 1] ? run + 1 : 1;
    longest = std::max(longest, run);
  }
  return Video::columns - longest;
}

}  // namespace

void RowLeftOut::reset() {
  row_ = -1;
  cursorRow_ = -1;
}

int RowLeftOut::terminalRow(int row) const {
  // With row 5 left out, row 4 stays on 4, row 5 gives -1 and row 6 moves up to 5.
  if (row_ < 0 || row < row_) return row;
  return row == row_ ? -1 : row - 1;
}

int RowLeftOut::update(const Video& video) {
  const int cursorRow = video.cursorVisible() ? video.cursorRow() : -1;
  constexpr int rowBytes = Video::columns * 2;
  std::array<bool, Video::rows> written{}, blank{};
  bool changed = row_ < 0 || cursorRow != cursorRow_;
  for (int row = 0; row < Video::rows; ++row) {
    // The comparison must come before `seen_` takes the new buffer below, or no row would count as
    // written.
    written[row] = std::memcmp(&video.buffer()[row * rowBytes], &seen_[row * rowBytes], rowBytes) != 0;
    changed = changed || written[row];
    blank[row] = blankRow(video, row);
  }
  seen_ = video.buffer();
  cursorRow_ = cursorRow;
  if (changed) row_ = choose(blank, written, cursorRow, video);
  return row_;
}

int RowLeftOut::choose(const std::array<bool, Video::rows>& blank,
                       const std::array<bool, Video::rows>& written, int cursorRow,
                       const Video& video) const {
  bool anyBlank = false;
  for (int row = 0; row < Video::rows; ++row) anyBlank = anyBlank || (blank[row] && row != cursorRow);
  // The row left out so far stays while it is still a good one.
  if (row_ >= 0 && row_ != cursorRow && (blank[row_] || (!anyBlank && !written[row_]))) return row_;

  // Without a blank row: far from both the cursor and the rows just written; then far from them
  // together; then the row with the least on it. Ties go to the upper row.
  int best = -1;
  // Scores compare element by element. With the cursor on row 3 and row 20 just written, rows 11
  // and 12 both score 8 and 17, so the one with fewer filled cells wins.
  std::array<int, 3> bestScore{};
  for (int row = 0; row < Video::rows; ++row) {
    if (row == cursorRow || (anyBlank && !blank[row])) continue;
    // A hidden cursor counts as farther away than any row can be, so only the written rows matter.
    const int fromCursor = cursorRow < 0 ? Video::rows : std::abs(row - cursorRow);
    int fromWritten = Video::rows;
    for (int other = 0; other < Video::rows; ++other)
      if (written[other]) fromWritten = std::min(fromWritten, std::abs(row - other));
    const std::array<int, 3> score{std::min(fromCursor, fromWritten), fromCursor + fromWritten,
                                   -filledCells(video, row)};
    if (best < 0 || score > bestScore) {
      best = row;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace platform
