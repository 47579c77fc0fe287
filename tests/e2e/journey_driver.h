// Journeys through the sample script on mkdemo machines, each written once as the keys a user types,
// screen by screen, and run three ways: as a key script with the screen log read back (no terminal
// needed), typed into the real program in tmux, and the same at 80 x 24, where every screen on the
// pane must be the logged screen with one row left out (a blank row where the screen has one).
//
//   Journey journey{{"--empty", "A:"},
//                   {{"", "Press F1 at any time"},            // the first screen
//                    {"<Enter>", "Main Menu"},                // keys, then what the next screen shows
//                    {"<Insert A 1><Enter>", "Step 3 of 3"},  // platform actions: F12 in tmux
//                    {"<Esc>", "Do you want to leave"},
//                    {"y", programEnds}}};
//   JourneyResult result = runJourney(machine, journey, way);
//
// A step's text is looked for on the screen the installer shows when it next waits for a key. In tmux
// every step must name a text that the screen before it did not show, or the next keys could go out
// before the installer has read these. A journey whose last step expects `programEnds` must end with
// exit status 255 and leave the terminal as it found it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/needs.h"
#include "support/screen_log_reader.h"

namespace e2e {

enum class Way { keyScript, terminal, terminal24Rows };
// Test name suffixes: "KeyScript", "Terminal", "Terminal24Rows".
std::string nameOfWay(Way way);
std::string wayName(const ::testing::TestParamInfo<Way>& info);
inline auto everyWay() {
  return ::testing::Values(Way::keyScript, Way::terminal, Way::terminal24Rows);
}

std::filesystem::path oxfdumpBinary();
std::filesystem::path drwdumpBinary();

// Runs a program; its standard output (and its standard error after it, when `withErrors`), and its
// exit status in `status`.
std::string runTool(const std::vector<std::string>& argv, int& status, bool withErrors = false);
std::string readFile(const std::filesystem::path& file);
// The numeric entries of a script's typeface conversion table "&&tf_convert": number -> new number.
std::map<int, int> conversionTable(const std::filesystem::path& script);

// A demo machine made by mkdemo in a temporary directory of its own.
class DemoMachine {
 public:
  DemoMachine();
  ~DemoMachine();
  DemoMachine(const DemoMachine&) = delete;
  DemoMachine& operator=(const DemoMachine&) = delete;

  bool made() const { return made_; }
  // What the demo needs and the machine lacks (the tools, the fonts), or empty.
  const std::string& missing() const { return missing_; }
  // Why mkdemo failed with everything there.
  const std::string& failure() const { return failure_; }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path driveC() const { return root_ / "C"; }
  std::filesystem::path typefaceDirectory() const { return root_ / "C" / "KFFONTS"; }
  std::filesystem::path hostDirectory() const { return root_ / "C" / "HV"; }
  // The diskette that holds `name`, as a host path (empty when none does).
  std::filesystem::path onDiskette(const std::string& name) const;
  // Every file name of the three diskettes but the catalogue and label files.
  std::vector<std::string> typefaceFiles() const;
  // The options mkdemo wrote for the machine, then `more`.
  std::vector<std::string> options(const std::vector<std::string>& more = {}) const;
  // Puts every typeface file of the diskettes into C:\KFFONTS, as a finished install leaves them.
  void installTypefaces() const;
  // Moves DejaVu Sans Mono Book's outline from disk 2, where its description is, to disk 3, and says so
  // in the catalogue: the set then takes the install action's path for an outline on another diskette.
  void putAnOutlineApart() const;

 private:
  std::filesystem::path root_;
  bool made_ = false;
  std::string missing_, failure_;
};

// In a test or its SetUp: skips (fails under CI=true) when the machine lacks what the demo needs,
// fails when mkdemo failed.
#define KF_NEEDS_DEMO(machine)                                \
  KF_NEEDS((machine).missing().empty(), (machine).missing()); \
  ASSERT_TRUE((machine).made()) << (machine).failure()

inline const std::string programEnds = "<the program ends>";

struct Step {
  std::string keys;         // key-script syntax: <Enter>, <Insert A 2>, [...], plain characters
  std::string expect;       // on the next screen, or programEnds, or "" for no check
  std::string absent = {};  // not on that screen
};

// Steps, then more steps.
std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step>& more);
// The steps of `route` from the `first` on, without its last `dropped`.
std::vector<Step> part(const std::vector<Step>& route, std::size_t first, std::size_t dropped = 0);

struct Journey {
  std::vector<std::string> options;  // beyond the demo machine's own
  std::vector<Step> steps;
};

struct JourneyResult {
  bool completed = false;                     // every step's screen was as expected
  std::vector<kftest::LoggedScreen> screens;  // key-script runs: the whole screen log
  std::vector<std::size_t> stepScreen;        // key-script runs: index into `screens` per step
};

// Runs the journey; every mismatch is a test failure naming the step, with the screen.
JourneyResult runJourney(const DemoMachine& machine, const Journey& journey, Way way);

// A parameterised test over both ways; the terminal way skips itself without tmux, both without mkdemo.
class JourneyTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override;
  JourneyResult run(const Journey& journey) { return runJourney(machine_, journey, GetParam()); }
  DemoMachine machine_;
};

}  // namespace e2e
