// "D" information screens and "A" settings.
#include <gtest/gtest.h>

#include <string>

#include "screen/state.h"
#include "script/script_fixture.h"

namespace {

using kftest::attrAt;
using kftest::screenRowTrimmed;
using kftest::screenText;
using kftest::uniformAttr;
using scripttest::corruptedText;
using scripttest::makeScript;
using scripttest::ScriptTest;
namespace keys = platform::keys;

// Paints information screens with "D" and checks text and colours cell by cell, then runs "A"
// blocks and checks the values they leave in the screen layer. The display tests stop at a key
// wait, since quitting would blank the screen. The settings tests run to the end, because the
// settings outlast the run. Scripts with a missing label or a malformed setting must end in the
// fault box.
class DisplayTest : public ScriptTest {};

// "D" followed by a wait, so the painted screen stays for the checks.
std::string displayScript(const std::string& texts) {
  // The labels are read in the order body, status, title, which is not the order of the rows they
  // are painted on.
  return makeScript("##\n##D &&body &&status &&title\n##O {\nCR @@x\n}\n@@x\n##Q\n", texts);
}

TEST_F(DisplayTest, PaintsTitleBodyStatusAndLogo) {
  runToWait(
      displayScript("&&body {\nFirst body line\nSecond body line\n}\n"
                    "&&status {\nPress a key\n}\n"
                    "&&title {\nThe title\nSecond title line\n}\n"));
  EXPECT_EQ(uniformAttr(0, 0, 80), 0x71) << "frame colour 4";
  EXPECT_EQ(uniformAttr(1, 1, 4), 0x70) << "interior colour 5";
  EXPECT_EQ(uniformAttr(2, 5, 8), 0x0F) << "logo box, colour 13";
  EXPECT_EQ(uniformAttr(5, 5, 8), 0x0F);
  // The logo box is eight columns wide from column 5, so column 13 is back in the interior colour.
  EXPECT_EQ(attrAt(2, 13), 0x70);
  EXPECT_EQ(screenText(3, 5, 8), " Orvex  ");

  EXPECT_EQ(screenText(3, 15, 9), "The title");
  EXPECT_EQ(uniformAttr(3, 15, 9), 0x71) << "title in colour 6";
  EXPECT_EQ(screenText(4, 15, 17), "Second title line");
  EXPECT_EQ(screenRowTrimmed(5), "") << "one empty row between title and body";
  // The title starts on row 3, and the body follows after one empty row: two title lines give 3 +
  // 2 + 1 = 6.
  EXPECT_EQ(screenText(6, 15, 15), "First body line");
  EXPECT_EQ(uniformAttr(6, 15, 15), 0x70) << "body in colour 5";
  EXPECT_EQ(screenText(7, 15, 16), "Second body line");

  // 76 columns of room from column 2: "Press a key" (11) starts at (76 - 11) / 2 + 2 = 34.
  EXPECT_EQ(screenText(24, 33, 13), " Press a key ");
  EXPECT_EQ(uniformAttr(24, 34, 11), 0x71);
  EXPECT_FALSE(video().cursorVisible());
}

TEST_F(DisplayTest, ATitleThatFillsTheScreenLeavesNoRoomForTheBody) {
  std::string title = "&&title {\n";
  for (int n = 1; n <= 25; ++n) title += "Title " + std::to_string(n) + "\n";
  runToWait(displayScript(title + "}\n&&body {\nBODY\n}\n&&status {\nS\n}\n"));
  EXPECT_EQ(screenText(3, 15, 7), "Title 1");
  // Rows 3 to 23 hold 21 title lines. The 22nd would fall on row 24, which belongs to the status
  // line, so the rest of the title and the whole body are left out.
  EXPECT_EQ(screenText(23, 15, 8), "Title 21");
  EXPECT_FALSE(kftest::findOnScreen("Title 22"));
  EXPECT_FALSE(kftest::findOnScreen("BODY"));
  EXPECT_EQ(screenText(24, 38, 3), " S ") << "(76 - 1) / 2 + 2 = 39";
}

TEST_F(DisplayTest, StatusLineIsCentredWithoutItsColourCodesAndCutAt76) {
  const std::string longStatus(80, 'L');
  runToWait(displayScript("&&body {\n}\n&&title {\n}\n&&status {\n" + longStatus + "\n}\n"));
  // The 80 characters are cut to 76, which fill the room from column 2 to 77. The blanks on both
  // sides stand in columns 1 and 78.
  EXPECT_EQ(screenText(24, 1, 78), " " + std::string(76, 'L') + " ");

  // "\x7f" "11" switches to colour 11 and takes no room: "Press" (5) starts at (76 - 5) / 2 + 2 = 37.
  runToWait(
      displayScript("&&body {\n}\n&&title {\n}\n&&status {\n\x7f"
                    "11Press\n}\n"));
  EXPECT_EQ(screenText(24, 36, 7), " Press ");
  // Colour 11 covers the word itself, from column 37 on.
  EXPECT_EQ(uniformAttr(24, 37, 5), 0x4F);
}

TEST_F(DisplayTest, MissingLabelsAreCorrupted) {
  // Each set of texts leaves out one of the three labels that "D" needs: first the body, then the
  // status, then the title.
  for (const char* texts : {"&&status {\nS\n}\n&&title {\nT\n}\n", "&&body {\nB\n}\n&&title {\nT\n}\n",
                            "&&body {\nB\n}\n&&status {\nS\n}\n"}) {
    feedKeys({keys::esc});
    EXPECT_EQ(run(displayScript(texts)), 255);
    EXPECT_TRUE(shown(corruptedText)) << texts;
  }
}

class SettingsTest : public ScriptTest {
 protected:
  // Runs the settings block, then quits; the settings stay in the screen layer's globals.
  int runSettings(const std::string& block) {
    // The block must end with a line break so that the closing brace starts a line. The "done"
    // probe is recorded only when the whole block was accepted.
    return run(makeScript("##\n##A {\n" + block + "}\n##J 15 done\n##Q\n",
                          "&&head {\nHeader line\n}\n&&feet {\nFoot 1\nFoot 2\nFoot 3\nFoot 4\n}\n"
                          "&&onefoot {\nOnly foot\n}\n%%help {\nHelp text\n}\n"));
  }
  static std::string lineOf(const char* text) {
    return text ? std::string(text, std::string_view(text).find('\r')) : "<none>";
  }
};

TEST_F(SettingsTest, SetsHelpHeaderAndFooter) {
  EXPECT_EQ(screen::footerRow, 24);
  // Lines that begin with a blank or a tab are passed over, even between two settings.
  EXPECT_EQ(runSettings("D = %%help\n  a comment line\n\tanother\nH = &&head\nT = &&feet\n"), 255);
  EXPECT_EQ(probes, std::vector<std::string>{"done"});
  EXPECT_EQ(lineOf(screen::helpText), "Help text");
  EXPECT_EQ(lineOf(screen::headerText), "Header line");
  EXPECT_EQ(lineOf(screen::footerLines[0]), "Foot 1");
  EXPECT_EQ(lineOf(screen::footerLines[2]), "Foot 3");
  // Setting the footer moves its row from 24 up to 21, which leaves rows for three lines.
  EXPECT_EQ(screen::footerRow, 21);
}

TEST_F(SettingsTest, KeysAreReadByTheirFirstLetterOnly) {
  // "Display", "Heading" and "Trailer" work as D, H and T, and a tab may stand before the "=".
  EXPECT_EQ(runSettings("Display\t= %%help\nHeading = &&head\nTrailer = &&onefoot\n"), 255);
  EXPECT_EQ(lineOf(screen::helpText), "Help text");
  EXPECT_EQ(lineOf(screen::headerText), "Header line");
  EXPECT_EQ(lineOf(screen::footerLines[0]), "Only foot");
  // A footer with one line leaves the other two entries null.
  EXPECT_EQ(screen::footerLines[1], nullptr);
  EXPECT_EQ(screen::footerLines[2], nullptr);
}

TEST_F(SettingsTest, NullClearsHeaderAndAllFooterLines) {
  EXPECT_EQ(runSettings("H = &&head\nT = &&feet\nH = &&NULL\nT = &&NULL\n"), 255);
  EXPECT_EQ(screen::headerText, nullptr);
  for (const char* line : screen::footerLines) EXPECT_EQ(line, nullptr);
  // Clearing the footer removes its lines but does not move the row back to 24.
  EXPECT_EQ(screen::footerRow, 21);
}

TEST_F(SettingsTest, MalformedSettingsAreCorrupted) {
  const char* cases[] = {
      "Header = %%help\n",  // a header needs a text label
      "D = &&head\n",       // help needs a help label
      "T = &&nothing\n",    // no such label
      "H &&head\n",         // no "="
      "X = &&head\n",       // no such key
      "\nH = &&head\n",     // an empty line is a line with the key CR
  };
  for (const char* block : cases) {
    SCOPED_TRACE(block);
    probes.clear();
    feedKeys({keys::esc});
    EXPECT_EQ(runSettings(block), 255);
    // The fault comes before the command behind the block, so "done" must not be recorded.
    EXPECT_TRUE(probes.empty());
    EXPECT_TRUE(shown(corruptedText));
  }
}

TEST_F(SettingsTest, F1BeforeAnyHelpSettingDoesNothing) {
  feedKeys({keys::f1, keys::f1, keys::enter});
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(makeScript("##\n##D &&t &&t &&t\n##O {\nCR @@x\n}\n@@x\n##Q\n", "&&t {\nSame\n}\n")), 255);
  // One screen is recorded for each of the three keys. The count is asserted first because the
  // next line reads the third screen.
  ASSERT_EQ(screenCount(), 3u);
  // The first screen is from before both F1 keys and the third from after them, so equal screens
  // mean that no help box was left behind.
  EXPECT_EQ(screenAt(0), screenAt(2));
  EXPECT_EQ(video().bellCount(), bells);
}

}  // namespace
