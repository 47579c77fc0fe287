// The sample script in examples/: it holds every text the program asks for, and a user can walk its
// menus to the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"
#include "script/script_fixture.h"
#include "script/scripttext.h"

namespace {

using scripttest::corruptedText;
using scripttest::ScriptTest;
namespace keys = platform::keys;

const std::filesystem::path samplePath =
    std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "KFINSTAL.SCR";

class SampleScriptTest : public ScriptTest {
 protected:
  SampleScriptTest() {
    kftest::writeHostFile(tempDrive('C') / "KFINSTAL.SCR", kftest::readHostFile(samplePath));
  }
};

TEST_F(SampleScriptTest, HoldsEveryTextTheProgramAsksFor) {
  const std::string bytes = kftest::readHostFile(samplePath);
  script::setScriptBytes(std::vector<char>(bytes.begin(), bytes.end()));
  script::indexLabels();
  script::loadUiStrings();
  for (int entry = 0; entry < screen::messageTableSize; ++entry)
    EXPECT_NE(script::resolveScriptText(screen::messageLabel(entry)), nullptr) << screen::messageLabel(entry);
  EXPECT_NE(script::resolveScriptText("&&tf_convert"), nullptr);
  for (int number = 1; number <= screen::uiStringCount; ++number)
    EXPECT_GE(script::positionOf(screen::uiString(number)), script::scriptStore.textStart) << number;
}

TEST_F(SampleScriptTest, WalksTheMenusToTheEnd) {
  tempDrive('A');
  feedKeys({keys::f1, keys::esc, keys::enter});      // help on the start screen, then the menu
  feedKeys({keys::enter, 'a', keys::enter});         // install: drive A, then the typeface directory
  feedKeys({keys::esc, keys::esc});                  // clear the path, back to the menu
  feedKeys({keys::down, keys::enter, keys::enter});  // build: take the proposed typeface directory
  feedKeys({keys::esc, keys::esc});                  // leave the program's directory, back to the menu
  feedKeys({keys::end, keys::enter, 'n'});           // leave? no
  feedKeys({keys::esc, 'y'});                        // Esc in the menu asks again; yes
  EXPECT_EQ(runFromDisk(), 255);
  EXPECT_FALSE(shown(corruptedText));
  EXPECT_TRUE(shown("Typeface Installer"));
  EXPECT_TRUE(shown("This installer works in three steps"));
  EXPECT_TRUE(shown("What would you like to do?"));
  EXPECT_TRUE(shown("Copies the typefaces you choose"));
  EXPECT_TRUE(shown("Source drive: A"));
  EXPECT_TRUE(shown("C:\\KFFONTS"));
  EXPECT_TRUE(shown("C:\\HV"));
  EXPECT_TRUE(shown("Do you want to leave the installer now?"));
  EXPECT_STREQ(script::typefaceDirectory, "C:\\KFFONTS");
  EXPECT_EQ(kftest::uniformAttr(0, 0, 80), 0x07) << "the quit sequence ran";
}

}  // namespace
