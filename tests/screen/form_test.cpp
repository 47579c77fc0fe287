/*
 * Draws the form and its details panel into the fixture's video and checks characters and
 * attributes cell by cell. A test sets the globals the form reads (headerText, footerLines,
 * footerRow), calls drawForm, and for the panel then calls showDetails, which paints over the
 * form. Panel text goes in as a block between braces. The expected positions are absolute screen
 * cells, so a changed margin, cap or shadow moves numbers in several tests at once.
 */
#include "screen/form.h"

#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace {

using namespace screen;
using screentest::lines;
using screentest::ScreenTest;

// A details text: the line holding "{", then the detail lines, then "}".
std::string details(std::initializer_list<const char*> texts) {
  return "{\r\n" + lines(texts) + "}\r\n";
}

class Form : public ScreenTest {};

TEST_F(Form, FrameFillsTheScreenAndHidesTheCursor) {
  // Turned on first so that the parked cursor checked below is the work of drawForm and not the
  // state the test began in.
  showCursor();
  drawForm();
  EXPECT_TRUE(cursorParked());
  EXPECT_EQ(uniform(0, 0, 80), 0x71);
  EXPECT_EQ(uniform(24, 0, 80), 0x71);
  for (int row = 1; row < 24; ++row) {
    EXPECT_EQ(attr(row, 0), 0x71);
    EXPECT_EQ(uniform(row, 1, 78), 0x70);
    EXPECT_EQ(attr(row, 79), 0x71);
    EXPECT_EQ(text(row, 0, 80), std::string(80, ' '));
  }
}

TEST_F(Form, HeaderIsCentredByItsVisibleLength) {
  const std::string plain = "Choose typefaces\r\n";
  // Split after \x7f because a hex escape takes in every hex digit that follows, here 0, 6 and C.
  // The marks and their digits do not count towards the length: 16 visible characters remain, so
  // the text still starts at column 32 and "typefaces" at 32 + 7 = 39.
  const std::string marked =
      "\x7f"
      "06Choose \x7f"
      "11typefaces\r\n";
  headerText = plain.c_str();
  drawForm();
  const std::string plainRow = text(1, 0, 80);
  EXPECT_EQ(plainRow.find("Choose typefaces"), 32u);  // (76 - 16) / 2 + 2
  EXPECT_EQ(uniform(1, 32, 16), 0x71);

  headerText = marked.c_str();
  drawForm();
  EXPECT_EQ(text(1, 0, 80), plainRow);
  EXPECT_EQ(uniform(1, 39, 9), 0x4F);
}

TEST_F(Form, LongHeaderStartsAtColumnTwoAndIsCut) {
  // With 90 characters the centring sum (76 - 90) / 2 turns negative; the text must still start at
  // column 2, and 76 of its characters fill columns 2 to 77.
  const std::string header = std::string(90, 'h') + "\r\n";
  headerText = header.c_str();
  drawForm();
  EXPECT_EQ(text(1, 0, 80), "  " + std::string(76, 'h') + "  ");
}

TEST_F(Form, FooterLinesGoFromTheFooterRow) {
  const std::string footer = lines({"F1 help", "ignored"}) + lines({"Esc back"});
  drawForm();
  for (int row = 20; row < 24; ++row) EXPECT_EQ(text(row, 0, 80), std::string(80, ' ')) << "no footer set";

  footerLines[0] = footer.c_str();
  // Points into the same string, just past its first block. The index counts rows from footerRow,
  // so this text lands on 21 + 2 = 23, while the unset entry 1 leaves row 22 blank. A block gives
  // one row only: "ignored" appears nowhere.
  footerLines[2] = footer.c_str() + lines({"F1 help", "ignored"}).size();
  footerRow = 21;
  drawForm();
  EXPECT_EQ(text(21, 0, 12), "  F1 help   ");
  EXPECT_EQ(uniform(21, 2, 7), 0x70);
  EXPECT_EQ(text(22, 0, 80), std::string(80, ' '));
  EXPECT_EQ(text(23, 0, 12), "  Esc back  ");
  EXPECT_EQ(text(20, 0, 80), std::string(80, ' '));
}

