/*
 * Writes text cells straight into the display buffer and keeps the write position, colour, box
 * style and last box in the shared screenState. initScreen must run first, since it sets the
 * screen size and the attribute table that the other functions calculate with. Callers then choose
 * a colour and a position, and each write moves the position on. drawBox records its rectangle,
 * which drawShadow later reads. saveScreen and restoreScreen work as a pair, with the cells in the
 * caller's buffer and the cursor in screenState.
 */
#include "screen/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/machine.h"
#include "screen/state.h"

namespace screen {

ScreenState screenState;

namespace {

// The high four bits are the background and the low four the text colour: 0x1F is bright white on
// blue.
constexpr std::uint8_t colourTable[32] = {
    0x70,  // 0 after clearScreen
    0x03,  // 1 markup only
    0x1F,  // 2 help box frame, title, footer
    0x1E,  // 3 help box text
    0x71,  // 4 full-screen frame; set before a message box
    0x70,  // 5 screen interior, list rows, captions
    0x71,  // 6 list screen header, script screen text
    0x70,  // 7 list screen footer
    0x1E,  // 8 details panel frame and title
    0x3F,  // 9 details panel text
    0x08,  // 10 shadows
    0x4F,  // 11 current list row
    0x7F,  // 12 list scroll hints
    0x0F,  // 13 logo box
    0x1F,  // 14 edit field and drive letter
    0x4F,  // 15 message box frame, title, footer
    0x70,  // 16 message box text
    0x86,  // 17 markup only
    0x07,  // 18 left behind at the end
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 19-31 unused
};

// Many indices share an attribute here, but the current list row at 11 is reverse, 0x70, and so
// stands out from plain rows at 5, 0x07.
constexpr std::uint8_t monochromeTable[32] = {
    0x70,                                                                          // 0
    0x07,                                                                          // 1
    0x70,                                                                          // 2
    0x07,                                                                          // 3
    0x07,                                                                          // 4
    0x07,                                                                          // 5
    0x07,                                                                          // 6
    0x07,                                                                          // 7
    0x07,                                                                          // 8
    0x07,                                                                          // 9
    0x07,                                                                          // 10
    0x70,                                                                          // 11
    0x07,                                                                          // 12
    0x70,                                                                          // 13
    0x70,                                                                          // 14
    0x70,                                                                          // 15
    0x07,                                                                          // 16
    0xF0,                                                                          // 17
    0x07,                                                                          // 18
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 19-31
};

// The hardware cursor's parking place, off the 80 x 25 screen.
constexpr int parkedRow = 80;
constexpr int parkedColumn = 25;

int cellCount() {
  return screenState.rows * screenState.columns;
}

// Writes one cell at a cell index; cells off the end of the buffer are dropped so that a caller's
// geometry mistake can never write outside the display buffer.
void storeCell(int cell, std::uint8_t character, std::uint8_t attribute) {
  if (cell < 0 || cell >= cellCount()) return;
  auto& buffer = platform::video().buffer();
  // A cell is two bytes, character then attribute, so cell 81 occupies bytes 162 and 163.
  buffer[static_cast<std::size_t>(cell) * 2] = character;
  buffer[static_cast<std::size_t>(cell) * 2 + 1] = attribute;
}

// Leaves the character in place, which is what highlights and shadows depend on.
void setAttribute(int cell, std::uint8_t attribute) {
  if (cell < 0 || cell >= cellCount()) return;
  platform::video().buffer()[static_cast<std::size_t>(cell) * 2 + 1] = attribute;
}

int currentCell() {
  // The offset counts bytes, two to a cell.
  return screenState.offset / 2;
}

// Derives row and column from the new offset, so a run passing the right edge continues on the
// next row: 5 cells from row 2, column 78 end at row 3, column 3 on 80 columns.
void advance(int cells) {
  screenState.offset = static_cast<std::uint16_t>(screenState.offset + cells * 2);
  screenState.column = static_cast<std::int16_t>(currentCell() % screenState.columns);
  screenState.row = static_cast<std::int16_t>(currentCell() / screenState.columns);
}

void followWithCursor() {
  // A hidden cursor must stay parked, so it is moved only while shown.
  if (screenState.cursorShown) platform::video().setCursor(screenState.row, screenState.column);
}

}  // namespace

std::uint8_t attributeOf(ColourIndex colour) {
  // An index beyond the table gives 0x00 instead of reading past the array.
  return colour < 32 ? screenState.attributes[colour] : 0x00;
}

void initScreen() {
  auto& video = platform::video();
  screenState.displayKind = video.kind();
  if (screenState.displayKind == platform::DisplayKind::Monochrome) {
    // Setting the text mode on a monochrome adapter blanks the display.
    auto& buffer = video.buffer();
    for (std::size_t i = 0; i < buffer.size(); i += 2) {
      buffer[i] = ' ';
      buffer[i + 1] = 0x07;
    }
  }
  screenState.rows = platform::Video::rows;
  screenState.columns = platform::Video::columns;
  footerRow = screenState.rows - 1;
  const auto& table =
      screenState.displayKind == platform::DisplayKind::Colour ? colourTable : monochromeTable;
  std::memcpy(screenState.attributes, table, sizeof screenState.attributes);
  // hideCursor does nothing unless the cursor counts as shown, so this makes sure that it is
  // really parked.
  screenState.cursorShown = 1;
  hideCursor();
}

void setColour(ColourIndex colour) {
  screenState.colour = colour;
}

void moveTo(int row, int column) {
  screenState.row = static_cast<std::int16_t>(row);
  screenState.column = static_cast<std::int16_t>(column);
  // Row 6, column 2 on 80 columns gives (480 + 2) * 2, byte offset 964. Nothing is clamped here;
  // storeCell drops cells outside the buffer.
  screenState.offset = static_cast<std::uint16_t>((row * screenState.columns + column) * 2);
  followWithCursor();
}

// Steps the offset and column only: the row is not recalculated at the right edge, and a visible
// cursor stays where it was.
void putChar(std::uint8_t character) {
  storeCell(currentCell(), character, attributeOf(screenState.colour));
  screenState.offset = static_cast<std::uint16_t>(screenState.offset + 2);
  ++screenState.column;
}

// The whole run gets the current colour. Unlike fillCells, this does not take a visible cursor
// along.
void writeCells(const std::uint8_t* characters, int count) {
  if (count <= 0) return;
  const std::uint8_t attribute = attributeOf(screenState.colour);
  const int start = currentCell();
  for (int i = 0; i < count; ++i) storeCell(start + i, characters[i], attribute);
  advance(count);
}

// Prints bytes as they are, with no colour markup, up to the terminator or the maximum, and
// returns how many were written.
int writeText(const char* text, char terminator, int maximum) {
  int length = 0;
  while (length < maximum && text[length] != terminator) ++length;
  writeCells(reinterpret_cast<const std::uint8_t*>(text), length);
  return length;
}

void fillCells(int count, std::uint8_t character) {
  if (count <= 0) return;
  const std::uint8_t attribute = attributeOf(screenState.colour);
  const int start = currentCell();
  for (int i = 0; i < count; ++i) storeCell(start + i, character, attribute);
  advance(count);
  followWithCursor();
}

// Neither the write position nor the current colour changes.
void recolourCells(ColourIndex colour, int count) {
  const std::uint8_t attribute = attributeOf(colour);
  const int start = currentCell();
  for (int i = 0; i < count; ++i) setAttribute(start + i, attribute);
}

void showCursor() {
  platform::video().setCursor(screenState.row, screenState.column);
  screenState.cursorShown = 1;
}

void hideCursor() {
  if (!screenState.cursorShown) return;
  platform::video().setCursor(parkedRow, parkedColumn);
  screenState.cursorShown = 0;
}

void saveScreen(ScreenBuffer buffer) {
  const auto& cells = platform::video().buffer();
  std::copy(cells.begin(), cells.end(), buffer);
  // Must be taken before hideCursor, or the cursor would be recorded as hidden. There is a single
  // slot, so a second save before the restore replaces this one.
  screenState.savedCursor = {screenState.column, screenState.row, screenState.colour,
                             screenState.cursorShown};
  hideCursor();
}

void restoreScreen(const ScreenBuffer buffer) {
  auto& cells = platform::video().buffer();
  std::copy(buffer, buffer + platform::Video::bufferSize, cells.begin());
  const CursorSlot& slot = screenState.savedCursor;
  screenState.colour = slot.colour;
  // Set before moveTo, which moves the hardware cursor only when this flag is on.
  screenState.cursorShown = slot.cursorShown;
  moveTo(slot.row, slot.column);
}

// The style stays in force for every later drawBox until it is set again.
void setBoxStyle(std::uint8_t topLeft, std::uint8_t topRight, std::uint8_t bottomLeft,
                 std::uint8_t bottomRight, std::uint8_t horizontal, std::uint8_t vertical,
                 ColourIndex frameColour, ColourIndex interiorColour) {
  screenState.boxStyle = {topLeft,    topRight, bottomLeft,  bottomRight,
                          horizontal, vertical, frameColour, interiorColour};
}

// All four edges belong to the box, and its interior is filled with blanks, erasing what was
// there. The write position is put back at the end, but the colour is not.
void drawBox(int left, int top, int right, int bottom) {
  const std::uint16_t savedOffset = screenState.offset;
  const std::int16_t savedRow = screenState.row, savedColumn = screenState.column;
  screenState.lastBoxLeft = static_cast<std::int16_t>(left);
  screenState.lastBoxTop = static_cast<std::int16_t>(top);
  screenState.lastBoxWidthMinusOne = static_cast<std::int16_t>(right - left);
  screenState.lastBoxHeight = static_cast<std::int16_t>(bottom - top + 1);

  const BoxStyle& style = screenState.boxStyle;
  // Cells between the two side edges: columns 40 to 63 leave 22.
  const int inner = right - left - 1;
  auto edge = [&](int row, std::uint8_t leftCorner, std::uint8_t rightCorner) {
    setColour(style.frameColour);
    moveTo(row, left);
    putChar(leftCorner);
    fillCells(inner, style.horizontal);
    putChar(rightCorner);
  };
  edge(top, style.topLeft, style.topRight);
  for (int row = top + 1; row < bottom; ++row) {
    setColour(style.frameColour);
    moveTo(row, left);
    putChar(style.vertical);
    setColour(style.interiorColour);
    fillCells(inner, ' ');
    setColour(style.frameColour);
    putChar(style.vertical);
  }
  edge(bottom, style.bottomLeft, style.bottomRight);

  // Callers have to set a colour of their own before writing anything after a box.
  setColour(noColour);
  screenState.offset = savedOffset;
  screenState.row = savedRow;
  screenState.column = savedColumn;
  followWithCursor();
}

// Shades the box drawn last, changing attributes only so that the text beneath remains. A box over
// columns 40 to 63 and rows 6 to 12 gets columns 64 and 65 on rows 7 to 13, and row 13 from column
// 42 to 63.
void drawShadow(ColourIndex colour) {
  setColour(colour);
  const std::uint8_t attribute = attributeOf(colour);
  const int left = screenState.lastBoxLeft;
  const int top = screenState.lastBoxTop;
  const int right = left + screenState.lastBoxWidthMinusOne;
  const int bottom = top + screenState.lastBoxHeight - 1;
  const int columns = screenState.columns;
  auto shade = [&](int row, int column) {
    // The column needs its own check: column 80 would otherwise land on the first cell of the next
    // row.
    if (row < 0 || row >= screenState.rows || column < 0 || column >= columns) return;
    setAttribute(row * columns + column, attribute);
  };
  for (int row = top + 1; row <= bottom + 1; ++row) {
    shade(row, right + 1);
    shade(row, right + 2);
  }
  for (int column = left + 2; column <= right; ++column) shade(bottom + 1, column);
}

void scrollUp(int left, int top, int right, int bottom) {
  // The platform call takes rows before columns, so the arguments change order here.
  platform::video().scrollUp(top, left, bottom, right, attributeOf(screenState.colour));
}

void scrollDown(int left, int top, int right, int bottom) {
  platform::video().scrollDown(top, left, bottom, right, attributeOf(screenState.colour));
}

void clearScreen() {
  // Clears in the colour the caller has set, which is why the reset to colour 0 comes last.
  const std::uint8_t attribute = attributeOf(screenState.colour);
  for (int cell = 0; cell < cellCount(); ++cell) storeCell(cell, ' ', attribute);
  screenState.offset = 0;
  screenState.row = 0;
  screenState.column = 0;
  // Forces hideCursor to park the cursor even if it was already marked hidden.
  screenState.cursorShown = 1;
  hideCursor();
  screenState.colour = 0;
}

void beep() {
  platform::video().bell();
}

}  // namespace screen
