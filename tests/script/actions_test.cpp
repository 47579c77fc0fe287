// The small built-in actions and how a script asks for its two working directories.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/state.h"
#include "script/engine.h"
#include "script/script_fixture.h"

namespace {

using scripttest::makeScript;
using scripttest::ScriptTest;
namespace keys = platform::keys;

// Short scripts run through the engine, and the tests then read what the built-in actions left in
// its global paths, the message argument, the probes, the bell count and the screen. Keys are
// queued before a run, because its waits take them in order. startOn has to come before the run
// too, since the proposals follow the current drive.
class SmallActionsTest : public ScriptTest {
 protected:
  void startOn(char drive) {
    tempDrive(drive);
    dosConfig().currentDirectory = std::string(1, drive) + ":\\";
    applyDos();
  }
};

TEST_F(SmallActionsTest, ProposalsUseTheStartDriveButNeverADisketteDrive) {
  const struct {
    char drive;
    const char* typefaces;
    const char* host;
  } cases[] = {
      {'A', "C:\\KFFONTS", "C:\\HV"},
      {'B', "C:\\KFFONTS", "C:\\HV"},
      {'C', "C:\\KFFONTS", "C:\\HV"},
      {'D', "D:\\KFFONTS", "D:\\HV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    startOn(c.drive);
    // Actions 3 and 4 both write proposedPath, so each gets a run of its own and is checked before
    // the other overwrites it.
    EXPECT_EQ(run(makeScript("##\n##J 3 x\n##J 15 x\n##Q\n")), 255);
    EXPECT_STREQ(script::proposedPath, c.typefaces);
    EXPECT_EQ(run(makeScript("##\n##J 4 x\n##Q\n")), 255);
    EXPECT_STREQ(script::proposedPath, c.host);
  }
}

TEST_F(SmallActionsTest, TheEnteredPathBecomesTheTypefaceAndHostDirectories) {
  // Enter accepts the first proposal. The Esc belongs to the second entry, where it clears the
  // offered path before the new one is typed.
  feedKeys({keys::enter, keys::esc});
  feedText("e:\\host");
  feedKeys({keys::enter});
  EXPECT_EQ(run(makeScript("##\n##J 3 x\n##N 5 {\n}\n##J 5 x\n##J 4 x\n##N 5 {\n}\n##J 6 x\n##Q\n")), 255);
  EXPECT_STREQ(script::typefaceDirectory, "C:\\KFFONTS");
  EXPECT_STREQ(script::hostDirectory, "E:\\HOST");
}

TEST_F(SmallActionsTest, LeavingThePathEntryWithEscTakesAnEmptyDirectory) {
  // The first Esc clears the offered path and the second leaves the entry.
  feedKeys({keys::esc, keys::esc});
  EXPECT_EQ(run(makeScript("##\n##J 3 x\n##N 5 {\n}\n##J 5 x\n##Q\n")), 255);
  EXPECT_STREQ(script::typefaceDirectory, "");
}

TEST_F(SmallActionsTest, ProposingTheTypefaceDirectoryOffersItAgain) {
  startOn('D');
  // Before action 5 the proposal is empty and the path entry falls back to its own default.
  feedKeys({keys::enter, keys::esc});
  feedText("x:\\fonts");
  feedKeys({keys::enter, keys::enter});
  // The entry on row 9 gets no key, so the run stops there with all three entries still on the
  // screen.
  runToWait(makeScript(
      "##\n##J 12 x\n##N 5 {\n}\n##J 15 first\n##N 6 {\n}\n##J 5 x\n##J 12 x\n##N 7 {\n}\n##J 15 second\n"
      "##N 9 {\n}\n##Q\n"));
  EXPECT_EQ(probes, (std::vector<std::string>{"first", "second"}));
  EXPECT_STREQ(script::typefaceDirectory, "X:\\FONTS");
  EXPECT_EQ(kftest::screenText(5, 6, 10), "D:\\KFFONTS") << "the first entry offered the default";
  EXPECT_EQ(kftest::screenText(7, 6, 8), "X:\\FONTS");
  EXPECT_EQ(kftest::screenText(9, 6, 9), "X:\\FONTS ") << "the proposal stays until an action changes it";
}

TEST_F(SmallActionsTest, BeepClearAndTheEmptyActions) {
  // Action 14 stands in for an action that leaves a message argument behind.
  script::registerAction(14, [] { screen::setMessageArgument("12345"); });
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(makeScript("##\n##J 14 x\n##Q\n")), 255);
  EXPECT_STREQ(screen::messageArgument(), "12345");
  // @@gone leads to ##Q past the action 15 probe, so a failure of action 13 or 14 would show as a
  // missing "end".
  EXPECT_EQ(
      run(makeScript("##\n##J 0 x\n##J 13 @@gone\n##J 14 @@gone\n##J 9 x\n##J 15 end\n##Q\n@@gone\n##Q\n")),
      255);
  EXPECT_EQ(video().bellCount() - bells, 1u);
  EXPECT_EQ(screen::messageArgument(), nullptr);
  EXPECT_EQ(probes, std::vector<std::string>{"end"});
}

TEST(AppendBackslash, AddsOneOnlyWhenMissing) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"", ""}, {"C:", "C:\\"}, {"C:\\", "C:\\"}, {"C:\\HV", "C:\\HV\\"}};
  for (const auto& c : cases) {
    // The backslash is added in place: the longest result, "C:\HV\", takes seven bytes with its
    // terminator.
    char buffer[16];
    std::strcpy(buffer, c.before);
    script::appendBackslash(buffer);
    EXPECT_STREQ(buffer, c.after) << c.before;
  }
}

}  // namespace
