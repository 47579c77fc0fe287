// The installer's text screen: 80 x 25 cells written straight into the display buffer, an output
// position, a current colour index translated through the colour or monochrome attribute table, a
// cursor shown at the output position or parked, framed boxes with shadows, scrolling, save and
// restore, the bell. Nothing above this layer touches the display buffer.
#pragma once

#include <cstdint>

#include "platform/video.h"

namespace screen {

using ColourIndex = std::uint8_t;
inline constexpr ColourIndex noColour = 255;

struct BoxStyle {
  std::uint8_t topLeft = ' ', topRight = ' ', bottomLeft = ' ', bottomRight = ' ';
  std::uint8_t horizontal = ' ', vertical = ' ';
  ColourIndex frameColour = 0, interiorColour = 0;
};

struct CursorSlot {
  std::int16_t column = 0, row = 0;
  ColourIndex colour = 0;
  std::uint8_t cursorShown = 0;
};

struct ScreenState {
  platform::DisplayKind displayKind = platform::DisplayKind::Colour;
  std::int16_t rows = 25;
  std::int16_t columns = 80;
  std::uint16_t offset = 0;  // (row * columns + column) * 2
  std::int16_t column = 0;
  std::int16_t row = 0;
  ColourIndex colour = 0;
  std::uint8_t cursorShown = 1;
  CursorSlot savedCursor;
  BoxStyle boxStyle;
  std::int16_t lastBoxLeft = 0, lastBoxTop = 0, lastBoxWidthMinusOne = 0, lastBoxHeight = 0;
  std::uint8_t attributes[32] = {};
};

extern ScreenState screenState;

using ScreenBuffer = std::uint8_t[platform::Video::bufferSize];

void initScreen();
void setColour(ColourIndex colour);
void moveTo(int row, int column);
void putChar(std::uint8_t character);
int writeText(const char* text, char terminator, int maximum);
// Writes exactly `count` cells (a NUL among them is a blank-looking cell 00h), as `writeText` does.
void writeCells(const std::uint8_t* characters, int count);
void fillCells(int count, std::uint8_t character);
void recolourCells(ColourIndex colour, int count);
void showCursor();
void hideCursor();
void saveScreen(ScreenBuffer buffer);
void restoreScreen(const ScreenBuffer buffer);
void setBoxStyle(std::uint8_t topLeft, std::uint8_t topRight, std::uint8_t bottomLeft,
                 std::uint8_t bottomRight, std::uint8_t horizontal, std::uint8_t vertical,
                 ColourIndex frameColour, ColourIndex interiorColour);
void drawBox(int left, int top, int right, int bottom);
void drawShadow(ColourIndex colour);
void scrollUp(int left, int top, int right, int bottom);
void scrollDown(int left, int top, int right, int bottom);
void clearScreen();
void beep();

// The attribute the colour index gives on the active table (00h for `noColour`).
std::uint8_t attributeOf(ColourIndex colour);

}  // namespace screen
