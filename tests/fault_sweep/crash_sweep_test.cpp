// The crash sweeps: the power-loss model finds what a power cut can do to a replace done wrongly and
// passes one done right; and over the real program, a bounded kill sweep and the whole power-loss
// sweep of every journey find nothing. `crash_sweep` kills before every call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fault_sweep/crash.h"
#include "support/needs.h"

namespace sweep {
namespace {

namespace fs = std::filesystem;

// The process id and the name together give each test its own directory, also when tests run side
// by side.
fs::path scratch(const char* what) {
  return fs::temp_directory_path() / ("kfcrash-test-" + std::to_string(getpid()) + "-" + what);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every position and
// the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// One typeface file replaced through its work file, as the calls below do it; R is the machine root.
struct Replace {
  const char* what;
  // A log in strace's format, with two placeholders that the test fills in: a quoted path starting
  // with R/ lies in the machine, and "S" is the screens file, whose writes mark the key waits.
  const char* calls;
  // True when the sweep must find nothing, false when it must find at least one violation.
  bool sound;
};

// Each unsound case breaks one rule of the sound one. The first removes the old file before the
// rename, the second has no fdatasync before the rename, and the third writes to the screens file
// before the directory is synced. The last case flushes through a second descriptor opened on the
// same file, which must count as flushing the data written through the first.
const Replace replaces[] = {
    {"deleted, then renamed onto the empty name",
     R"(openat(AT_FDCWD, "R/C/KFFONTS/KF0001XX.TMP", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 5
write(5, ""..., 10)                     = 10
fdatasync(5)                            = 0
close(5)                                = 0
unlink("R/C/KFFONTS/A.TDF")             = 0
rename("R/C/KFFONTS/KF0001XX.TMP", "R/C/KFFONTS/A.TDF") = 0
openat(AT_FDCWD, "R/C/KFFONTS", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 6
fsync(6)                                = 0
close(6)                                = 0
exit_group(255)                         = ?
)",
     false},
    {"renamed over it before its data is flushed",
     R"(openat(AT_FDCWD, "R/C/KFFONTS/KF0001XX.TMP", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 5
pwrite64(5, ""..., 10, 0)               = 10
close(5)                                = 0
rename("R/C/KFFONTS/KF0001XX.TMP", "R/C/KFFONTS/A.TDF") = 0
openat(AT_FDCWD, "R/C/KFFONTS", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 6
fsync(6)                                = 0
close(6)                                = 0
exit_group(255)                         = ?
)",
     false},
    {"a key wait before the rename is synced",
     R"(openat(AT_FDCWD, "S", O_WRONLY|O_CREAT|O_APPEND, 0666) = 3
openat(AT_FDCWD, "R/C/KFFONTS/KF0001XX.TMP", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 5
write(5, ""..., 10)                     = 10
fdatasync(5)                            = 0
close(5)                                = 0
rename("R/C/KFFONTS/KF0001XX.TMP", "R/C/KFFONTS/A.TDF") = 0
write(3, ""..., 4096)                   = 4096
openat(AT_FDCWD, "R/C/KFFONTS", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 6
fsync(6)                                = 0
close(6)                                = 0
exit_group(255)                         = ?
)",
     false},
    {"flushed, renamed over it, synced before the key wait",
     R"(openat(AT_FDCWD, "S", O_WRONLY|O_CREAT|O_APPEND, 0666) = 3
openat(AT_FDCWD, "R/C/KFFONTS/KF0001XX.TMP", O_RDWR|O_CREAT|O_EXCL|O_CLOEXEC, 0666) = 5
write(5, ""..., 10)                     = 10
close(5)                                = 0
openat(AT_FDCWD, "R/C/KFFONTS/KF0001XX.TMP", O_RDONLY|O_CLOEXEC) = 5
fdatasync(5)                            = 0
close(5)                                = 0
rename("R/C/KFFONTS/KF0001XX.TMP", "R/C/KFFONTS/A.TDF") = 0
openat(AT_FDCWD, "R/C/KFFONTS", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 6
fsync(6)                                = 0
close(6)                                = 0
write(3, ""..., 4096)                   = 4096
exit_group(255)                         = ?
)",
     true},
};

// This needs neither strace nor the real program: the logs are written by hand and only the
// starting file is real, so it tests the power-loss model by itself.
TEST(PowerLossModel, FindsWhatAPowerCutCanDoToAReplaceDoneWrongly) {
  const fs::path work = scratch("model");
  for (const Replace& replace : replaces) {
    SCOPED_TRACE(replace.what);
    // Each case starts from a fresh machine, so nothing left by the case before can affect it.
    fs::remove_all(work);
    const fs::path root = work / "machine";
    fs::create_directories(root / "C" / "KFFONTS");
    // The unnamed stream is closed at the end of this statement, so the old content is in the file
    // before the sweep starts.
    std::ofstream(root / "C" / "KFFONTS" / "A.TDF") << "old";
    CrashJourney journey;
    journey.journey = Journey::install;
    // The temporary directory can be reached through a symbolic link. Resolving it once, and
    // building the log's paths from the same string, keeps the two equal when they are compared as
    // text.
    journey.recordedRoot = fs::canonical(root);
    // canonical throws for a path that does not exist, and the screens file is not created here,
    // so the directory is resolved and the name added afterwards.
    journey.recordedScreens = fs::canonical(work) / "screens";
    journey.finalNames = {"C/KFFONTS/A.TDF"};
    journey.after = {{"C/KFFONTS/A.TDF", "new"}};
    // The opening quote is part of the searched text, so only the start of a quoted path matches.
    // With the root /tmp/m, "R/C/KFFONTS" becomes "/tmp/m/C/KFFONTS". The placeholder "S" is
    // matched with both quotes.
    journey.calls = parseStraceLog(replaceAll(replaceAll(replace.calls, "\"R/", "\"" + journey.recordedRoot.string() + "/"),
                                              "\"S\"", "\"" + journey.recordedScreens.string() + "\""));
    // A log that the parser did not understand would give few calls and perhaps no violations, and
    // the sound case would then pass for nothing. The shortest log here has 8 calls.
    ASSERT_GT(journey.calls.size(), 5u);
    const PowerLossFigures figures = powerLossSweep(journey);
    // The power can fail before the first call, between two calls and after the last, so 8 calls
    // give 9 points.
    EXPECT_EQ(figures.points, journey.calls.size() + 1);
    EXPECT_GT(figures.states, figures.points) << "some changes were left unsynced for a while";
    if (replace.sound) {
      EXPECT_EQ(figures.violations, 0u);
      for (const std::string& finding : figures.findings) ADD_FAILURE() << finding;
    } else {
      // Only the presence of a violation is required, since the exact number depends on how many
      // states the model works out.
      EXPECT_GT(figures.violations, 0u);
    }
  }
  fs::remove_all(work);
}

class CrashSweep : public ::testing::TestWithParam<Journey> {};

// One recording serves both sweeps: the kill sweep runs the program again for its points, while
// the power-loss sweep takes nothing but the recording.
TEST_P(CrashSweep, NoKillAndNoPowerCutLeavesAFinalNameEmptyOrHalfWritten) {
  CrashTools tools;
  tools.strace = findStrace();
  KF_NEEDS(!tools.strace.empty(), "strace is not installed");
  tools.program = KF_PROGRAM;
  tools.work = scratch(journeyName(GetParam()));
  const CrashJourney journey = prepareCrashJourney(GetParam(), tools);
  // Every problem is reported before the assertion below ends the test, so a failure shows the
  // whole list and not just the fact.
  for (const std::string& problem : journey.problems) ADD_FAILURE() << problem;
  ASSERT_TRUE(journey.problems.empty());
  EXPECT_GE(journey.finalNames.size(), 2u);

  // About twenty kill points spread over the run; crash_sweep takes every one.
  const unsigned every = std::max<unsigned>(1, static_cast<unsigned>(journey.calls.size() / 20));
  // The step is rounded down, so a run of 20 calls or more still gets its 20 points: 419 calls
  // give a step of 20, and taking each 20th call gives 20 kills. Below 20 calls the division gives
  // 0 and is raised to 1. The last argument is the number of jobs.
  const KillFigures kills = killSweep(journey, tools, every, 4);
  EXPECT_GE(kills.points, 20u);
  // Each chosen kill has to land. A run that ended before its call came would have tested nothing,
  // so here it is a failure, while crash_sweep only prints the number.
  EXPECT_EQ(kills.killed, kills.points);
  EXPECT_EQ(kills.violations, 0u);
  for (const std::string& finding : kills.findings) ADD_FAILURE() << finding;

  const PowerLossFigures power = powerLossSweep(journey);
  EXPECT_EQ(power.points, journey.calls.size() + 1);
  // Without this the rule about key waits could pass on a recording in which no wait was
  // recognised.
  EXPECT_GT(power.keyWaits, 2u);
  EXPECT_EQ(power.violations, 0u);
  for (const std::string& finding : power.findings) ADD_FAILURE() << finding;
  // A failed cleanup is ignored, as it says nothing about the program under test.
  std::error_code ignored;
  fs::remove_all(tools.work, ignored);
}

// The last argument names each instance after its journey, giving /install, /build and /convert in
// place of index numbers. GoogleTest needs these names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Journeys, CrashSweep, ::testing::ValuesIn(allJourneys),
                         [](const auto& param) { return std::string(journeyName(param.param)); });

}  // namespace
}  // namespace sweep