TEST_F(Form, DetailsPanelOfTheWorkedExample) {
  drawForm();
  // Three lines, the longest 20 bytes (19 printed plus the LF before it), an entry title of 15
  // (with the trailing blanks of a padded entry).
  const std::string text3 = details({"Roman text face", "For body copy 12345", "Pairs with Sans"});
  // Width 20 plus two cells on each side makes 24 columns, and three lines plus two border rows
  // make rows 6-10. The title loses its trailing blanks and gains a colon: 16 characters, centred
  // at 40 + (24 - 16) / 2 = 44.
  showDetails(text3.c_str(), "Garamond Italic    ", '\0');

  EXPECT_EQ(uniform(6, 40, 24), 0x1E);  // columns 40-63, rows 6-10
  EXPECT_EQ(uniform(10, 40, 24), 0x1E);
  for (int row = 7; row <= 9; ++row) {
    EXPECT_EQ(attr(row, 40), 0x1E);
    EXPECT_EQ(uniform(row, 41, 22), 0x3F);
    EXPECT_EQ(attr(row, 63), 0x1E);
  }
  EXPECT_EQ(attr(6, 64), 0x70);
  EXPECT_EQ(text(6, 40, 24), "    Garamond Italic:    ");  // at column 44
  EXPECT_EQ(text(7, 42, 20), "Roman text face     ");
  EXPECT_EQ(text(8, 42, 20), "For body copy 12345 ");
  EXPECT_EQ(text(9, 42, 20), "Pairs with Sans     ");
  // The shadow is shifted two columns right and one row down: columns 64-65 beside the box, and
  // row 11 from column 42 on, which leaves column 41 in the form's own colour.
  for (int row = 7; row <= 11; ++row) EXPECT_EQ(uniform(row, 64, 2), 0x08) << row;
  EXPECT_EQ(uniform(11, 42, 22), 0x08);
  EXPECT_EQ(attr(11, 41), 0x70);
}

TEST_F(Form, TitleWithCrTerminatorAndNoTitle) {
  drawForm();
  const std::string text1 = details({"one line"});
  showDetails(text1.c_str(), "Menu entry\r\n", '\r');
  // width 11 from the title "Menu entry:": box columns 40-54.
  EXPECT_EQ(text(6, 40, 15), "  Menu entry:  ");
  EXPECT_EQ(attr(6, 54), 0x1E);
  EXPECT_EQ(attr(6, 55), 0x70);

  drawForm();
  showDetails(text1.c_str(), nullptr, '\0');
  EXPECT_EQ(text(6, 40, 12), std::string(12, ' '));
  // The LF in front of a line counts only from the second line on: "one line" stands first and
  // gives 8, not 9.
  EXPECT_EQ(attr(6, 51), 0x1E);  // width 8: columns 40-51
  EXPECT_EQ(attr(6, 52), 0x70);
}

TEST_F(Form, NoDetailsDrawNothing) {
  drawForm();
  const platform::Video before = video();
  showDetails(nullptr, "Title", '\0');
  const std::string empty = "{\r\n}\r\n";
  // A block without lines is treated like no block at all, so no empty box appears.
  showDetails(empty.c_str(), nullptr, '\0');
  EXPECT_EQ(video().buffer(), before.buffer());
}

TEST_F(Form, LinesAndWidthAreCapped) {
  drawForm();
  std::vector<std::string> many;
  for (int i = 1; i <= 14; ++i) many.push_back("detail " + std::to_string(i) + std::string(40, 'x'));
  std::string text14 = "{\r\n";
  for (const auto& line : many) text14 += line + "\r\n";
  text14 += "}";
  // Each line has more than 34 characters and there are 14 of them, so both caps apply. The
  // eleventh, many[10], is the last one shown, on row 17.
  showDetails(text14.c_str(), nullptr, '\0');
  // 11 lines of 34: columns 40-77, rows 6-18; the shadow reaches column 79 and row 19.
  EXPECT_EQ(text(7, 42, 34), many[0].substr(0, 34));
  EXPECT_EQ(text(17, 42, 34), many[10].substr(0, 34));
  EXPECT_EQ(uniform(18, 40, 38), 0x1E);
  EXPECT_EQ(uniform(19, 42, 38), 0x08);
  EXPECT_EQ(uniform(10, 78, 2), 0x08);
}

TEST_F(Form, SmallerPanelLeavesNoTraceOfATallerOne) {
  std::string tall = "{\r\n";
  for (int i = 1; i <= 11; ++i) tall += "tall detail line number " + std::to_string(i) + "\r\n";
  tall += "}";
  const std::string small = details({"short", "two"});

  drawForm();
  showDetails(small.c_str(), "Small", '\0');
  const platform::Video expected = video();

  drawForm();
  showDetails(tall.c_str(), "A much longer entry title", '\0');
  showDetails(small.c_str(), "Small", '\0');
  // Compares characters first because a row's text makes a readable failure; the buffer comparison
  // after it also covers the attributes, such as a leftover shadow.
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(text(row, 0, 80), textIn(expected, row, 0, 80)) << "row " << row << "\n" << dump();
  EXPECT_EQ(video().buffer(), expected.buffer());
}

TEST_F(Form, MonochromePanelHasASingleLineFrame) {
  useMonochrome();
  drawForm();
  const std::string text1 = details({"abc"});
  showDetails(text1.c_str(), nullptr, '\0');
  // width 3, one line: columns 40-46, rows 6-8.
  EXPECT_EQ(text(6, 40, 7), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(text(7, 40, 7), "\xB3 abc \xB3");
  EXPECT_EQ(text(8, 40, 7), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
}

}  // namespace
