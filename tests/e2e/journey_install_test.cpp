// Installing typefaces from the demo diskettes, the ways a user gets stopped on the way: an empty
// drive, a change of mind at each prompt, a write-protected hard disk, not enough room on it. Each
// journey checks what the installer showed and what it left in C:\KFFONTS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "journey_driver.h"
#include "journey_routes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using namespace routes;

// To the typeface list; with the drive empty at first, the retry box for it is answered by putting
// disk 1 in.
std::vector<Step> toTheTypefaceList(bool emptyDrive = false) {
  if (!emptyDrive) return typefaceList();
  return installPath() +
         std::vector<Step>{{"<Enter>", "The drive is not ready."},
                           {"<Insert A 1><Enter>", "Please put distribution disk 2"}} +
         afterDiskOne();
}

class InstallJourney : public JourneyTest {
 protected:
  // The typeface files in C:\KFFONTS, and whether a temporary work file is left there.
  std::vector<std::string> installed() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(machine_.typefaceDirectory())) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".TDF" || extension == ".OLN" || extension == ".TMP")
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void expectInstalledAsOnTheDiskettes(const std::vector<std::string>& names) const {
    ASSERT_EQ(installed(), names);
    for (const std::string& name : names)
      EXPECT_TRUE(readFile(machine_.typefaceDirectory() / name) == readFile(machine_.onDiskette(name)))
          << name << " differs from the diskette's";
  }
};

TEST_P(InstallJourney, AnEmptyDriveAsksForTheDisketteAndGoesOnWhenItIsIn) {
  // Old dates on the diskettes, in DOS's two-second steps: the installed files must carry them.
  const auto old = std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) -
                   std::chrono::hours(24 * 365 * 20);
  const auto diskDate = old - std::chrono::seconds(old.time_since_epoch().count() % 2);
  for (const std::string& name : machine_.typefaceFiles())
    fs::last_write_time(machine_.onDiskette(name), diskDate);

  Journey journey{{"--empty", "A:"},
                  toTheTypefaceList(true) +
                      std::vector<Step>{
                          {"<Down><Space>", "* DejaVu Sans Book"},
                          {"<Enter>", "Please put distribution disk 1"},
                          {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"},
                      } +
                      backToTheMenuAndLeave()};
  run(journey);
  expectInstalledAsOnTheDiskettes({"KF1001.TDF", "QV001001.OLN"});
  if (HasFailure()) return;
  for (const char* name : {"KF1001.TDF", "QV001001.OLN"})
    EXPECT_EQ(fs::last_write_time(machine_.typefaceDirectory() / name), diskDate) << name;
}

TEST_P(InstallJourney, TheDisketteTakenOutAtADiskPromptIsAskedForAndPutBack) {
  run({{},
       toTheTypefaceList() +
           std::vector<Step>{
               {"<Space><Enter>", "Please put distribution disk 1"},
               {"<Eject A><Enter>", "The drive is not ready."},
               {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"},
           } +
           backToTheMenuAndLeave()});
  expectInstalledAsOnTheDiskettes({"KF1002.TDF", "QV001002.OLN"});
}

TEST_P(InstallJourney, GivingUpAtTheEmptyDriveInstallsNothing) {
  run({{"--empty", "A:"},
       installPath() + std::vector<Step>{{"<Enter>", "The drive is not ready."}, {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(installed(), std::vector<std::string>{});
}

TEST_P(InstallJourney, EscInTheListInstallsNothing) {
  run({{}, toTheTypefaceList() + std::vector<Step>{{"<F5><Esc>", "Not finished"}} + backToTheMenuAndLeave()});
  EXPECT_EQ(installed(), std::vector<std::string>{});
}

TEST_P(InstallJourney, EnterWithNothingMarkedAsksForAMark) {
  run({{},
       toTheTypefaceList() +
           std::vector<Step>{{"<Enter>", "No entry is marked."},
                             {"<Enter>", "Choose the typefaces to install", "No entry is marked."},
                             {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(installed(), std::vector<std::string>{});
}

TEST_P(InstallJourney, GivingUpAtALaterDiskPromptKeepsWhatWasInstalledAndNoWorkFile) {
  // DejaVu Sans Book comes from disk 1; DejaVu Sans Mono Book has its description on disk 2 and here
  // its outline on disk 3: giving up at disk 3 comes after its description was copied to a work file.
  machine_.putAnOutlineApart();
  run({{},
       typefaceListWithAnOutlineApart() +
           std::vector<Step>{
               {"<Down><Space><Down><Down><Space>", "* DejaVu Sans Mono Book"},
               {"<Enter>", "Please put distribution disk 1"},
               {"<Insert A 1><Enter>", "Please put distribution disk 2"},
               {"<Insert A 2><Enter>", "Please put distribution disk 3"},
               {"<Esc>", "Not finished"},
           } +
           backToTheMenuAndLeave()});
  expectInstalledAsOnTheDiskettes({"KF1001.TDF", "QV001001.OLN"});
}

TEST_P(InstallJourney, AWriteProtectedDiskAsksAndGivingUpLeavesNothing) {
  run({{"--write-protect", "C:"},
       toTheTypefaceList() +
           std::vector<Step>{
               {"<F5><Enter>", "Please put distribution disk 1"},
               {"<Insert A 1><Enter>", "The disk is write-protected."},
               {"<Esc>", "Not finished"},
           } +
           backToTheMenuAndLeave()});
  EXPECT_EQ(installed(), std::vector<std::string>{});
}

TEST_P(InstallJourney, NotEnoughSpaceReturnsToTheListWithTheMarksKept) {
  // Room for one typeface of the six.
  run({{"--free", "C:=20000"},
       toTheTypefaceList() +
           std::vector<Step>{
               {"<F5><Enter>", "more bytes are needed."},
               {"<Enter>", "* DejaVu Serif Book", "more bytes are needed."},
               {"<F6><Space>", "* DejaVu Sans Bold", "* DejaVu Sans Book"},
               {"<Enter>", "Please put distribution disk 1"},
               {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"},
           } +
           backToTheMenuAndLeave()});
  expectInstalledAsOnTheDiskettes({"KF1002.TDF", "QV001002.OLN"});
}

TEST_P(InstallJourney, NotEnoughSpaceAndGivingUpInstallsNothing) {
  run({{"--free", "C:=20000"},
       toTheTypefaceList() +
           std::vector<Step>{{"<F5><Enter>", "more bytes are needed."}, {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(installed(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, InstallJourney, everyWay(), wayName);

// Esc typed while the copy starts (type-ahead, so only a key script can time it): the copy stops
// before its first typeface.
TEST(InstallJourneyTypedAhead, EscDuringTheCopyStopsBeforeTheFirstTypeface) {
  DemoMachine machine;
  KF_NEEDS_DEMO(machine);
  const JourneyResult result =
      runJourney(machine,
                 {{},
                  toTheTypefaceList() +
                      std::vector<Step>{{"<F5>[<Enter><Esc>]", "The work was stopped."},
                                        {"", "STOPPED AT YOUR REQUEST"},
                                        {"<Enter>", "Not finished"}} +
                      backToTheMenuAndLeave()},
                 Way::keyScript);
  EXPECT_TRUE(result.completed);
  for (const auto& entry : fs::directory_iterator(machine.typefaceDirectory()))
    EXPECT_EQ(entry.path().extension(), ".DRW") << entry.path();
}

}  // namespace
}  // namespace e2e
