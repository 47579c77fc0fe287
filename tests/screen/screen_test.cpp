/*
 * Checks the drawing primitives by calling them and reading cells, attributes and cursor back from
 * the emulated display. They work on shared state in screenState: output row and column, the byte
 * offset derived from them, the current colour and whether the cursor is shown. Many tests
 * therefore set a colour and a position before they write, and check afterwards which parts of
 * that state a call changed. The box style and the last box drawn are remembered as well, which
 * ties setBoxStyle, drawBox and drawShadow to that order.
 */
#include "screen/screen.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

using namespace screen;
using screentest::ScreenTest;

class Primitives : public ScreenTest {};

TEST_F(Primitives, SmallestBoxHasOnlyCornersAndVerticals) {
  fillScreen('.', 0x00);
  // The style lists the corners as top left, top right, bottom left, bottom right, then the
  // horizontal and vertical characters, then the frame colour and the inner colour.
  setBoxStyle('A', 'B', 'C', 'D', '-', '|', 4, 5);
  // Boxes are given as left, top, right, bottom, with both edges included, whereas moveTo takes
  // the row first. Columns 10 to 11 leave no room for horizontals or an inside.
  drawBox(10, 5, 11, 7);
  EXPECT_EQ(text(5, 9, 4), ".AB.");
  EXPECT_EQ(text(6, 9, 4), ".||.");
  EXPECT_EQ(text(7, 9, 4), ".CD.");
  EXPECT_EQ(text(4, 9, 4), "....");
  EXPECT_EQ(text(8, 9, 4), "....");
  EXPECT_EQ(uniform(6, 10, 2), 0x71);
}

TEST_F(Primitives, BoxFramesAndFillsAndLeavesNoColourAndTheOldPosition) {
  setBoxStyle('A', 'B', 'C', 'D', '-', '|', 4, 5);
  moveTo(20, 3);
  drawBox(10, 5, 15, 8);
  EXPECT_EQ(text(5, 10, 6), "A----B");
  EXPECT_EQ(text(6, 10, 6), "|    |");
  EXPECT_EQ(text(8, 10, 6), "C----D");
  EXPECT_EQ(uniform(5, 10, 6), 0x71);
  EXPECT_EQ(attr(6, 10), 0x71);
  EXPECT_EQ(uniform(6, 11, 4), 0x70);
  EXPECT_EQ(attr(6, 15), 0x71);
  // drawBox puts the output position back but not the colour, so a caller must choose a colour
  // before writing again.
  EXPECT_EQ(screenState.colour, noColour);
  EXPECT_EQ(screenState.row, 20);
  EXPECT_EQ(screenState.column, 3);

  // Text written before any colour is chosen is black on black.
  writeText("xy", '\0', 2);
  EXPECT_EQ(text(20, 3, 2), "xy");
  EXPECT_EQ(uniform(20, 3, 2), 0x00);
}

TEST_F(Primitives, ShadowShadesTheLastBoxOnlyAndKeepsCharacters) {
  fillScreen('.', 0x70);
  setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', 4, 5);
  drawBox(2, 2, 8, 5);
  drawBox(20, 10, 30, 14);
  // The colour, position and text set here must not disturb the remembered box: the shadow still
  // belongs to columns 20-30, rows 10-14.
  setColour(5);
  moveTo(0, 0);
  writeText("text between", '\0', 80);
  drawShadow(10);

  // The shadow covers the two columns right of the box (31-32), rows 11-15, and continues along
  // row 15 from column 22.
  for (int row = 11; row <= 15; ++row) EXPECT_EQ(uniform(row, 31, 2), 0x08) << "row " << row;
  EXPECT_EQ(uniform(15, 22, 9), 0x08);
  EXPECT_EQ(attr(15, 21), 0x70);  // the shadow starts two columns in
  EXPECT_EQ(attr(10, 31), 0x70);  // and one row down
  EXPECT_EQ(attr(16, 31), 0x70);
  EXPECT_EQ(text(15, 20, 14), "..............");
  EXPECT_EQ(attr(3, 9), 0x70);  // the first box got none
  EXPECT_EQ(screenState.colour, 10);
}

