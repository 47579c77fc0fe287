// "O", "N", "r" and the edit field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/screen.h"
#include "screen/state.h"
#include "script/commands.h"
#include "script/engine.h"
#include "script/script_fixture.h"

namespace {

using kftest::screenText;
using kftest::uniformAttr;
using scripttest::corruptedText;
using scripttest::makeScript;
using scripttest::ScriptTest;
namespace keys = platform::keys;
using Probes = std::vector<std::string>;

// Feeds keys to the one-key command "O", the path entry "N" and the drive letter entry "r", and
// calls the edit field directly. runToWait stops at a key wait with the screen still painted, so
// cells and cursor can be checked; run goes on through the quit sequence, after which probes,
// answers and recorded screens are what is left to check. Bells are a running total, so tests take
// the count before the run and compare the difference.
class OneKeyTest : public ScriptTest {};

TEST_F(OneKeyTest, ALetterBranchTakesEitherCaseAndEchoesTheKeyAsTyped) {
  // The "y" answers the first block. The second block has no key left to read, which holds the
  // screen for the checks.
  feedKeys({'y'});
  // After "D" the output position is right behind the body's last line, at row 5, column 16.
  runToWait(
      makeScript("##\n##D &&b &&s &&t\n##O {\nY @@yes\n}\n@@yes\n##J 15 yes\n##O {\nCR @@x\n}\n@@x\n##Q\n",
                 "&&b {\nB\n}\n&&s {\n}\n&&t {\nT\n}\n"));
  EXPECT_EQ(probes, Probes{"yes"});
  // The "B" is the body text at column 15. The echo behind it is the small "y" that was typed, not
  // the "Y" of the branch line.
  EXPECT_EQ(screenText(5, 15, 2), "By");
  EXPECT_EQ(kftest::attrAt(5, 16), 0x70);

  probes.clear();
  feedKeys({'Y'});
  runToWait(makeScript("##\n##O {\nY @@yes\n}\n@@yes\n##J 15 yes\n##O {\nCR @@x\n}\n@@x\n##Q\n"));
  EXPECT_EQ(probes, Probes{"yes"});
}

TEST_F(OneKeyTest, OtherKeysBeepAndF1ShowsHelpWithoutChoosing) {
  // The first Esc closes the help box and is not offered to the branch block; the second one picks
  // the ESC branch.
  feedKeys({'x', keys::f1, keys::esc, keys::space, keys::esc});
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(makeScript("##\n##A {\nD = %%h\n}\n##O {\nCR @@cr\nESC @@esc\n}\n##Q\n"
                           "@@cr\n##J 15 cr\n##Q\n@@esc\n##J 15 esc\n##Q\n",
                           "%%h {\nSome help\n}\n")),
            255);
  EXPECT_EQ(probes, Probes{"esc"});
  EXPECT_TRUE(shown("Some help"));
  // "x" and the space beep; the help box opens without a bell.
  EXPECT_EQ(video().bellCount() - bells, 2u);
}

class PathEntryTest : public ScriptTest {
 protected:
  // Path entry on row 10 after the given commands; Enter and Esc lead to probes.
  static std::string pathScript(const std::string& before = "") {
    // The extra commands go in right behind the start marker, so they must be whole lines with
    // their line break. The "nobranch" probe records a run in which neither branch matched.
    return makeScript("##\n" + before +
                      "##N 10 {\nCR @@cr\nESC @@esc\n}\n##J 15 nobranch\n##Q\n@@cr\n##J 15 cr\n##Q\n"
                      "@@esc\n##J 15 esc\n##Q\n");
  }
};

TEST_F(PathEntryTest, OffersKffontsOnTheStartDriveWhenNothingIsProposed) {
  tempDrive('D');
  dosConfig().currentDirectory = "D:\\";
  // The current directory is set before this call, and the proposal then names drive D.
  applyDos();
  runToWait(pathScript());
  EXPECT_EQ(screenText(10, 6, 10), "D:\\KFFONTS");
  // The field holds 68 characters and is painted one cell wider, from column 6 to 74, so column 75
  // is the first cell outside it.
  EXPECT_EQ(uniformAttr(10, 6, 69), 0x1F) << "the field and one cell more in colour 14";
  EXPECT_EQ(kftest::attrAt(10, 75), 0x00);
  EXPECT_TRUE(video().cursorVisible());
  EXPECT_EQ(video().cursorRow(), 10);
  // The cursor stands behind the ten characters of the proposal: 6 + 10 = 16.
  EXPECT_EQ(video().cursorColumn(), 16);
}

TEST_F(PathEntryTest, EscClearsTheTextFirstAndLeavesOnTheSecond) {
  // The first Esc empties the proposed path and stays in the field; the second finds it empty and
  // leaves through the ESC branch with an empty answer.
  feedKeys({keys::esc, keys::esc});
  EXPECT_EQ(run(pathScript()), 255);
  EXPECT_EQ(probes, Probes{"esc"});
  EXPECT_STREQ(script::pathAnswer, "");
  EXPECT_EQ(screen::lastEvent, screen::EventEscape);
}

