/*
 * Checks the message, retry, continue, notice, fatal and help boxes through their entry points.
 * Apart from the built-in script faults and the help text, a box gets its text through a "&&"
 * label defined by the test, measures it, centres itself, draws frame, shadow, title and footer,
 * and waits for a key that may close it. A closed box is gone when the call returns, so the tests
 * examine the display copies in shots, one for each key read. Keys must be queued before the call,
 * and shots is cleared wherever a loop counts them per case. Fatal boxes end in QuitRequest
 * instead of returning.
 */
#include "screen/textbox.h"

#include <gtest/gtest.h>

#include <functional>

#include "screen/keys.h"
#include "screen_fixture.h"

namespace {

using namespace screen;
namespace keys = platform::keys;
using screentest::block;
using screentest::ScreenTest;

class MessageBoxes : public ScreenTest {
 protected:
  // The row of the first shot on which `needle` appears, or -1.
  int rowOf(const platform::Video& shot, const std::string& needle) {
    for (int row = 0; row < 25; ++row)
      if (textIn(shot, row, 0, 80).find(needle) != std::string::npos) return row;
    return -1;
  }
  int columnOf(const platform::Video& shot, int row, const std::string& needle) {
    // textIn gives one byte per cell from column 0, so the position found is the column; a missing
    // needle comes out as -1.
    return static_cast<int>(textIn(shot, row, 0, 80).find(needle));
  }
};

TEST_F(MessageBoxes, GeometryOfAThreeLineBoxTwentyEightWide) {
  // Dots in 0x70 make the shadow visible as a change of attribute alone, and show afterwards
  // whether the screen came back.
  fillScreen('.', 0x70);
  pushKeys({keys::esc});
  EXPECT_THROW(failScript(ScriptFault::CannotFind), QuitRequest);
  ASSERT_EQ(shots.size(), 1u);
  const platform::Video& box = shots[0];

  // top 9, left 23, right 54, bottom 13
  EXPECT_EQ(box.charAt(9, 22), '.');
  // The boxes in these tests fit left = (80 - w) / 2 - 3, right = left + w + 3 and top = (25 -
  // (lines + 3)) / 2, in whole numbers. Here w is 28 and there are 3 lines: left 26 - 3 = 23,
  // right 54, top 19 / 2 = 9, bottom 9 + 3 + 1 = 13.
  EXPECT_EQ(uniformIn(box, 9, 23, 32), 0x4F);
  EXPECT_EQ(uniformIn(box, 13, 23, 32), 0x4F);
  for (int row = 10; row <= 12; ++row) {
    EXPECT_EQ(box.attrAt(row, 23), 0x4F);
    EXPECT_EQ(uniformIn(box, row, 24, 30), 0x70);
    EXPECT_EQ(box.attrAt(row, 54), 0x4F);
    EXPECT_EQ(box.charAt(row, 22), '.');
  }
  EXPECT_EQ(box.charAt(8, 30), '.');
  // The title is centred over the text width: column 25 plus (28 - 7) / 2 = 10 gives 35. The
  // footer is itself 28 wide and starts at 25.
  EXPECT_EQ(columnOf(box, 9, " ERROR "), 35);
  EXPECT_EQ(columnOf(box, 13, " Press ESC to leave Install "), 25);
  // Text from column 25; the byte after each CR is skipped, so the built-in text loses one blank.
  EXPECT_EQ(textIn(box, 10, 24, 30), std::string(30, ' '));
  EXPECT_EQ(textIn(box, 11, 24, 30), "   Cannot find KFINSTAL.SCR   ");
  EXPECT_EQ(textIn(box, 12, 24, 30), std::string(30, ' '));
  // Shadow: columns 55-56 of rows 10-14 and columns 25-56 of row 14, characters kept.
  for (int row = 10; row <= 14; ++row) EXPECT_EQ(uniformIn(box, row, 55, 2), 0x08) << row;
  EXPECT_EQ(uniformIn(box, 14, 25, 32), 0x08);
  EXPECT_EQ(box.attrAt(14, 24), 0x70);
  EXPECT_EQ(box.attrAt(9, 55), 0x70);
  EXPECT_EQ(box.attrAt(15, 56), 0x70);
  EXPECT_EQ(textIn(box, 14, 24, 34), std::string(34, '.'));

  EXPECT_EQ(text(11, 24, 30), std::string(30, '.'));  // the screen is back after Esc
}

TEST_F(MessageBoxes, TheFiveScriptFaults) {
  struct Case {
    ScriptFault fault;
    const char* line;
  };
  const Case cases[] = {
      {ScriptFault::CannotFind, "  Cannot find KFINSTAL.SCR "},
      {ScriptFault::CannotOpen, "  Cannot open KFINSTAL.SCR "},
      {ScriptFault::CannotRead, "  Cannot read KFINSTAL.SCR "},
      {ScriptFault::Corrupted, "  KFINSTAL.SCR is corrupted "},
      {ScriptFault::TooManyEntries, "KFINSTAL.SCR has too many entries "},
  };
  for (const Case& c : cases) {
    shots.clear();
    pushKeys({keys::enter, keys::esc});  // Enter does not close them
    EXPECT_THROW(failScript(c.fault), QuitRequest);
    // Two copies mean that the box read Enter and went on waiting; the second copy shows it still
    // open.
    ASSERT_EQ(shots.size(), 2u);
    const int row = rowOf(shots[1], c.line);
    EXPECT_EQ(row, 11) << c.line << "\n" << dumpOf(shots[1]);
    EXPECT_EQ(rowOf(shots[1], " ERROR "), 9);
    EXPECT_EQ(rowOf(shots[1], " Press ESC to leave Install "), 13);
  }
}

TEST_F(MessageBoxes, ClosingKeysResultsAndBells) {
  defineLabel("&&msg", block({"Disk is full."}));
  using Show = std::function<platform::KeyCode()>;
  struct Case {
    const char* name;
    Show show;
    std::vector<platform::KeyCode> keys;
    platform::KeyCode result;
    unsigned bells;
  };
  // A box rings once when it opens and once for each key it refuses: x, Enter and F1 before Esc
  // make 1 + 3 = 4. Ctrl-Break closes these boxes with result 0, even the continue box, which
  // refuses Esc.
  const Case cases[] = {
      {"message Esc", [] { return showMessage("&&msg"); }, {'x', keys::enter, keys::f1, keys::esc}, 27, 4},
      {"message Ctrl-Break", [] { return showMessage("&&msg"); }, {keys::ctrlBreak}, 0, 1},
      {"retry Enter", [] { return askRetry("&&msg"); }, {keys::space, keys::enter}, 13, 2},
      {"retry Esc", [] { return askRetry("&&msg"); }, {keys::esc}, 27, 1},
      {"titled Enter", [] { return askRetryTitled("&&msg", " REQUEST "); }, {keys::enter}, 13, 1},
      {"continue Esc refused",
       [] { return showContinue("&&msg", nullptr); },
       {keys::esc, keys::enter},
       13,
       2},
      {"continue Ctrl-Break",
       [] { return showContinue("&&msg", nullptr); },
       {keys::esc, keys::ctrlBreak},
       0,
       2},
  };
  for (const Case& c : cases) {
    const unsigned before = video().bellCount();
    keyboard().push(c.keys);
    EXPECT_EQ(c.show(), c.result) << c.name;
    EXPECT_EQ(video().bellCount() - before, c.bells) << c.name;
    // The closing key must be the last one taken, with nothing left in the buffer.
    EXPECT_EQ(peekKey(), 0) << c.name;
  }
}

TEST_F(MessageBoxes, TitleAndFooterOfEachEntryPoint) {
  defineLabel("&&msg", block({"Insert the next disk."}));
  struct Case {
    std::function<void()> show;
    const char* title;
    const char* footer;
  };
  const Case cases[] = {
      {[] { showMessage("&&msg"); }, " ERROR ", " Press ESC to continue "},
      {[] { askRetry("&&msg"); }, " ERROR ", " Press ESC to quit, Press ENTER to try again "},
      {[] { askRetryTitled("&&msg", " REQUEST "); }, " REQUEST ",
       " Press ESC to quit, Press ENTER to try again "},
      {[] { askRetryTitled("&&msg", nullptr); }, " ERROR ", " Press ESC to quit, Press ENTER to try again "},
      {[] { showContinue("&&msg", " USER TERMINATED OPERATION "); }, " USER TERMINATED OPERATION ",
       " Press ENTER to continue "},
  };
  for (const Case& c : cases) {
    shots.clear();
    // Ctrl-Break closes each of these boxes whatever its own keys are, so one key serves the whole
    // table.
    pushKeys({keys::ctrlBreak});
    c.show();
    ASSERT_EQ(shots.size(), 1u);
    // A one-line text stands directly under the top edge, which puts title and footer one row
    // above and one row below it.
    const int top = rowOf(shots[0], "Insert the next disk.") - 1;
    EXPECT_EQ(rowOf(shots[0], c.title), top) << c.title;
    EXPECT_EQ(rowOf(shots[0], c.footer), top + 2) << c.footer;
  }
}

TEST_F(MessageBoxes, BoxLeavesScreenPositionAndCursorAsTheyWereAndColourFour) {
  fillScreen('.', 0x70);
  defineLabel("&&msg", block({"Hello"}));
  setColour(6);
  moveTo(3, 7);
  showCursor();
  pushKeys({keys::esc});
  showMessage("&&msg");
  EXPECT_FALSE(cursorParked());
  EXPECT_EQ(video().cursorRow(), 3);
  EXPECT_EQ(video().cursorColumn(), 7);
  // The colour is not put back: 6 was set before the call and 4 is left, so a caller must choose
  // its colour again before writing.
  EXPECT_EQ(screenState.colour, 4);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(text(row, 0, 80), std::string(80, '.')) << row;
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].cursorRow(), 80);  // hidden while the box is open
}