TEST_F(Primitives, WriteTextStopsAtTerminatorOrCount) {
  struct Case {
    const char* text;
    char terminator;
    int maximum;
    int written;
    const char* cells;
  };
  // The terminator is neither written nor counted, and the maximum wins when it is reached first.
  const Case cases[] = {
      {"\rabc", '\r', 10, 0, "...."},  // starts with the terminator
      {"abcdef", '\0', 3, 3, "abc."},  // n smaller than the string
      {"ab\rcd", '\r', 10, 2, "ab.."},
      {"abc", '\0', 0, 0, "...."},
  };
  for (const Case& c : cases) {
    fillScreen('.', 0x00);
    setColour(5);
    moveTo(3, 10);
    EXPECT_EQ(writeText(c.text, c.terminator, c.maximum), c.written) << c.text;
    EXPECT_EQ(text(3, 10, 4), c.cells) << c.text;
    EXPECT_EQ(screenState.column, 10 + c.written);
  }
}

TEST_F(Primitives, WritingPastTheLastColumnGoesOnAtTheNextRowButPutCharDoesNotRecompute) {
  setColour(5);
  moveTo(4, 78);
  // writeText works out row and column again from the offset: column 78 plus 4 is 82, which is row
  // 5, column 2. putChar below only adds one to the column, so it can stand at 80.
  writeText("abcd", '\0', 4);
  EXPECT_EQ(text(4, 78, 2), "ab");
  EXPECT_EQ(text(5, 0, 2), "cd");
  EXPECT_EQ(screenState.row, 5);
  EXPECT_EQ(screenState.column, 2);

  moveTo(6, 79);
  putChar('x');
  EXPECT_EQ(screenState.row, 6);
  EXPECT_EQ(screenState.column, 80);
  putChar('y');  // the offset still runs on into the next row
  EXPECT_EQ(text(7, 0, 1), "y");
}

TEST_F(Primitives, WritesNeverLeaveTheDisplayBuffer) {
  setColour(5);
  moveTo(24, 78);
  // Only two cells are left from column 78 of the last row; the other four characters and the fill
  // after them must be dropped.
  writeText("abcdef", '\0', 6);
  fillCells(100, '#');
  EXPECT_EQ(text(24, 78, 2), "ab");
}

TEST_F(Primitives, CursorIsParkedAtStartAndFollowsTheOutputPositionOnlyWhenShown) {
  EXPECT_TRUE(cursorParked());
  EXPECT_EQ(screenState.cursorShown, 0);

  moveTo(3, 4);
  EXPECT_TRUE(cursorParked());
  showCursor();
  EXPECT_EQ(video().cursorRow(), 3);
  EXPECT_EQ(video().cursorColumn(), 4);

  moveTo(5, 6);
  EXPECT_EQ(video().cursorRow(), 5);
  setColour(5);
  writeText("abc", '\0', 3);  // text and single cells leave the cursor where it is
  putChar('d');
  EXPECT_EQ(video().cursorColumn(), 6);
  recolourCells(11, 3);
  EXPECT_EQ(video().cursorColumn(), 6);
  // The text and putChar moved the output position on, so it is set back to column 6 before the
  // fill; four cells then take the cursor to 10.
  moveTo(5, 6);
  fillCells(4, '-');  // a fill takes it along
  EXPECT_EQ(video().cursorColumn(), 10);

  hideCursor();
  // A second hide changes nothing, so hides need not be matched one to one with shows.
  hideCursor();
  EXPECT_TRUE(cursorParked());
  EXPECT_EQ(screenState.cursorShown, 0);
}

TEST_F(Primitives, SaveAndRestoreBringBackCellsPositionColourAndCursor) {
  setColour(6);
  moveTo(7, 8);
  showCursor();
  writeText("keep", '\0', 4);
  ScreenBuffer saved;
  saveScreen(saved);
  // Saving hides the cursor, so the copy has to hold the shown state from before that; restoring
  // brings the cursor back from it.
  EXPECT_TRUE(cursorParked());

  setColour(15);
  clearScreen();
  moveTo(1, 1);
  restoreScreen(saved);
  EXPECT_EQ(text(7, 8, 4), "keep");
  EXPECT_EQ(screenState.colour, 6);
  EXPECT_EQ(screenState.row, 7);
  EXPECT_EQ(screenState.column, 12);
  EXPECT_EQ(screenState.offset, (7 * 80 + 12) * 2);
  EXPECT_EQ(video().cursorRow(), 7);
  // The cursor returns to the output position, 8 + 4 = 12, not to column 8, where it stood while
  // "keep" was written.
  EXPECT_EQ(video().cursorColumn(), 12);

  // Saved while hidden, the cursor stays hidden after the restore.
  hideCursor();
  saveScreen(saved);
  restoreScreen(saved);
  EXPECT_TRUE(cursorParked());
  showCursor();
  EXPECT_EQ(video().cursorRow(), 7);
  EXPECT_EQ(video().cursorColumn(), 12);
}

