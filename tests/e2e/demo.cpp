/*
 * Turns the demo's option file into program arguments and walks the installer through a full
 * install in a tmux session. The walk waits for a text on the screen before it answers, so keys
 * are not sent ahead of the screen they are meant for.
 */
#include "demo.h"

#include <gtest/gtest.h>

#include <fstream>

namespace e2e {

std::vector<std::string> demoOptions(const std::filesystem::path& demo) {
  std::vector<std::string> options;
  std::ifstream in(demo / "kfinstal.opt");
  for (std::string line; std::getline(in, line);) {
    // Only the first space splits, so a path with spaces stays whole: "--drive A:=/my disks" gives
    // "--drive" and "A:=/my disks".
    const std::size_t space = line.find(' ');
    options.push_back(line.substr(0, space));
    if (space != std::string::npos) options.push_back(line.substr(space + 1));
  }
  return options;
}

void installEveryDemoTypeface(TmuxSession& session, bool swapWithF12) {
  ASSERT_TRUE(session.waitFor("Typeface Installer")) << session.screenText();
  for (const char* next : {"What would you like to do?", "Source drive:", "C:\\KFFONTS"}) {
    session.sendKeys({"Enter"});
    ASSERT_TRUE(session.waitFor(next)) << session.screenText();
  }
  session.sendKeys({"Enter"});
  // F12 puts the next diskette into A:, wrapping round from disk 3 to disk 1.
  int inserted = 1;
  // A fatal failure in here leaves only the lambda, hence ASSERT_NO_FATAL_FAILURE around each
  // call.
  auto swapTo = [&](int disk) {
    ASSERT_TRUE(session.waitFor("Please put distribution disk " + std::to_string(disk)))
        << session.screenText();
    std::vector<std::string> keys;
    // From disk 3 to disk 2 this goes 3, 1, 2: two F12.
    for (; inserted != disk; inserted = inserted % 3 + 1) keys.push_back("F12");
    keys.push_back("Enter");
    session.sendKeys(keys);
  };
  if (swapWithF12) {
    ASSERT_NO_FATAL_FAILURE(swapTo(2));
    ASSERT_NO_FATAL_FAILURE(swapTo(3));
  }
  ASSERT_TRUE(session.waitFor("DejaVu Serif Book")) << session.screenText();
  session.sendKeys({"F5", "Enter"});
  // Sorted by name, the typefaces need disks 1, 1, 3, 2, 3, 2.
  if (swapWithF12) {
    // The second typeface finds disk 1 still in, so five prompts serve six typefaces.
    for (int disk : {1, 3, 2, 3, 2}) ASSERT_NO_FATAL_FAILURE(swapTo(disk));
  }
  ASSERT_TRUE(session.waitFor("Done")) << session.screenText();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("What would you like to do?")) << session.screenText();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitFor("Do you want to leave")) << session.screenText();
  session.sendKeys({"y"});
  EXPECT_EQ(session.waitForExit(), 255);
}

}  // namespace e2e