TEST_F(MessageBoxes, WidthFollowsTheLongestOfTextTitleAndFooter) {
  defineLabel("&&short", block({"abcde"}));
  pushKeys({keys::esc});
  showMessage("&&short");
  // The footer " Press ESC to continue " (23 bytes) sets w: left 25, right 51.
  EXPECT_EQ(uniformIn(shots[0], rowOf(shots[0], "abcde") - 1, 25, 27), 0x4F);
  // Column 24 still has the attribute of the untouched screen, so the frame does not start before
  // column 25.
  EXPECT_EQ(shots[0].attrAt(rowOf(shots[0], "abcde"), 24), 0x00) << dumpOf(shots[0]);
  // Text is left-aligned two columns inside the frame, not centred: 25 + 2 = 27.
  EXPECT_EQ(columnOf(shots[0], rowOf(shots[0], "abcde"), "abcde"), 27);
}

TEST_F(MessageBoxes, LinesAreCutAtTheBoxAndAtTwentyAndAnUnendedLineIsNotShown) {
  std::string text;
  // The first line is 6 + 70 = 76 bytes, longer than a box can be; the 22 lines are two more than
  // it can hold.
  for (int i = 1; i <= 22; ++i)
    text += "line " + std::to_string(i) + (i == 1 ? std::string(70, 'w') : "") + "\r\n";
  defineLabel("&&long", text + "tail}");
  pushKeys({keys::esc});
  showMessage("&&long");
  const platform::Video& box = shots[0];
  // 20 lines: top (25 - 23) / 2 = 1, width capped at 60: left 7, right 70.
  EXPECT_EQ(textIn(box, 2, 9, 61), "line 1" + std::string(54, 'w') + " ");
  EXPECT_EQ(rowOf(box, "line 20"), 21);
  EXPECT_EQ(rowOf(box, "line 21"), -1);
  EXPECT_EQ(rowOf(box, "tail"), -1);
  EXPECT_EQ(box.attrAt(22, 70), 0x4F);

  // A line counts only with its CR, so the text between the last CR and the brace is left out.
  defineLabel("&&unended", "shown\r\nnot shown}");
  pushKeys({keys::esc});
  showMessage("&&unended");
  EXPECT_GE(rowOf(shots[1], "shown"), 0);
  EXPECT_EQ(rowOf(shots[1], "not shown"), -1);
}

