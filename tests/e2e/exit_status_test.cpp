// The platform's own ways of ending, which scripts and checks outside rely on: 2 bad options, 3 key
// script used up, 4 no usable terminal, 130 a run broken off, each with its reason on standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

TEST(ExitStatus, BadOptionsGiveUsageAndStatus2) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--drive", "C:=/no/such/directory"}, {"--esc-delay=soon"}, {"extra"}}) {
    const RunResult run = runKfinstal(args);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_NE(run.standardError.find("usage: kfinstal"), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
  }
}

TEST(ExitStatus, HelpAndVersionSucceedOnStandardOutput) {
  const RunResult help = runKfinstal({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* text : {"--drive X:=DIR", "--keys FILE", "--screen-log FILE", "--fault", "--auto-disks", "--report FILE", "Ctrl-F4", "F11"})
    EXPECT_NE(help.standardOutput.find(text), std::string::npos) << text;
  const RunResult version = runKfinstal({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.standardOutput.rfind("kfinstal ", 0), 0u);
}

TEST(ExitStatus, UsedUpKeyScriptEndsWithStatus3) {
  TempDir dir;
  writeFile(dir / "keys.txt", "<Enter>");
  writeFile(dir / "C" / "KFINSTAL.SCR", "");
  std::filesystem::copy_file(sourceDir() / "examples" / "KFINSTAL.SCR", dir / "C" / "KFINSTAL.SCR",
                             std::filesystem::copy_options::overwrite_existing);
  const RunResult run =
      runKfinstal({"--drive", "C:=" + (dir / "C").string(), "--keys", (dir / "keys.txt").string()});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.standardError.find("used up"), std::string::npos) << run.standardError;
}

TEST(ExitStatus, MistakesInTheKeyScriptAreBadOptions) {
  TempDir dir;
  writeFile(dir / "keys.txt", "<Enter>\n<Entr>");
  const RunResult run =
      runKfinstal({"--drive", "C:=" + dir.path().string(), "--keys", (dir / "keys.txt").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.standardError.find("line 2: unknown key or action <Entr>"), std::string::npos)
      << run.standardError;
  const RunResult missing = runKfinstal({"--keys", (dir / "none.txt").string()});
  EXPECT_EQ(missing.status, 2);
}

// A key script that cannot be read is refused before the run, never taken for one that is used up.
TEST(ExitStatus, AKeyScriptThatCannotBeReadIsABadOption) {
  TempDir dir;
  std::filesystem::copy_file(sourceDir() / "examples" / "KFINSTAL.SCR", dir / "KFINSTAL.SCR");
  std::filesystem::create_directory(dir / "keys");
  const struct {
    std::string file;
    const char* reason;
  } scripts[] = {{(dir / "none.txt").string(), "No such file or directory"},
                 {(dir / "keys").string(), "Is a directory"}};
  for (const auto& script : scripts) {
    const RunResult run = runKfinstal({"--drive", "C:=" + dir.path().string(), "--keys", script.file});
    EXPECT_EQ(run.status, 2) << script.file;
    EXPECT_NE(run.standardError.find("cannot read the key script " + script.file + ": " + script.reason),
              std::string::npos)
        << run.standardError;
  }
}

// --check-script: 0 only for a script it read whole and found nothing in, 1 for findings and for a
// file it cannot read. The clean script is longer than a read of the file takes at once.
TEST(ExitStatus, CheckScriptSucceedsOnlyOnAWholeScriptWithoutFaults) {
  TempDir dir;
  std::ifstream in(sourceDir() / "examples" / "KFINSTAL.SCR", std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string padding;
  for (int n = 0; n < 800; ++n)
    padding += "-- padding line " + std::to_string(n) + " that the command loop passes over\r\n";
  script.insert(script.find('\n', script.find("##")) + 1, padding);
  ASSERT_GT(script.size(), 3u * 16384);
  writeFile(dir / "LONG.SCR", script);
  writeFile(dir / "CUT.SCR", script.substr(0, 16384));
  std::filesystem::create_directory(dir / "SCRIPTS");
  const struct {
    std::string file;
    int status;
    std::string said;  // on standard output for findings, on standard error for a file not read
  } cases[] = {
      {(dir / "LONG.SCR").string(), 0, (dir / "LONG.SCR").string() + ": no faults found"},
      {(dir / "CUT.SCR").string(), 1, "CUT.SCR:1: no \"!!\" ends the command section"},
      {(dir / "NONE.SCR").string(), 1, "cannot read " + (dir / "NONE.SCR").string() + ": No such file or directory"},
      {(dir / "SCRIPTS").string(), 1, "cannot read " + (dir / "SCRIPTS").string() + ": it is a directory"},
  };
  for (const auto& check : cases) {
    const RunResult run = runKfinstal({"--check-script", check.file});
    EXPECT_EQ(run.status, check.status) << check.file;
    EXPECT_NE((run.standardOutput + run.standardError).find(check.said), std::string::npos)
        << run.standardOutput << run.standardError;
  }
}

TEST(ExitStatus, NoTerminalWithoutKeyScriptIsStatus4) {
  TempDir dir;
  const RunResult run = runKfinstal({"--drive", "C:=" + dir.path().string()});  // standard input is /dev/null
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.standardError.find("not a terminal"), std::string::npos) << run.standardError;
}

// The sample script with `trap` run first, right after its start marker.
void writeTrappingScript(const std::filesystem::path& file, const std::string& trap) {
  std::ifstream in(sourceDir() / "examples" / "KFINSTAL.SCR", std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t marker = script.rfind("\n##", script.find("##"));
  const std::size_t after = script.find('\n', marker == std::string::npos ? 0 : marker + 1) + 1;
  writeFile(file, script.insert(after, trap));
}

// Neither trap can be left by a key the installer reads; three Ctrl-C within two seconds leave both,
// with the terminal as it was.
TEST(ExitStatus, ThreeCtrlCLeaveAScriptThatTrapsTheUser) {
  if (!tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* what;
    const char* trap;
  } traps[] = {
      {"a round that never waits", "@@spin\r\n##G @@spin\r\n"},
      {"a key wait that every key beeps at", "##O {\r\n}\r\n##Q\r\n"},
  };
  for (const auto& trap : traps) {
    SCOPED_TRACE(trap.what);
    TempDir dir;
    writeTrappingScript(dir / "KFINSTAL.SCR", trap.trap);
    TmuxSession session({"--drive", "C:=" + dir.path().string()});
    const auto started = std::chrono::steady_clock::now();
    while (session.kfinstalPid() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(session.kfinstalPid(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.sendKeys({"C-c"});
    session.sendKeys({"C-c"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(session.kfinstalPid(), 0) << "two Ctrl-C are not enough";
    session.sendKeys({"C-c"});
    EXPECT_EQ(session.waitForExit(), 130) << session.screenText();
    EXPECT_TRUE(session.terminalSettingsRestored());
    EXPECT_NE(session.screenText().find("kfinstal: broken off: Ctrl-C three times"), std::string::npos)
        << session.screenText();
  }
}

// A key script's <CtrlBreak> counts as the user's Ctrl-C, whatever the time between them.
TEST(ExitStatus, ThreeScriptedCtrlBreaksLeaveAKeyWaitThatEveryKeyBeepsAt) {
  TempDir dir;
  writeTrappingScript(dir / "C" / "KFINSTAL.SCR", "##O {\r\n}\r\n##Q\r\n");
  writeFile(dir / "keys.txt", "<CtrlBreak>y<Enter><CtrlBreak><Esc><CtrlBreak>");
  const RunResult run =
      runKfinstal({"--drive", "C:=" + (dir / "C").string(), "--keys", (dir / "keys.txt").string()});
  EXPECT_EQ(run.status, 130);
  EXPECT_NE(run.standardError.find("keys.txt typed <CtrlBreak> three times"), std::string::npos)
      << run.standardError;
}

}  // namespace
}  // namespace e2e
