// A run that ends at a fatal script fault says on standard error, once the terminal is back, which
// fault it was, and for a script it did not find where it looked and which options change that.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the script's bytes, line ends included, as they are on disk.
std::string sampleScript() {
  std::ifstream in(e2e::sourceDir() / "examples" / "KFINSTAL.SCR", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 256 jump labels: one more than the index holds.
std::string scriptWithTooManyLabels() {
  // The labels go in front of an otherwise unchanged sample script, each on its own CR LF line and
  // each with a different name, @@extra0 to @@extra255.
  std::string script = sampleScript();
  std::string labels;
  for (int i = 0; i < 256; ++i) labels += "@@extra" + std::to_string(i) + "\r\n";
  return labels + script;
}

// One run and what it must say. The parts in said are looked for one by one, so their order in the
// line is not checked.
struct FaultCase {
  const char* what;
  std::string script;          // KFINSTAL.SCR in C:\, none when empty
  std::vector<std::string> extra;  // further options
  std::vector<std::string> said;   // parts of the line on standard error
};

TEST(StartFault, TheLastLineOnStandardErrorNamesTheFault) {
  e2e::TempDir dir;
  fs::create_directories(dir / "C");
  fs::create_directories(dir / "bin");
  const std::string c = (dir / "C").string();
  const std::string bin = (dir / "bin").string();
  // In the PATH case D: is mapped to the empty bin directory and E: is not mapped at all, so one
  // entry is a directory without the script and the other is no directory.
  const std::vector<FaultCase> cases = {
      {"no script, no PATH", "", {}, {"no KFINSTAL.SCR in the current directory C:\\ (" + c + ")",
                                      "PATH is empty", "--drive", "--cwd", "--path"}},
      {"no script along PATH",
       "",
       {"--drive", "D:=" + bin, "--path", "D:\\;E:\\TOOLS"},
       {"C:\\ (" + c + ")", "along PATH: D:\\ (" + bin + ") E:\\TOOLS (no such directory)", "--cwd"}},
      {"corrupted", "no markers at all\r\n", {},
       {"the script C:\\KFINSTAL.SCR (" + c + "/KFINSTAL.SCR) is corrupted",
        "--check-script " + c + "/KFINSTAL.SCR"}},
      {"too many entries", scriptWithTooManyLabels(), {}, {"C:\\KFINSTAL.SCR", "has too many entries"}},
  };
  e2e::writeFile(dir / "keys", "<Esc>");
  for (const FaultCase& fault : cases) {
    // The cases share one C directory. Removing a file that is not there is no error, so this also
    // holds for the first case.
    fs::remove(dir / "C" / "KFINSTAL.SCR");
    if (!fault.script.empty()) e2e::writeFile(dir / "C" / "KFINSTAL.SCR", fault.script);
    std::vector<std::string> args = {"--drive", "C:=" + c, "--keys", (dir / "keys").string()};
    args.insert(args.end(), fault.extra.begin(), fault.extra.end());
    const e2e::RunResult run = e2e::runKfinstal(args);
    EXPECT_EQ(run.status, 255) << fault.what;
    // This has to stop the test on a mismatch: for an empty string, find gives npos and size() - 1
    // wraps round to the same value, so the one-line check below would pass.
    ASSERT_EQ(run.standardError.rfind("kfinstal: ", 0), 0u) << fault.what << ": " << run.standardError;
    // The first newline is also the last character: one line, and it is ended.
    EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1) << "one line: " << run.standardError;
    for (const std::string& part : fault.said)
      EXPECT_NE(run.standardError.find(part), std::string::npos) << fault.what << ": " << part << "\n"
                                                                  << run.standardError;
  }
  // A run without a fault says nothing.
  e2e::writeFile(dir / "C" / "KFINSTAL.SCR", sampleScript());
  e2e::writeFile(dir / "keys", "<Esc>Y");
  // The status is 255 here as in the fault cases, so only standard error tells the two apart.
  const e2e::RunResult clean = e2e::runKfinstal({"--drive", "C:=" + c, "--keys", (dir / "keys").string()});
  EXPECT_EQ(clean.status, 255);
  EXPECT_EQ(clean.standardError, "");
}

TEST(StartFault, InATerminalTheLineStaysBelowTheRestoredScreen) {
  KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
  e2e::TempDir dir;
  fs::create_directories(dir / "C");
  e2e::TmuxSession session({"--drive", "C:=" + (dir / "C").string()});
  ASSERT_TRUE(session.waitFor("Cannot find KFINSTAL.SCR")) << session.screenText();
  session.sendKeys({"Escape"});
  EXPECT_EQ(session.waitForExit(), 255);
  // Read after the exit: the box must be gone and the line still there, which a line written
  // before the screen was restored would not show.
  const std::string screen = session.screenText();
  EXPECT_EQ(screen.find("Cannot find KFINSTAL.SCR"), std::string::npos) << "the box left with the screen";
  EXPECT_NE(screen.find("kfinstal: no KFINSTAL.SCR in the current directory C:\\"), std::string::npos) << screen;
}

}  // namespace