TEST_F(MessageBoxes, ColourChangeCarriesOverToTheNextLine) {
  // The literals are split after \x7f so that the colour digits do not join the hex escape.
  defineLabel("&&colour", block({"ab\x7f"
                                 "11cd",
                                 "next",
                                 "\x7f"
                                 "16back"}));
  pushKeys({keys::esc});
  showMessage("&&colour");
  const platform::Video& box = shots[0];
  const int row = rowOf(box, "abcd");
  // Markup takes no column, so the text is found as "abcd" without a gap.
  const int column = columnOf(box, row, "abcd");
  EXPECT_EQ(uniformIn(box, row, column, 2), 0x70);
  EXPECT_EQ(uniformIn(box, row, column + 2, 2), 0x4F);
  EXPECT_EQ(textIn(box, row + 1, column, 4), "next");
  // "next" has no markup of its own and keeps colour 11 from the line above; colour 16 then ends
  // it on the third line.
  EXPECT_EQ(uniformIn(box, row + 1, column, 4), 0x4F);
  EXPECT_EQ(uniformIn(box, row + 2, column, 4), 0x70);
}

TEST_F(MessageBoxes, ArgumentIsInsertedAndWidensTheBox) {
  defineLabel("&&path", "Cannot create ~~ here\r\n}");
  // The box is measured with the argument in place: 14 bytes before it, 34 of its own and 5 after
  // it make 53, where the two tildes would give only 21.
  setMessageArgument("C:\\A\\VERY\\LONG\\DIRECTORY\\PATH\\NAME");
  pushKeys({keys::esc});
  showMessage("&&path");
  const platform::Video& box = shots[0];
  const int row = rowOf(box, "Cannot create C:\\A\\VERY\\LONG\\DIRECTORY\\PATH\\NAME here");
  ASSERT_GE(row, 0) << dumpOf(box);
  // 53 bytes wide: left 10, right 66.
  EXPECT_EQ(box.attrAt(row, 10), 0x4F);
  EXPECT_EQ(box.attrAt(row, 11), 0x70);
  EXPECT_EQ(box.attrAt(row, 66), 0x4F);
}