TEST_F(PathEntryTest, AcceptsAtMost68CharactersInUpperCase) {
  // The Esc removes the proposal so that all 68 places are free. Of the 70 letters typed, the last
  // two are refused with a bell each.
  feedKeys({keys::esc});
  feedText(std::string(70, 'a'));
  feedKeys({keys::enter});
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(pathScript()), 255);
  EXPECT_EQ(probes, Probes{"cr"});
  EXPECT_EQ(std::string(script::pathAnswer), std::string(68, 'A'));
  EXPECT_EQ(video().bellCount() - bells, 2u);
}

TEST_F(PathEntryTest, SpaceCannotBeTypedAndTheProposalIsOffered) {
  // The cursor starts behind the proposal, so the accepted keys extend it: the space is dropped,
  // then the backslash and "X" are added.
  feedKeys({' ', '\\', 'x', keys::enter});
  EXPECT_EQ(run(pathScript("##J 3 x\n")), 255);
  EXPECT_STREQ(script::pathAnswer, "C:\\KFFONTS\\X");
  EXPECT_EQ(probes, Probes{"cr"});
}

TEST_F(PathEntryTest, WithoutAMatchingBranchTheNextCommandRuns) {
  // Enter ends the entry although the block has only an ESC line. Unlike "O", which beeps and
  // waits again, "N" goes on with the next command.
  feedKeys({keys::enter});
  EXPECT_EQ(run(makeScript("##\n##N 3 {\nESC @@esc\n}\n##J 15 next\n##Q\n@@esc\n##Q\n")), 255);
  EXPECT_EQ(probes, Probes{"next"});
}

TEST_F(PathEntryTest, ARowOffTheScreenIsCorrupted) {
  // Rows count from 0 to 24, so 25 is the first one off the screen. The Esc is for the fault box.
  feedKeys({keys::esc});
  EXPECT_EQ(run(makeScript("##\n##N 25 {\nCR @@x\n}\n@@x\n##Q\n")), 255);
  EXPECT_TRUE(shown(corruptedText));
}

class DriveLetterTest : public ScriptTest {
 protected:
  // The commands in "after" run once Enter was accepted and replace the quit there. Without a
  // "##Q" of their own, or a wait that stops the run, control would go on into the "@@esc" part.
  static std::string driveScript(const std::string& after = "##Q\n") {
    return makeScript("##\n##r 12 &&prompt x y {\nCR @@cr\nESC @@esc\n}\n##Q\n@@cr\n##J 15 cr\n" + after +
                          "@@esc\n##J 15 esc\n##Q\n",
                      "&&prompt {\nSource drive: \n}\n");
  }
};

TEST_F(DriveLetterTest, ShowsThePromptAndTheLetterAtTheCursor) {
  runToWait(driveScript());
  EXPECT_EQ(screenText(12, 5, 15), "Source drive: A");
  EXPECT_EQ(uniformAttr(12, 5, 14), 0x70);
  // The prompt is 14 characters long with its trailing blank, so the letter stands at 5 + 14 = 19,
  // in the colour of an input field.
  EXPECT_EQ(kftest::attrAt(12, 19), 0x1F);
  EXPECT_EQ(video().cursorRow(), 12);
  EXPECT_EQ(video().cursorColumn(), 19);
}

TEST_F(DriveLetterTest, RefusesDrivesThatDoNotExist) {
  // "z" and "1" are refused with one bell each, "c" replaces the A, and Enter accepts it.
  feedKeys({'z', '1', 'c', keys::enter});
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(driveScript()), 255);
  EXPECT_EQ(script::sourceDrive, 'C');
  EXPECT_EQ(probes, Probes{"cr"});
  EXPECT_EQ(video().bellCount() - bells, 2u);
  // The second recorded screen is the one after "z". A row takes 81 characters in the recorded
  // text, so 81 * 12 + 5 is row 12, column 5.
  EXPECT_EQ(screenAt(1).substr(81 * 12 + 5, 15), "Source drive: A") << "the refused letter is not shown";
}

TEST_F(DriveLetterTest, StartsAtAEveryTime) {
  feedKeys({'c', keys::enter});
  // The first entry ends with C. The second one waits without a key and already shows and holds A
  // again.
  runToWait(driveScript("##r 12 &&prompt x y {\nESC @@esc\n}\n"));
  EXPECT_EQ(screenText(12, 5, 15), "Source drive: A");
  EXPECT_EQ(script::sourceDrive, 'A');
}

TEST_F(DriveLetterTest, AMissingPromptIsCorrupted) {
  feedKeys({keys::esc});
  EXPECT_EQ(run(makeScript("##\n##r 12 &&none x y {\nCR @@x\n}\n@@x\n##Q\n")), 255);
  EXPECT_TRUE(shown(corruptedText));
}

