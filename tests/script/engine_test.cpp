// The command loop: start-up, "G", "J", "Q", branch blocks and the command key reader.
#include "script/engine.h"

#include <gtest/gtest.h>

#include "screen/screen.h"
#include "screen/state.h"
#include "script/script_fixture.h"

namespace {

using scripttest::corruptedText;
using scripttest::makeScript;
using scripttest::ScriptTest;
namespace keys = platform::keys;
using Probes = std::vector<std::string>;

// Runs short scripts through the command loop and judges them by the words that action 15 records,
// the screens that were shown and the bell count. Quitting and a script fault both return 255, so
// the return value alone does not tell them apart; tests that care look for the corrupted text or
// for a probe word. Keys are queued before the run starts, and scripts that are meant to fail get
// an Esc queued for the fault box.
class CommandLoopTest : public ScriptTest {};

TEST_F(CommandLoopTest, QuitLeavesABlankPlainScreenWithTheCursorHome) {
  EXPECT_EQ(run(makeScript("##\n##Q\n")), 255);
  EXPECT_EQ(kftest::uniformAttr(0, 0, 80), 0x07);
  EXPECT_EQ(kftest::uniformAttr(24, 0, 80), 0x07);
  EXPECT_EQ(kftest::screenRowTrimmed(12), "");
  EXPECT_TRUE(video().cursorVisible());
  EXPECT_EQ(video().cursorRow(), 0);
  EXPECT_EQ(video().cursorColumn(), 0);
}

// The command before the end still runs, so its probe word is recorded and the fault box follows
// it.
TEST_F(CommandLoopTest, RunningPastTheLastCommandIsCorrupted) {
  feedKeys({keys::esc});
  EXPECT_EQ(run(makeScript("##\n##J 15 last\n")), 255);
  EXPECT_EQ(probes, Probes{"last"});
  EXPECT_TRUE(shown(corruptedText));
}

TEST_F(CommandLoopTest, TheStartMarkersLetterIsNeverExecuted) {
  // The first "##" is the start marker, and the "J 15 start" behind it counts as a title.
  // Execution begins at the second marker.
  EXPECT_EQ(run(makeScript("##J 15 start\n##J 15 second\n##Q\n")), 255);
  EXPECT_EQ(probes, Probes{"second"});
  EXPECT_EQ(run(makeScript("##Z title\n##Q\n")), 255);
  EXPECT_FALSE(shown(corruptedText));
}

TEST_F(CommandLoopTest, GoToFollowsJumpLabels) {
  EXPECT_EQ(run(makeScript("##\n##G @@there\n##J 15 skipped\n@@there\n##J 15 there\n##Q\n")), 255);
  EXPECT_EQ(probes, Probes{"there"});
}

TEST_F(CommandLoopTest, GoToAMissingOrTextLabelIsCorrupted) {
  // Three ways to have no target: no such label, a label that exists but is a "&&" text label, and
  // a command section that ends before the label.
  for (const char* commands : {"##\n##G @@nowhere\n##Q\n", "##\n##G &&text\n##Q\n", "##\n##G\n"}) {
    SCOPED_TRACE(commands);
    feedKeys({keys::esc});
    EXPECT_EQ(run(makeScript(commands, "&&text {\nx\n}\n")), 255);
    EXPECT_TRUE(shown(corruptedText));
  }
}

TEST_F(CommandLoopTest, ActionsContinueAtTheAlternateLabelOnlyWhenTheyAskForIt) {
  // Action 14 plays a failing action: it continues at the alternate label.
  script::registerAction(14, script::continueAtAlternate);
  // Action 13 goes on with the next command although it has a label. Action 14 does the same after
  // "nolabel", which is no jump label, and jumps only when given "@@failed", so "notreached" must
  // stay out of the probes.
  const std::string script = makeScript(
      "##\n##J 13 @@failed\n##J 15 after13\n"
      "##J 14 nolabel\n##J 15 after14\n"
      "##J 14 @@failed\n##J 15 notreached\n"
      "@@failed\n##J 15 failed\n##Q\n");
  EXPECT_EQ(run(script), 255);
  EXPECT_EQ(probes, (Probes{"after13", "after14", "failed"}));
}

TEST_F(CommandLoopTest, TheAlternateTokenMayStandOnTheNextLine) {
  // The line break after the number is skipped like a blank, so "nextline" is the token of the
  // first command. The next command may then begin in the middle of that line.
  EXPECT_EQ(run(makeScript("##\n##J 15\nnextline ##J 15 second\n##Q\n")), 255);
  EXPECT_EQ(probes, (Probes{"nextline", "second"}));
}

TEST_F(CommandLoopTest, ActionNumbersBeyondTheTableAreCorrupted) {
  // Action 15 is the probe and 16 is already refused, so 16 tests the edge of the table and the
  // others lie far beyond it.
  for (const char* number : {"16", "255", "65535"}) {
    SCOPED_TRACE(number);
    feedKeys({keys::esc});
    EXPECT_EQ(run(makeScript(std::string("##\n##J ") + number + " x\n##Q\n")), 255);
    EXPECT_TRUE(shown(corruptedText));
  }
}

TEST_F(CommandLoopTest, AnEmptyActionSlotDoesNothing) {
  // The slots are emptied first. Every one of these commands names "@@x", so a slot that took the
  // alternate way would record "alternate" instead of "done".
  for (int number : {1, 2, 7, 8, 10, 11}) script::registerAction(number, nullptr);
  EXPECT_EQ(run(makeScript("##\n##J 1 @@x\n##J 2 @@x\n##J 7 @@x\n##J 8 @@x\n##J 10 @@x\n##J 11 @@x\n"
                           "##J 15 done\n##Q\n@@x\n##J 15 alternate\n##Q\n")),
            255);
  EXPECT_EQ(probes, Probes{"done"});
}

// A one-key command whose branches lead to probes: the key picks the probe word.
const std::string branchScript = makeScript(
    "##\n##O {\n"
    "ESC @@esc\n"
    "CR @@cr\n"
    "SP @@sp\n"
    "esc @@lower\n"
    "Y @@yes\n"
    " }\n"
    "N @@no\n"
    "}\n"
    "##J 15 nomatch\n##Q\n"
    "@@esc\n##J 15 esc\n##Q\n@@cr\n##J 15 cr\n##Q\n@@sp\n##J 15 sp\n##Q\n@@lower\n##J 15 lower\n##Q\n"
    "@@yes\n##J 15 yes\n##Q\n@@no\n##J 15 no\n##Q\n");

TEST_F(CommandLoopTest, BranchBlocksMatchKeysByName) {
  const struct {
    platform::KeyCode key;
    const char* probe;
  } cases[] = {
      {keys::esc, "esc"},
      {keys::enter, "cr"},
      {keys::space, "sp"},
      {'y', "yes"},
      {'Y', "yes"},
      // An indented "}" does not close the block.
      {'n', "no"},
  };
  // Each key gets its own run, and the probes are cleared first so that the comparison covers that
  // run alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    probes.clear();
    feedKeys({c.key});
    EXPECT_EQ(run(branchScript), 255);
    EXPECT_EQ(probes, Probes{c.probe});
  }
}