TEST_F(MessageBoxes, EmptyBlockShowsNothingAndReadsNoKey) {
  fillScreen('.', 0x70);
  // Without a CR the block has no lines, and the call returns before it draws, rings or waits. Its
  // result 0 is the same as for Ctrl-Break, so a caller cannot tell the two apart.
  defineLabel("&&empty", "no line end}");
  EXPECT_EQ(showMessage("&&empty"), 0);
  EXPECT_EQ(messageBox("}", nullptr, "", true, true), 0);
  EXPECT_EQ(video().bellCount(), 0u);
  EXPECT_TRUE(shots.empty());
  EXPECT_EQ(text(12, 0, 80), std::string(80, '.'));
}

TEST_F(MessageBoxes, UnknownLabelIsACorruptScript) {
  // The Esc is for the error box: the resolver returns null for the label, so the message itself
  // is not shown.
  pushKeys({keys::esc});
  EXPECT_THROW(showMessage("&&nowhere"), QuitRequest);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_GE(rowOf(shots[0], "KFINSTAL.SCR is corrupted"), 0);
}

TEST_F(MessageBoxes, FatalMessagesCloseOnEscOnlyAndEndTheProgram) {
  defineLabel("&&err_nomem", block({"Not enough memory."}));
  defineLabel("&&err_curdr", block({"Cannot read the current directory."}));
  struct Case {
    std::function<void()> show;
    const char* line;
  };
  // Code 9 and the label "&&err_curdr" lead to the same text, and outOfMemory uses "&&err_nomem".
  // Both labels must be defined here, or the box would report a corrupt script instead.
  const Case cases[] = {
      {[] { showFatal("&&err_curdr"); }, "Cannot read the current directory."},
      {[] { showFatalCode(9); }, "Cannot read the current directory."},
      {[] { outOfMemory(); }, "Not enough memory."},
  };
  for (const Case& c : cases) {
    shots.clear();
    pushKeys({keys::enter, keys::esc});
    EXPECT_THROW(c.show(), QuitRequest);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_GE(rowOf(shots[1], c.line), 0) << c.line;
    EXPECT_GE(rowOf(shots[1], " Press ESC to leave Install "), 0);
  }
}

TEST_F(MessageBoxes, MessageTableLabels) {
  // Codes 0 and 1 share a label, and the table ends at 31; a code outside it gives null, which
  // callers have to handle.
  EXPECT_STREQ(messageLabel(0), "&&err_abort");
  EXPECT_STREQ(messageLabel(1), "&&err_abort");
  EXPECT_STREQ(messageLabel(10), "&&err_nomem");
  EXPECT_STREQ(messageLabel(16), "&&err_fndir");
  EXPECT_STREQ(messageLabel(17), "&&mo1_msg01");
  EXPECT_STREQ(messageLabel(27), "&&no_diskspace");
  EXPECT_STREQ(messageLabel(31), "&&bldfn_msg");
  EXPECT_EQ(messageLabel(32), nullptr);
  EXPECT_EQ(messageLabel(-1), nullptr);
  pushKeys({keys::esc});
  EXPECT_THROW(showFatalCode(40), QuitRequest);  // no such entry: the script cannot be right
  EXPECT_GE(rowOf(shots[0], "KFINSTAL.SCR is corrupted"), 0);
}

