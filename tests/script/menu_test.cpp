// The menu command "S".
#include <gtest/gtest.h>

#include <string>

#include "screen/state.h"
#include "script/script_fixture.h"

namespace {

using kftest::findOnScreen;
using kftest::screenText;
using scripttest::corruptedText;
using scripttest::makeScript;
using scripttest::ScriptTest;
namespace keys = platform::keys;
using Probes = std::vector<std::string>;

// Builds small menus from labelled texts and walks them with keys. An entry line names a "$$" text
// for the list, a "^^" text that describes the entry while it is selected, and the "@@" label
// where Enter continues. Esc goes through the branch block that follows the entries instead.
// Probes at the targets and behind the menu tell which way a run took.
const char* const menuTexts =
    "&&caption {\nChoose one\n}\n"
    "$$one {\nFirst entry\n}\n$$two {\nSecond entry\n}\n$$three {\nThird entry\n}\n"
    "^^one {\nAbout the first\n}\n^^two {\nAbout the second\n}\n^^three {\nAbout the third\n}\n";

// The menu with `entries` as its entry lines, an Esc branch, and probes at every target.
std::string menuScript(const std::string& head, const std::string& entries,
                       const std::string& branches = "ESC @@esc\n") {
  // The head is put directly behind the "S" and must bring its own blank. Entries and branches
  // must end with a line break so that the closing braces start a line. The "after" probe records
  // a menu that was left without a matching branch.
  return makeScript("##\n##S" + head + " {\n" + entries + "}\n{\n" + branches +
                        "}\n##J 15 after\n##Q\n"
                        "@@one\n##J 15 one\n##Q\n@@two\n##J 15 two\n##Q\n@@three\n##J 15 three\n##Q\n"
                        "@@esc\n##J 15 esc\n##Q\n",
                    menuTexts);
}

const std::string threeEntries = "a $$one ^^one @@one\nb $$two ^^two @@two\nc $$three ^^three @@three\n";

class MenuTest : public ScriptTest {};

TEST_F(MenuTest, ShowsTheEntriesAndTheCaptionAndGoesToTheChosenLabel) {
  // One Down moves from the first entry to the second, whose description is then on the screen.
  // The run stops there because no key is left.
  feedKeys({keys::down});
  runToWait(menuScript(" &&caption", threeEntries));
  EXPECT_EQ(screenText(4, 2, 10), "Choose one");
  EXPECT_EQ(kftest::uniformAttr(4, 2, 10), 0x70);
  EXPECT_EQ(screenText(6, 2, 13), "  First entry");
  EXPECT_EQ(screenText(7, 2, 14), "  Second entry");
  EXPECT_EQ(screenText(8, 2, 13), "  Third entry");
  EXPECT_TRUE(findOnScreen("About the second"));

  probes.clear();
  feedKeys({keys::down, keys::enter});
  EXPECT_EQ(run(menuScript(" &&caption", threeEntries)), 255);
  EXPECT_EQ(probes, Probes{"two"});
}

TEST_F(MenuTest, WithoutACaptionRowFourStaysEmpty) {
  runToWait(menuScript("", threeEntries));
  EXPECT_FALSE(findOnScreen("Choose one"));
  EXPECT_EQ(screenText(6, 2, 13), "  First entry");
}

TEST_F(MenuTest, IndentedEntryLinesNeedOnlyTheThreeLabels) {
  // The lines start with blanks or a tab instead of a word. End selects the last entry, so the
  // probe also shows that the tabbed line was read.
  feedKeys({keys::end, keys::enter});
  EXPECT_EQ(run(menuScript("", "  $$one ^^one @@one\n\t$$three ^^three @@three\n")), 255);
  EXPECT_EQ(probes, Probes{"three"});
}

TEST_F(MenuTest, ABraceAtTheEndOfTheLastEntryLineDropsThatEntry) {
  // The brace directly behind "@@two" closes the entry list, and the line it stands on does not
  // count as an entry.
  const std::string entries = "a $$one ^^one @@one\nb $$two ^^two @@two}\n";
  const std::string script = makeScript(
      "##\n##S {\n" + entries + "{\nESC @@esc\n}\n##Q\n@@one\n##J 15 one\n##Q\n@@esc\n##J 15 esc\n##Q\n",
      menuTexts);
  runToWait(script);
  EXPECT_TRUE(findOnScreen("First entry"));
  EXPECT_FALSE(findOnScreen("Second entry"));
  // The second run shows that the branch block is still found behind the list that was closed this
  // way.
  feedKeys({keys::esc});
  EXPECT_EQ(run(script), 255);
  EXPECT_EQ(probes, Probes{"esc"});
}

TEST_F(MenuTest, EscGoesThroughTheBranchBlock) {
  // Esc ignores the selected entry: after Down the probe is "esc", not "two".
  feedKeys({keys::down, keys::esc});
  EXPECT_EQ(run(menuScript("", threeEntries)), 255);
  EXPECT_EQ(probes, Probes{"esc"});
  EXPECT_EQ(screen::lastEvent, screen::EventEscape);

  // Without an Esc branch the command after the branch block runs; "CR" never matches here.
  probes.clear();
  feedKeys({keys::esc});
  EXPECT_EQ(run(menuScript("", threeEntries, "CR @@one\n")), 255);
  EXPECT_EQ(probes, Probes{"after"});
}

TEST_F(MenuTest, AMisspelledTargetFailsOnlyWhenChosen) {
  const std::string entries = "a $$one ^^one @@one\nb $$two ^^two @@tow\n";
  // The second entry's target does not exist, yet the menu opens and the first entry works.
  feedKeys({keys::enter});
  EXPECT_EQ(run(menuScript("", entries)), 255);
  EXPECT_EQ(probes, Probes{"one"});
  EXPECT_FALSE(shown(corruptedText));

  probes.clear();
  // Down and Enter choose the entry with the bad target; the Esc is for the fault box.
  feedKeys({keys::down, keys::enter, keys::esc});
  EXPECT_EQ(run(menuScript("", entries)), 255);
  EXPECT_TRUE(probes.empty());
  EXPECT_TRUE(shown(corruptedText));
}

TEST_F(MenuTest, MissingCaptionTextOrDetailLabelsAreCorrupted) {
  // The last case uses labels that exist but stand in the wrong order: the "$$" text must come
  // before the "^^" text.
  const struct {
    const char* head;
    const char* entries;
  } cases[] = {
      {" &&nocaption", "a $$one ^^one @@one\n"},
      {"", "a $$none ^^one @@one\n"},
      {"", "a $$one ^^none @@one\n"},
      {"", "a ^^one $$one @@one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    feedKeys({keys::esc});
    EXPECT_EQ(run(menuScript(c.head, c.entries)), 255);
    EXPECT_TRUE(shown(corruptedText));
  }
}

TEST_F(MenuTest, AnEmptyMenuCanOnlyBeLeft) {
  // Enter has nothing to choose, so it beeps and the menu stays; Esc then leaves through the
  // branch block.
  feedKeys({keys::enter, keys::esc});
  const unsigned bells = video().bellCount();
  EXPECT_EQ(run(menuScript("", "")), 255);
  EXPECT_EQ(probes, Probes{"esc"});
  EXPECT_GE(video().bellCount() - bells, 1u);
}

}  // namespace
