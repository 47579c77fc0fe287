/*
 * Checks how one script line becomes screen cells: colour markup (DEL and two digits), the "~~"
 * argument mark, the terminators and the width limit. The printing tests go through print() and
 * then read back cells, colour and count; the others call the helpers that measure, step through
 * and expand text blocks up to their closing brace. The message argument is state held by the
 * screen layer: once set it applies to the calls that follow, so setMessageArgument has to come
 * before the print or expand it is meant for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "screen/textbox.h"
#include "screen_fixture.h"

namespace {

using namespace screen;
using screentest::ScreenTest;

class LinePrinter : public ScreenTest {
 protected:
  // Prints at row 5, column 0 in colour 5 on a screen of dots; returns the count printed.
  int print(const std::string& line, char terminator = '\r', int width = 0) {
    // The dots and attribute 0x00 differ from anything printed in colour 5 (0x70), so a dot right
    // after the text proves that printing stopped there.
    fillScreen('.', 0x00);
    setColour(5);
    moveTo(5, 0);
    return printLine(line.c_str(), terminator, width);
  }
};

TEST_F(LinePrinter, ColourMarkupChangesTheColourAndPrintsNothing) {
  // The literal is split after \x7f because a hex escape takes in every hex digit behind it and
  // would swallow the colour number.
  EXPECT_EQ(print("ab\x7f"
                  "11cd\r"),
            4);
  EXPECT_EQ(text(5, 0, 5), "abcd.");
  EXPECT_EQ(uniform(5, 0, 2), 0x70);
  EXPECT_EQ(uniform(5, 2, 2), 0x4F);
  EXPECT_EQ(screenState.colour, 11);  // and stays for whatever comes next
}

TEST_F(LinePrinter, BytesThatAreNotMarkupPrintAsCharacters) {
  struct Case {
    const char* line;
    const char* cells;
  };
  // DEL is markup only when two digits that form a colour index follow. Otherwise it prints as a
  // cell, as do the bytes after it, and the colour stays 5. In the third case the CR right behind
  // DEL still ends the line, so the b is not printed.
  const Case cases[] = {
      {"a\x7f"
       "45b\r",
       "a\x7f"
       "45b"},  // 45 is no colour index
      {"a\x7f"
       "4xb\r",
       "a\x7f"
       "4xb"},  // one digit only
      {"a\x7f\rb", "a\x7f..."},
      {"t\tb~c\r", "t\tb~c"},
  };
  for (const Case& c : cases) {
    print(c.line);
    EXPECT_EQ(text(5, 0, static_cast<int>(std::strlen(c.cells))), c.cells) << c.line;
    EXPECT_EQ(screenState.colour, 5) << c.line;
  }
}

TEST_F(LinePrinter, ArgumentReplacesTheTwoTildes) {
  EXPECT_EQ(print("copy ~~ now\r"), 11);
  EXPECT_EQ(text(5, 0, 12), "copy ~~ now.");

  setMessageArgument("A:\\FONTS");
  // 11 cells less the two tildes plus the 8 of the argument make 17.
  EXPECT_EQ(print("copy ~~ now\r"), 17);
  EXPECT_EQ(text(5, 0, 18), "copy A:\\FONTS now.");

  // With NUL as terminator the argument's own end ends the line.
  EXPECT_EQ(print(std::string("copy ~~ now\0", 12), '\0'), 13);
  EXPECT_EQ(text(5, 0, 14), "copy A:\\FONTS.");

  setMessageArgument("");
  EXPECT_EQ(print("a~~b\r"), 2);
  EXPECT_EQ(text(5, 0, 3), "ab.");
}

TEST_F(LinePrinter, AnArgumentIsACopyUnlessItIsAKeptBuffer) {
  std::string name = "A:\\KF1001.TDF";
  setMessageArgument(name);
  name = "A:\\OTHER.TDF";  // the setter's string changes, or goes
  print("read ~~\r");
  EXPECT_EQ(text(5, 0, 19), "read A:\\KF1001.TDF.");

  // The setter refers to this buffer instead of copying it, so the buffer must outlive its use as
  // the argument.
  static char directory[130] = "C:\\HV";
  setMessageArgument(KeptText(directory));
  std::snprintf(directory, sizeof directory, "%s", "D:\\HOST");
  print("in ~~\r");
  EXPECT_EQ(text(5, 0, 11), "in D:\\HOST.") << "a kept buffer shows as it is when shown";

  // Null takes the argument away, and the mark prints as two plain tildes again.
  setMessageArgument(nullptr);
  print("in ~~\r");
  EXPECT_EQ(text(5, 0, 6), "in ~~.");
}

TEST_F(LinePrinter, ArgumentIsPrintedAsItStands) {
  // A name holding "~~" or a DEL byte must neither recurse nor change colours.
  setMessageArgument(
      "x~~\x7f"
      "11y");
  EXPECT_EQ(print("<~~>\r"), 9);
  EXPECT_EQ(text(5, 0, 10),
            "<x~~\x7f"
            "11y>.");
  EXPECT_EQ(uniform(5, 0, 9), 0x70);
}

TEST_F(LinePrinter, WidthCutsPrintedCharactersOnlyNotMarkup) {
  EXPECT_EQ(print("abcdefgh\r", '\r', 5), 5);
  EXPECT_EQ(text(5, 0, 6), "abcde.");
  // The two markups take six bytes but no width: a and b fill columns 0-1 in colour 11, then c, d
  // and e fill columns 2-4 in colour 5.
  EXPECT_EQ(print("\x7f"
                  "11ab\x7f"
                  "05cdefgh\r",
                  '\r', 5),
            5);
  EXPECT_EQ(text(5, 0, 6), "abcde.");
  EXPECT_EQ(uniform(5, 2, 3), 0x70);
  setMessageArgument("123456");
  // The limit also cuts inside the argument: two cells for "ab" leave three for "123456".
  EXPECT_EQ(print("ab~~cd\r", '\r', 5), 5);
  EXPECT_EQ(text(5, 0, 6), "ab123.");
}

TEST_F(LinePrinter, WidthZeroMeansTheWholeRow) {
  EXPECT_EQ(print(std::string(100, 'w') + "\r", '\r', 0), 80);
  EXPECT_EQ(text(6, 0, 1), ".");
}

TEST_F(LinePrinter, NulInsideACrLineIsACell) {
  // The explicit length keeps the NUL in the string, as a plain literal would end there. With CR
  // as terminator the NUL is printed like any other byte.
  EXPECT_EQ(print(std::string("a\0b\r", 4)), 3);
  EXPECT_EQ(text(5, 0, 3), std::string("a\0b", 3));
}

TEST_F(LinePrinter, VisibleLengthSkipsMarkupAndCountsTildes) {
  EXPECT_EQ(visibleLength("\x7f"
                          "06Title\x7f"
                          "11 x\r",
                          '\r'),
            7);
  EXPECT_EQ(visibleLength("a~~b\r", '\r'), 4);
  EXPECT_EQ(visibleLength("a\x7f"
                          "45\r",
                          '\r'),
            4);
  EXPECT_EQ(visibleLength("\rabc", '\r'), 0);
  EXPECT_EQ(visibleLength(std::string("a\0b\r", 4).c_str(), '\r'), 3);
}

TEST_F(LinePrinter, MeasureCountsLinesByCrAndWidthWithEveryOtherByte) {
  struct Case {
    std::string block;
    int lines, width;
  };
  // A line is counted at its CR, while the width is the longest run of bytes between CRs, markup
  // and tildes included. In the third case the text after the CR has no CR of its own: it adds no
  // line, but its LF and 20 characters set the width to 21.
  const Case cases[] = {
      {"abcde\r\n}", 1, 5},
      {"ab\r\nabcd\r\n}", 2, 5},  // the LF counts on every line after the first
      {"ab\r\nlast line without CR}", 1, 21},
      {"\x7f"
       "11ab~~\r\n}",
       1, 7},
      {"}", 0, 0},
      {"\r\n\r\n}", 2, 1},
  };
  for (const Case& c : cases) {
    const BlockSize size = measureBlock(c.block.c_str());
    EXPECT_EQ(size.lines, c.lines) << c.block;
    EXPECT_EQ(size.width, c.width) << c.block;
  }
}

TEST_F(LinePrinter, NextLineSkipsTheByteAfterCrOrOneLf) {
  const char* text = "ab\r\ncd\r\n}";
  EXPECT_EQ(nextTextLine(text), text + 4);
  EXPECT_EQ(nextTextLine(text + 3), text + 4);
}

TEST_F(LinePrinter, ExpandReplacesTheFirstTildesAndAnyTildesAfterThem) {
  setMessageArgument("B:");
  struct Case {
    const char* block;
    const char* expanded;
  };
  // Tildes directly behind the first mark vanish with it, while a later "~~" stays. The copy ends
  // at the brace, so the CR LF after it in the first case is dropped.
  const Case cases[] = {
      {"drive ~~ now\r\n}\r\n", "drive B: now\r\n}"},
      {"drive ~~~~x ~~\r\n}", "drive B:x ~~\r\n}"},
      {"no mark\r\n}", "no mark\r\n}"},
      {"tail ~~}", "tail B:}"},
  };
  for (const Case& c : cases) {
    // The expanded copy is a new array that the caller must free.
    std::unique_ptr<char[]> copy(expandArgument(c.block));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy.get(), c.expanded);
  }
}

TEST_F(LinePrinter, ExpandWithoutABraceInTwoThousandBytesIsACorruptScript) {
  setMessageArgument("X");
  // Here the brace is byte 2000 and is still found; with 2000 letters before it, it is byte 2001
  // and the search gives up.
  std::string longBlock(1999, 'a');
  std::unique_ptr<char[]> copy(expandArgument((longBlock + "}").c_str()));
  EXPECT_TRUE(copy);

  std::string tooLong(2000, 'a');
  tooLong += "}";
  // The error box waits for Esc before QuitRequest is thrown, so the key must be queued first.
  pushKeys({platform::keys::esc});
  EXPECT_THROW(expandArgument(tooLong.c_str()), QuitRequest);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(textIn(shots[0], 11, 24, 28), "  KFINSTAL.SCR is corrupted ") << dumpOf(shots[0]);
}

}  // namespace
