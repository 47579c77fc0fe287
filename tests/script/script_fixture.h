// Running whole scripts in process: a script is written as text with "\n" line ends (turned into the
// CR LF of real scripts), given the eighteen string tables, and run on the test machine until it quits.
// Keys are fed one per wait. Every screen the installer shows while it waits for a key is kept, so a test can
// check a message box that the quit sequence has already wiped.
//
// Tests follow the script's path with the probe action: `J 15 reached` records the word "reached"
// (the alternate token) each time the command runs.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/machine_test.h"

namespace scripttest {

std::string crlf(std::string_view text);

// A script with the commands, then "!!", the eighteen string tables, the texts, and a closing "!!".
// The string tables are "&&strtab01" .. "&&strtab18" with the texts "S01" .. "S18".
std::string makeScript(std::string_view commands, std::string_view texts = "");

inline constexpr const char* corruptedText = "KFINSTAL.SCR is corrupted";
inline constexpr const char* tooManyText = "KFINSTAL.SCR has too many entries";

class ScriptTest : public kftest::MachineTest {
 protected:
  ScriptTest();
  ~ScriptTest() override;

  // Runs the script (already CR LF) from memory / from C:\KFINSTAL.SCR; returns the exit code.
  int run(std::string_view script);
  int runFromDisk();
  // Runs the script until it waits for a key and none is left: the screen stays as it was then.
  void runToWait(std::string_view script);

  // Keys delivered one at each wait of the installer, as a key script delivers them (so flushing the
  // type-ahead never throws one away); a group is typed at once at the next wait.
  void feedKeys(std::initializer_list<platform::KeyCode> keys);
  void feedText(std::string_view text);
  void feedGroup(std::initializer_list<platform::KeyCode> keys);

  // Whether any screen seen at a key wait showed `text`.
  bool shown(std::string_view text) const;
  // The screen (25 rows of text) at the n-th key wait, 0 first.
  const std::string& screenAt(std::size_t n) const { return screens_.at(n); }
  std::size_t screenCount() const { return screens_.size(); }
  // The words the probe action recorded, in order.
  std::vector<std::string> probes;

 private:
  std::vector<std::string> screens_;
  std::deque<std::vector<platform::KeyCode>> pending_;
};

}  // namespace scripttest
