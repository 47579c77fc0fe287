// The trace: a line for each command as it runs, where key-driven commands went, each action's outcome,
// the DOS calls in between, and the end of the run with the command it ended in.
#include "script/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen/textbox.h"
#include "script/engine.h"
#include "script/script_fixture.h"

namespace {

using scripttest::makeScript;
namespace keys = platform::keys;
using Lines = std::vector<std::string>;

class TraceTest : public scripttest::ScriptTest {
 protected:
  TraceTest() {
    script::startTrace([this](std::string_view line) { lines.emplace_back(line); });
    dos().setTraceHook([this](const std::string& line) { lines.push_back("dos: " + line); });
  }
  ~TraceTest() override { script::stopTrace(); }

  // Runs the script and ends the trace as `main` does.
  void runTraced(const std::string& script) { script::finishTrace(run(script)); }

  // The trace without the DOS calls.
  Lines scriptLines() const {
    Lines out;
    for (const std::string& line : lines)
      if (line.rfind("dos: ", 0) != 0) out.push_back(line);
    return out;
  }
  // The same, a line each.
  std::string scriptTrace() const {
    std::string out;
    for (const std::string& line : scriptLines()) out += line + "\n";
    return out;
  }

  Lines lines;
};

TEST_F(TraceTest, CommandsActionsAndBranchesInTheOrderTheyRun) {
  // Action 14 plays a failing action, action 3 one that succeeds.
  script::registerAction(14, script::continueAtAlternate);
  feedKeys({'y', keys::esc, keys::esc});
  runTraced(
      makeScript("##\n"
                 "##G @@start\n"
                 "@@failed\n"
                 "##O {\nY @@yes\n}\n"
                 "@@start\n"
                 "##J 3 @@failed\n"
                 "##J 14 @@failed\n"
                 "@@yes\n"
                 "##N 17 {\nCR @@start\n}\n"
                 "##Q\n"));
  EXPECT_EQ(scriptTrace(),
            "command line 2 (pos 6): ##G @@start -> @@start (line 7)\n"
            "command line 8 (pos 57): ##J 3 @@failed\n"
            "action 3 succeeded: went on after the command\n"
            "command line 9 (pos 73): ##J 14 @@failed\n"
            "action 14 failed: went on at @@failed (line 3)\n"
            "command line 4 (pos 29): ##O {\n"
            "O went to @@yes (line 10)\n"
            "command line 11 (pos 97): ##N 17 {\n"
            "N went on after the command\n"
            "command line 14 (pos 122): ##Q\n"
            "end exit 255 after \"##Q\" at line 14\n");
}

TEST_F(TraceTest, AMenuChoiceAndActionsWithoutAlternateLabel) {
  feedKeys({keys::down, keys::enter});
  runTraced(
      makeScript("##\n"
                 "##S {\n"
                 "a $$one ^^one @@one\n"
                 "b $$two ^^two @@two\n"
                 "}\n"
                 "@@one\n##Q\n"
                 "@@two\n##J 0 -\n##J 11 -\n##Q\n",
                 "$$one {\nOne\n}\n$$two {\nTwo\n}\n^^one {\n}\n^^two {\n}\n"));
  // Action 11 can fail, but with a placeholder word a failure goes on after the command as well.
  EXPECT_EQ(scriptTrace(),
            "command line 2 (pos 6): ##S {\n"
            "S went to @@two (line 8)\n"
            "command line 9 (pos 77): ##J 0 -\n"
            "action 0 succeeded: went on after the command\n"
            "command line 10 (pos 86): ##J 11 -\n"
            "action 11 ended: went on after the command (no alternate label)\n"
            "command line 11 (pos 96): ##Q\n"
            "end exit 255 after \"##Q\" at line 11\n");
}

TEST_F(TraceTest, AFaultEndsTheTraceAtTheCommandItWasFoundIn) {
  feedKeys({keys::esc});
  runTraced(makeScript("##\n##J 0 -\n##G @@nowhere\n##Q\n"));
  const Lines trace = scriptLines();
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "end exit 255 after \"##G\" at line 3");
  EXPECT_EQ(trace[trace.size() - 2], "command line 3 (pos 15): ##G @@nowhere");
}

TEST_F(TraceTest, AnActionThatEndsTheRunSaysSo) {
  script::registerAction(14, screen::scriptCorrupted);
  feedKeys({keys::esc});
  runTraced(makeScript("##\n##J 14 @@x\n@@x\n##Q\n"));
  const Lines trace = scriptLines();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[1], "action 14 ended the run");
  EXPECT_EQ(trace[2], "end exit 255 after \"##J\" at line 2");
}

TEST_F(TraceTest, DosCallsAndDeviceErrorsStandAfterTheCommandThatMadeThem) {
  // The quit sequence looks for COMMAND.COM in the current directory, on a drive left empty: the
  // device error, the retry box given up with Esc, then the end.
  tempDrive('A');
  for (platform::DriveMapping& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.startEmpty = true;
  dosConfig().currentDirectory = "A:\\";
  applyDos();
  dos().setTraceHook([this](const std::string& line) { lines.push_back("dos: " + line); });
  feedKeys({keys::esc});
  runTraced(makeScript("##\n##Q\n"));
  const auto quit = std::find(lines.begin(), lines.end(), "command line 2 (pos 6): ##Q");
  ASSERT_NE(quit, lines.end());
  EXPECT_EQ(lines.back(), "end exit 255 after \"##Q\" at line 2");
  std::string dosCalls;
  for (auto line = quit + 1; line + 1 < lines.end(); ++line) dosCalls += *line + "\n";
  EXPECT_NE(dosCalls.find("COMMAND.COM"), std::string::npos) << dosCalls;
  EXPECT_NE(dosCalls.find("device error 2 on A:"), std::string::npos) << dosCalls;
}

TEST_F(TraceTest, AFaultBeforeTheFirstCommand) {
  feedKeys({keys::esc});
  runTraced(scripttest::crlf("no markers at all\n"));
  EXPECT_EQ(scriptLines(), Lines{"end exit 255 before the first command"});
}

}  // namespace