TEST_F(MessageBoxes, MonochromeBoxHasASingleLineFrame) {
  useMonochrome();
  defineLabel("&&msg", block({"Mono"}));
  pushKeys({keys::esc});
  showMessage("&&msg");
  const platform::Video& box = shots[0];
  const int row = rowOf(box, "Mono");
  // w 23 (the footer): left 25, right 51, top 10, bottom 12.
  EXPECT_EQ(row, 11);
  // These are the code page 437 single-line corners and edges. The box in the colour display's
  // tests is marked by its 0x4F edge instead.
  EXPECT_EQ(box.charAt(10, 25), 0xDA);
  EXPECT_EQ(box.charAt(10, 26), 0xC4);
  EXPECT_EQ(box.charAt(10, 51), 0xBF);
  EXPECT_EQ(box.charAt(11, 25), 0xB3);
  EXPECT_EQ(box.charAt(12, 25), 0xC0);
  EXPECT_EQ(box.charAt(12, 51), 0xD9);
  // Frame and inside swap brightness here: 0x70 for the edge, 0x07 for the text area.
  EXPECT_EQ(box.attrAt(10, 25), 0x70);
  EXPECT_EQ(box.attrAt(11, 27), 0x07);
}

TEST_F(MessageBoxes, NoticeStaysOnTheScreenWithoutKeysOrBell) {
  fillScreen('.', 0x70);
  defineLabel("&&wait", block({"Copying ~~"}));
  setMessageArgument("ARIAL.OLN");
  showNotice("&&wait");
  // The notice is read from the live display because no key is read and so no copy is taken. It
  // stays after the call, with its shadow and with colour 16 left set.
  const int row = rowOf(video(), "Copying ARIAL.OLN");
  ASSERT_GE(row, 0) << dump();
  // 17 wide, one line: top 10, left 28, no title or footer on the frame.
  EXPECT_EQ(row, 11);
  // The text is 8 + 9 = 17 wide, so the frame has 17 + 4 = 21 cells.
  EXPECT_EQ(text(10, 28, 21), std::string(21, ' '));
  EXPECT_EQ(uniform(10, 28, 21), 0x4F);
  EXPECT_EQ(uniform(13, 30, 21), 0x08);
  EXPECT_EQ(screenState.colour, 16);
  EXPECT_EQ(video().bellCount(), 0u);
  EXPECT_TRUE(shots.empty());
}

TEST_F(MessageBoxes, HelpBoxClosesOnlyOnEsc) {
  const std::string help = block({"Help line one", "and two"});
  // The help box takes its text from helpText, not from a label, so it must be set before
  // showHelp.
  helpText = help.c_str();
  fillScreen('.', 0x70);
  setColour(6);
  // Unlike the message boxes, help also refuses Ctrl-Break. Enter and Ctrl-Break each ring once,
  // which accounts for both bells.
  pushKeys({keys::enter, keys::ctrlBreak, keys::esc});
  showHelp();
  EXPECT_EQ(video().bellCount(), 2u);  // none when it opens
  ASSERT_EQ(shots.size(), 3u);
  const platform::Video& box = shots[0];
  // w 25 (the footer " Press ESC to leave Help "): left 24, right 52; two lines: top 10, bottom 13.
  EXPECT_EQ(columnOf(box, 10, " Help "), 24 + (25 - 6) / 2 + 2);
  EXPECT_EQ(columnOf(box, 13, " Press ESC to leave Help "), 26);
  EXPECT_EQ(textIn(box, 11, 26, 13), "Help line one");
  EXPECT_EQ(textIn(box, 12, 26, 7), "and two");
  EXPECT_EQ(uniformIn(box, 10, 24, 29), 0x1F);
  EXPECT_EQ(uniformIn(box, 11, 25, 27), 0x1E);
  EXPECT_EQ(box.attrAt(11, 52), 0x1F);
  EXPECT_EQ(box.charAt(10, 24), ' ');
  EXPECT_EQ(uniformIn(box, 11, 53, 2), 0x08);
  EXPECT_EQ(text(11, 0, 80), std::string(80, '.'));
  // Help puts the earlier colour back, where a message box leaves 4.
  EXPECT_EQ(screenState.colour, 6);
}

TEST_F(MessageBoxes, HelpBoxFrameIsBlankEvenOnMonochrome) {
  useMonochrome();
  const std::string help = block({"x"});
  helpText = help.c_str();
  pushKeys({keys::esc});
  showHelp();
  EXPECT_EQ(rowOf(shots[0], "\xDA"), -1);
  // This proves that the box was drawn; without it the missing corner character above would also
  // pass on an empty screen.
  EXPECT_GE(rowOf(shots[0], " Help "), 0);
}

}  // namespace
