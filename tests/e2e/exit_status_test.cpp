// The platform's own ways of ending, which scripts and checks outside rely on: 2 bad options, 3 key
// script used up, 4 no usable terminal, each with its reason on standard error.
#include <gtest/gtest.h>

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
  for (const char* text : {"--drive X:=DIR", "--keys FILE", "--screen-log FILE", "--fault", "Ctrl-F4", "F11"})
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

TEST(ExitStatus, NoTerminalWithoutKeyScriptIsStatus4) {
  TempDir dir;
  const RunResult run = runKfinstal({"--drive", "C:=" + dir.path().string()});  // standard input is /dev/null
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.standardError.find("not a terminal"), std::string::npos) << run.standardError;
}

}  // namespace
}  // namespace e2e