TEST_F(CommandLoopTest, KeysWithoutABranchBeepAndWaitAgain) {
  // "e" spells nothing: branch names of special keys are upper case and never match a letter.
  const unsigned bellsBefore = video().bellCount();
  feedKeys({'e', keys::backspace, keys::f2, keys::ctrlBreak, 0x00E1, keys::enter});
  EXPECT_EQ(run(branchScript), 255);
  EXPECT_EQ(probes, Probes{"cr"});
  // Five of the six keys have no branch and ring once each; Enter is the sixth and ends the wait.
  EXPECT_EQ(video().bellCount() - bellsBefore, 5u);
}

TEST_F(CommandLoopTest, TypeAheadIsDiscardedBeforeACommandKey) {
  // The group types "y" and Enter at once: the first command takes "y", the second discards the Enter
  // typed ahead and waits for the Esc.
  feedGroup({'y', keys::enter});
  feedKeys({keys::esc});
  EXPECT_EQ(run(makeScript("##\n##O {\nY @@y\n}\n##Q\n@@y\n##J 15 y\n##O {\nCR @@cr\nESC @@esc\n}\n##Q\n"
                           "@@cr\n##J 15 cr\n##Q\n@@esc\n##J 15 esc\n##Q\n")),
            255);
  // Were the early Enter kept, the second block would take its CR branch and the list would read
  // "y", "cr".
  EXPECT_EQ(probes, (Probes{"y", "esc"}));
}

TEST_F(CommandLoopTest, F1ShowsTheHelpAndChoosesNoBranch) {
  // F1 opens the help, Esc closes it and Enter picks the branch. The block has no ESC line, so the
  // Esc is used up by the help box.
  feedKeys({keys::f1, keys::esc, keys::enter});
  EXPECT_EQ(run(makeScript("##\n##A {\nD = %%help\n}\n##O {\nCR @@cr\n}\n##Q\n@@cr\n##J 15 cr\n##Q\n",
                           "%%help {\nHelp for this screen\n}\n")),
            255);
  EXPECT_TRUE(shown("Help for this screen"));
  EXPECT_EQ(probes, Probes{"cr"});
}

TEST_F(CommandLoopTest, ABranchToAMissingLabelIsCorrupted) {
  feedKeys({keys::enter, keys::esc});
  EXPECT_EQ(run(makeScript("##\n##O {\nCR @@missing\n}\n##Q\n")), 255);
  EXPECT_TRUE(shown(corruptedText));
}

struct CommandBudgetSpent {};
// The observer is a lambda without captures, so it counts in variables outside the test, which the
// test resets before it starts.
int commandsSeen = 0;
std::string lettersSeen;

TEST_F(CommandLoopTest, TheObserverSeesEveryCommandAndCanStopALoop) {
  // A script may loop without ever waiting for a key; a harness stops it through the observer.
  commandsSeen = 0;
  lettersSeen.clear();
  script::setCommandObserver([](script::ScriptPos letter) {
    lettersSeen += script::scriptChar(letter);
    if (++commandsSeen == 100) throw CommandBudgetSpent{};
  });
  EXPECT_THROW(run(makeScript("##\n##J 13 x\n@@loop\n##J 13 x\n##G @@loop\n")), CommandBudgetSpent);
  // The first J stands before the loop; after it, J and G alternate until the hundredth command
  // throws out of run.
  EXPECT_EQ(lettersSeen.substr(0, 5), "JJGJG");
  // The exception leaves the observer registered, so it is taken out here and the counting ends
  // with this test.
  script::setCommandObserver(nullptr);
}

}  // namespace
