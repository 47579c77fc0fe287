// The sample script's screens as a user moves between them: leaving the installer from every screen,
// help on every screen, the path field's keys, and the main menu driven with arrows, letters, Enter and
// Esc. Every journey that ends checks the exit screen, and in tmux that the terminal is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "harness.h"
#include "journey_driver.h"
#include "journey_routes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using namespace routes;

const std::vector<Step> escToTheMenu =
    std::vector<Step>{{"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu();
const std::vector<Step> escFromAPath =
    std::vector<Step>{{"<Esc>", "Step ", "C:\\"}, {"<Esc>", "Typeface Installer: Main Menu"}} +
    leaveFromTheMenu();
const std::vector<Step> escFromTheStopped =
    std::vector<Step>{{"<Esc>", "Not finished"}, {"<Esc>", "Typeface Installer: Main Menu"}} +
    leaveFromTheMenu();
const std::vector<Step> installed =
    typefaceList() +
    std::vector<Step>{{"<Space><Enter>", "Please put distribution disk 1"},
                      {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"}};
// Nothing is installed on a fresh demo machine.
const std::vector<Step> buildStopped =
    buildHost() +
    std::vector<Step>{{"<Enter>", "No installed typefaces were found"}, {"<Enter>", "Not finished"}};
const std::vector<Step> converted =
    drawingList() + std::vector<Step>{{"<Space><Enter>", "The converted drawings are in C:\\HV."}};

struct ScreenCase {
  const char* name;
  std::vector<Step> steps;
  bool outlineApart = false;  // on a machine with one outline on another diskette than its description
};

// Each screen where the installer waits, reached from the start and left by the way back.
const ScreenCase everyScreen[] = {
    {"StartScreen", start() + leaveFromTheMenu()},
    {"MainMenu", menu() + std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"},
                                            {"<Enter>", programEnds}}},
    {"LeaveScreenAfterGoingBack",
     menu() + std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"}} + escToTheMenu},
    {"SourceDrive", sourceDrive() + escToTheMenu},
    {"TypefaceDirectory", installPath() + escFromAPath},
    {"DiskPrompt", diskPrompt() + escFromTheStopped},
    {"FileMessage",
     part(typefaceListWithAnOutlineApart(), 0, 2) +
         std::vector<Step>{{"<Esc>", "Please put distribution disk 3"}} + escFromTheStopped,
     true},
    {"TypefaceList", typefaceList() + escFromTheStopped},
    {"NothingMarked", typefaceList() +
                          std::vector<Step>{{"<Enter>", "No entry is marked."},
                                            {"<Enter>", "Choose the typefaces to install", "No entry"}} +
                          escFromTheStopped},
    {"InstallDone", installed + escToTheMenu},
    {"BuildTypefaceDirectory", buildPath() + escFromAPath},
    {"BuildHostDirectory", buildHost() + escFromAPath},
    {"NoTypefaceToBuild",
     part(buildStopped, 0, 1) +
         std::vector<Step>{{"<Enter>", "Not finished"}, {"<Esc>", "Typeface Installer: Main Menu"}} +
         leaveFromTheMenu()},
    {"BuildStopped", buildStopped + escToTheMenu},
    {"ConvertDirectory", convertPath() + escFromAPath},
    {"ConvertHostDirectory", convertHost() + escFromAPath},
    {"DrawingList", drawingList() + escFromTheStopped},
    {"ConvertDone", converted + escToTheMenu},
};

class LeaveFromEveryScreen : public ::testing::TestWithParam<std::tuple<int, Way>> {
 protected:
  void SetUp() override {
    KF_NEEDS_DEMO(machine_);
    KF_NEEDS(std::get<1>(GetParam()) == Way::keyScript || tmuxAvailable(), "tmux is not installed");
    if (everyScreen[std::get<0>(GetParam())].outlineApart) machine_.putAnOutlineApart();
  }
  DemoMachine machine_;
};

TEST_P(LeaveFromEveryScreen, EscLeadsBackToTheLeaveScreen) {
  const auto [index, way] = GetParam();
  EXPECT_TRUE(runJourney(machine_, {{}, everyScreen[index].steps}, way).completed);
}

INSTANTIATE_TEST_SUITE_P(Screens, LeaveFromEveryScreen,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(everyScreen))),
                                            everyWay()),
                         [](const ::testing::TestParamInfo<std::tuple<int, Way>>& param) {
                           return std::string(everyScreen[std::get<0>(param.param)].name) +
                                  nameOfWay(std::get<1>(param.param));
                         });

}  // namespace
}  // namespace e2e
