/*
 * Paints the fixed parts of the list screen and the details panel beside the list, through box,
 * colour and print calls that share one write position. drawForm draws the frame first, because
 * its box blanks the whole screen, and the header and footer go on top. showDetails measures its
 * text, fits a box to it and clears the area around, so it can follow the current entry without a
 * redraw of the form.
 */
#include "screen/form.h"

#include <algorithm>

#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace screen {

namespace {

constexpr int headerRow = formAnchorRow - 1;
constexpr int footerColumn = 2;
constexpr int panelLeft = 40;
constexpr int panelTop = 6;
constexpr int panelTextColumn = 42;
constexpr int panelWidthCap = 34;
constexpr int panelLineCap = 11;
constexpr int titleCopyCap = 78;

int textWidth() {
  return screenState.columns - 4;
}

void blankCells(int row, int fromColumn, int toColumn) {
  if (toColumn < fromColumn) return;
  moveTo(row, fromColumn);
  fillCells(toColumn - fromColumn + 1, ' ');
}

// The entry title as the panel shows it: trailing blanks dropped, then ":" and the terminator.
int makePanelTitle(const char* title, char terminator, char (&copy)[titleCopyCap + 3]) {
  // The array's three spare bytes take the colon, the terminator and a NUL: "Tools  " becomes
  // "Tools:" and measures 6.
  int length = 0;
  while (length < titleCopyCap && title[length] != terminator && title[length] != '\0') {
    copy[length] = title[length];
    ++length;
  }
  while (length > 0 && copy[length - 1] == ' ') --length;
  copy[length] = ':';
  copy[length + 1] = terminator;
  copy[length + 2] = '\0';
  return std::min(visibleLength(copy, terminator), panelWidthCap);
}

}  // namespace

void drawForm() {
  hideCursor();
  drawFormFrame();
  drawFormHeader();
  drawFormFooter();
}

void drawFormFrame() {
  setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', 4, 5);
  drawBox(0, 0, screenState.columns - 1, screenState.rows - 1);
}

void drawFormHeader() {
  if (!headerText) return;
  setColour(6);
  const int length = std::min(visibleLength(headerText, '\r'), textWidth());
  // Centres within the text width: 20 visible characters on 80 columns give (76 - 20) / 2 + 2,
  // column 30.
  moveTo(headerRow, (textWidth() - length) / 2 + 2);
  printLine(headerText, '\r', textWidth());
}

void drawFormFooter() {
  setColour(7);
  for (int k = 0; k < 3; ++k) {
    if (!footerLines[k]) continue;
    moveTo(footerRow + k, footerColumn);
    printLine(footerLines[k], '\r', textWidth());
  }
}

void showDetails(const char* text, const char* title, char titleTerminator) {
  if (!text) return;
  const char* firstLine = nextTextLine(text);
  const BlockSize size = measureBlock(firstLine);
  int width = std::min(size.width, panelWidthCap);
  char titleCopy[titleCopyCap + 3];
  int titleLength = 0;
  if (title) {
    titleLength = makePanelTitle(title, titleTerminator, titleCopy);
    width = std::max(width, titleLength);
  }
  const int lines = std::min(size.lines, panelLineCap);
  if (width <= 0 || lines <= 0) return;

  // Colours 8 and 9 share one attribute in the monochrome table, so without colour the panel needs
  // line characters to show its edge.
  const bool framed = screenState.displayKind != platform::DisplayKind::Colour;
  if (framed)
    setBoxStyle(0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, 8, 9);
  else
    setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', 8, 9);
  // Text 20 wide and 5 lines high fills columns 42 to 61 and rows 7 to 11, inside a box from
  // column 40 to 63 and row 6 to 12.
  drawBox(panelLeft, panelTop, width + 43, lines + 7);

  // A taller or wider panel drawn before may still show around this one.
  setColour(5);
  const int lastColumn = screenState.columns - 1;
  for (int row = panelTop; row <= lines + 7; ++row) blankCells(row, width + 44, lastColumn);
  for (int row = lines + 8; row <= screenState.rows - 6; ++row) blankCells(row, panelLeft, lastColumn);
  // Must follow the blanking, which covers the cells the shadow recolours.
  drawShadow(10);

  setColour(9);
  printBlock(firstLine, panelTop + 1, panelTextColumn, lines, width);
  if (title) {
    setColour(8);
    moveTo(panelTop, panelTextColumn + (width - titleLength) / 2);
    printLine(titleCopy, titleTerminator, width);
  }
}

}  // namespace screen
