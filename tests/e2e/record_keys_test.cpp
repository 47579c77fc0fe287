// --record-keys: an install typed in a real terminal (diskettes swapped with F12, a path with "#", a
// key the installer flushes, Esc during the copy), recorded, and replayed with --keys on a fresh demo
// machine: the two screen logs are the same.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo.h"
#include "harness.h"
#include "journey_driver.h"
#include "support/dejavu_forge.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;

using e2e::readFile;

class RecordKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    KF_NEEDS(!e2e::mkdemoBinary().empty(), "mkdemo is not built");
    KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
    KF_NEEDS(fs::exists(kftest::dejaVuSans), "needs " << kftest::dejaVuSans << " (fonts-dejavu-core)");
    for (const char* name : {"typed", "replayed"}) {
      const std::string command =
          "'" + e2e::mkdemoBinary().string() + "' '" + (dir_ / name).string() + "' >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }

  // The options mkdemo wrote for a machine, one a line: "--drive A:=..." and the like.
  std::vector<std::string> demoOptions(const std::string& name) const { return e2e::demoOptions(dir_ / name); }

  e2e::TempDir dir_;
};

TEST_F(RecordKeys, AnInstallTypedInATerminalReplaysToTheSameScreens) {
  const fs::path recording = dir_ / "install.keys", typedLog = dir_ / "typed.log",
                 replayedLog = dir_ / "replayed.log";
  std::vector<std::string> options = demoOptions("typed");
  // Without an Esc delay, an Esc typed with Enter is in the buffer when the copy first peeks.
  options.insert(options.end(), {"--record-keys", recording.string(), "--screen-log", typedLog.string(),
                                 "--esc-delay=0"});
  {
    e2e::TmuxSession session(options);
    ASSERT_TRUE(session.waitFor("Typeface Installer")) << session.screenText();
    session.sendKeys({"Enter", "x"});  // the x comes with the Enter: the menu flushes it
    ASSERT_TRUE(session.waitFor("What would you like to do?")) << session.screenText();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor("Source drive:")) << session.screenText();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor("C:\\KFFONTS")) << session.screenText();
    session.sendKeys({"#"});
    ASSERT_TRUE(session.waitFor("C:\\KFFONTS#")) << session.screenText();
    session.sendKeys({"Enter"});
    int inserted = 1;
    auto swapTo = [&](int disk, std::vector<std::string> answer) {
      ASSERT_TRUE(session.waitFor("Please put distribution disk " + std::to_string(disk)))
          << session.screenText();
      std::vector<std::string> keys;
      for (; inserted != disk; inserted = inserted % 3 + 1) keys.push_back("F12");
      keys.insert(keys.end(), answer.begin(), answer.end());
      session.sendKeys(keys);
    };
    swapTo(2, {"Enter"});
    swapTo(3, {"Enter"});
    ASSERT_TRUE(session.waitFor("DejaVu Serif Book")) << session.screenText();
    session.sendKeys({"F5", "Enter"});
    swapTo(1, {"Enter"});
    swapTo(3, {"Enter", "Escape"});  // Esc during the copy of the third typeface
    ASSERT_TRUE(session.waitFor("What was finished before stays in place")) << session.screenText();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor("Not finished")) << session.screenText();
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor("What would you like to do?")) << session.screenText();
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitFor("Do you want to leave")) << session.screenText();
    session.sendKeys({"y"});
    ASSERT_EQ(session.waitForExit(), 255) << session.screenText();
  }
  const std::string keys = readFile(recording);
  if (std::getenv("KF_SHOW_RECORDING")) std::fputs(keys.c_str(), stdout);
  // Two F12 before the Enter at a prompt: only the diskette they left in the drive is written.
  for (const char* part : {"<Insert A 2><Enter>", "\n<Insert A 3>", "<Esc>", "<hash>", "# flushed: x",
                           "# Typeface Installer: Main Menu"})
    EXPECT_NE(keys.find(part), std::string::npos) << part << " is not in the recording:\n" << keys;

  std::vector<std::string> replay = demoOptions("replayed");
  replay.insert(replay.end(), {"--keys", recording.string(), "--screen-log", replayedLog.string()});
  const e2e::RunResult run = e2e::runKfinstal(replay);
  EXPECT_EQ(run.status, 255) << run.standardError;
  const std::string typed = readFile(typedLog), replayed = readFile(replayedLog);
  EXPECT_NE(typed.find("C:\\KFFONTS#"), std::string::npos);
  EXPECT_NE(typed.find("What was finished before stays in place"), std::string::npos);
  EXPECT_EQ(typed, replayed) << "the recording:\n" << keys;
  EXPECT_TRUE(fs::exists(dir_ / "replayed" / "C" / "KFFONTS#"));
}

}  // namespace