TEST_F(Primitives, ClearScreenBlanksInTheCurrentColourThenUsesColourZero) {
  fillScreen('x', 0x1F);
  // Colour 18 gives 0x07, which the blanks must carry instead of the 0x1F of the fill.
  setColour(18);
  moveTo(10, 10);
  showCursor();
  clearScreen();
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(text(row, 0, 80), std::string(80, ' '));
    EXPECT_EQ(uniform(row, 0, 80), 0x07);
  }
  EXPECT_EQ(screenState.colour, 0);
  EXPECT_EQ(screenState.offset, 0);
  EXPECT_TRUE(cursorParked());
  // The end of the program: cursor shown in the top-left corner.
  showCursor();
  EXPECT_EQ(video().cursorRow(), 0);
  EXPECT_EQ(video().cursorColumn(), 0);
}

TEST_F(Primitives, ScrollingMovesOnlyTheRectangleAndBlanksTheFreedLineInTheCurrentColour) {
  for (int row = 0; row < 5; ++row) {
    setColour(5);
    moveTo(row, 0);
    writeText(std::string(10, static_cast<char>('a' + row)).c_str(), '\0', 10);
  }
  setColour(11);
  // The rectangle is left, top, right, bottom, edges included: columns 2-5 of rows 1-3. Row 3 is
  // freed and filled in colour 11 (0x4F).
  scrollUp(2, 1, 5, 3);
  EXPECT_EQ(text(0, 0, 10), "aaaaaaaaaa");
  EXPECT_EQ(text(1, 0, 10), "bbccccbbbb");
  EXPECT_EQ(text(2, 0, 10), "ccddddcccc");
  EXPECT_EQ(text(3, 0, 10), "dd    dddd");
  EXPECT_EQ(uniform(3, 2, 4), 0x4F);
  EXPECT_EQ(text(4, 0, 10), "eeeeeeeeee");

  setColour(5);
  // Scrolling back returns the c and d cells to their rows, but the b cells pushed out of row 1
  // are lost and blanks stand there.
  scrollDown(2, 1, 5, 3);
  EXPECT_EQ(text(1, 0, 10), "bb    bbbb");
  EXPECT_EQ(text(2, 0, 10), "cccccccccc");
  EXPECT_EQ(text(3, 0, 10), "dddddddddd");
}

TEST_F(Primitives, AttributeTablesOfBothDisplays) {
  struct Case {
    ColourIndex index;
    std::uint8_t colourDisplay;
    std::uint8_t monochromeDisplay;
  };
  const Case cases[] = {
      {0, 0x70, 0x70},  {3, 0x1E, 0x07},  {5, 0x70, 0x07},  {10, 0x08, 0x07},
      {11, 0x4F, 0x70}, {15, 0x4F, 0x70}, {16, 0x70, 0x07}, {17, 0x86, 0xF0},
      {18, 0x07, 0x07}, {19, 0x00, 0x00}, {31, 0x00, 0x00}, {noColour, 0x00, 0x00},
  };
  // A colour index becomes visible only as the attribute of a written cell, so the lambda writes
  // one and reads it back.
  auto written = [this](ColourIndex index) {
    setColour(index);
    moveTo(0, 0);
    putChar('x');
    return attr(0, 0);
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.index), c.colourDisplay) << int(c.index);
  useMonochrome();
  // The same indexes are checked again because useMonochrome sets up the screen anew, which
  // switches the attribute table.
  for (const Case& c : cases) EXPECT_EQ(written(c.index), c.monochromeDisplay) << int(c.index);
}

TEST_F(Primitives, MonochromeStartBlanksTheDisplayAndColourKeepsIt) {
  fillScreen('x', 0x1F);
  // A second start over a filled screen shows whether the setup wipes it; on the colour display it
  // must not.
  initScreen();
  EXPECT_EQ(text(12, 0, 3), "xxx");
  useMonochrome();
  EXPECT_EQ(text(12, 0, 3), "   ");
  EXPECT_EQ(uniform(12, 0, 80), 0x07);
  EXPECT_EQ(screenState.displayKind, platform::DisplayKind::Monochrome);
  EXPECT_TRUE(cursorParked());
}

TEST_F(Primitives, BeepRingsTheBell) {
  const unsigned before = video().bellCount();
  beep();
  EXPECT_EQ(video().bellCount(), before + 1);
}

}  // namespace