class EditFieldTest : public ScriptTest {
 protected:
  // These tests call the field without running a script, so the screen has to be set up here.
  EditFieldTest() { screen::initScreen(); }
};

TEST_F(EditFieldTest, KeysEditTheText) {
  namespace k = keys;
  const struct {
    const char* name;
    const char* text;
    // May lie beyond the end of the text; the field then starts at the end, as 10 becomes 3 for
    // "ABC".
    int cursor;
    std::vector<platform::KeyCode> keys;
    const char* expected;
    // The field returns 4 when Enter ends it and 2 when Esc is pressed on an empty text.
    int result;
    unsigned bells;
  } cases[] = {
      {"insert before the cursor", "ABC", 3, {k::left, k::left, 'x', k::enter}, "AxBC", 4, 0},
      {"home", "ABC", 3, {k::home, 'x', k::enter}, "xABC", 4, 0},
      {"end", "ABC", 0, {k::end, 'x', k::enter}, "ABCx", 4, 0},
      {"cursor starts at most at the end", "ABC", 10, {'x', k::enter}, "ABCx", 4, 0},
      {"overwrite", "ABC", 0, {k::ins, 'x', 'y', k::enter}, "xyC", 4, 0},
      {"overwrite extends", "ABC", 3, {k::ins, 'x', k::enter}, "ABCx", 4, 0},
      {"insert again", "ABC", 0, {k::ins, k::ins, 'x', k::enter}, "xABC", 4, 0},
      {"del", "ABC", 0, {k::del, k::enter}, "BC", 4, 0},
      {"del at the end", "ABC", 3, {k::del, k::enter}, "ABC", 4, 1},
      {"backspace", "ABC", 3, {k::backspace, k::enter}, "AB", 4, 0},
      {"backspace at the start", "ABC", 0, {k::backspace, k::enter}, "ABC", 4, 1},
      {"left at the start", "ABC", 0, {k::left, 'x', k::enter}, "xABC", 4, 1},
      {"right at the end", "ABC", 3, {k::right, 'x', k::enter}, "ABCx", 4, 1},
      {"right", "ABC", 0, {k::right, 'x', k::enter}, "AxBC", 4, 0},
      {"esc clears", "ABC", 3, {k::esc, 'q', k::enter}, "q", 4, 0},
      {"esc on empty leaves", "ABC", 3, {k::esc, k::esc}, "", 2, 0},
      {"enter on empty accepts", "", 0, {k::enter}, "", 4, 0},
      {"full in insert mode", "ABCDE", 5, {'x', k::enter}, "ABCDE", 4, 1},
      {"full in overwrite mode", "ABCDE", 5, {k::ins, 'x', k::enter}, "ABCDE", 4, 1},
      {"overwrite inside a full text", "ABCDE", 0, {k::ins, 'x', k::enter}, "xBCDE", 4, 0},
      {"space, tab, DEL, high characters, Ctrl-Break",
       "",
       0,
       {' ', k::tab, 0x7F, 0xE1, k::ctrlBreak, k::f2, k::enter},
       "",
       4,
       6},
      {"refused characters", "", 0, {'\\', ':', 'x', k::enter}, "x", 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char text[16];
    // The field edits the buffer in place, so each case starts from a fresh copy. Its 16 bytes
    // hold the five characters of the field and the terminator with room to spare.
    std::strcpy(text, c.text);
    for (platform::KeyCode key : c.keys) feedKeys({key});
    const unsigned bells = video().bellCount();
    // Row 3, column 10, five characters wide. The last argument lists characters to refuse in
    // addition to those the field never takes, such as the space.
    EXPECT_EQ(script::editField(3, 10, 5, c.cursor, text, "\\:"), c.result);
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(video().bellCount() - bells, c.bells);
  }
}

TEST_F(EditFieldTest, AFieldThatWouldPassTheRightEdgeIsCut) {
  char text[32] = "";
  feedText("abcdefghijkl");
  feedKeys({keys::enter});
  // From column 70 there are 80 - 70 = 10 cells left, so the width of 20 becomes 10 and the last
  // two of the twelve letters are refused.
  EXPECT_EQ(script::editField(3, 70, 20, 0, text, nullptr), 4);
  EXPECT_STREQ(text, "abcdefghij");
  EXPECT_EQ(screenText(3, 70, 10), "abcdefghij");
}

TEST_F(EditFieldTest, ArgumentMarksInTheTextNeverLetTheCursorPassItsEnd) {
  // "~~" prints the message argument, which is longer than the text itself.
  screen::setMessageArgument("LONGER ARGUMENT");
  char text[16] = "~~";
  // End must go behind the second "~" of the text, not behind the longer argument on the screen.
  // Del finds nothing there, and Backspace removes one "~".
  feedKeys({keys::end, keys::del, keys::backspace, keys::enter});
  EXPECT_EQ(script::editField(3, 10, 10, 0, text, nullptr), 4);
  EXPECT_STREQ(text, "~");
  screen::setMessageArgument(nullptr);
}

}  // namespace
