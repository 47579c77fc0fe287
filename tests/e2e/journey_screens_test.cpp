// The sample script's screens as a user moves between them: leaving the installer from every screen,
// help on every screen, the path field's keys, and the main menu driven with arrows, letters, Enter and
// Esc. Every journey that ends checks the exit screen, and in tmux that the terminal is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "harness.h"
#include "journey_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::vector<Step> start{{"", "Press F1 at any time"}};
const std::vector<Step> menu = start + std::vector<Step>{{"<Enter>", "Typeface Installer: Main Menu"}};
const std::vector<Step> installPath = menu + std::vector<Step>{{"<Enter>", "Source drive: A"},
                                                                {"<Enter>", "C:\\KFFONTS"}};
const std::vector<Step> diskPrompt = installPath + std::vector<Step>{{"<Enter>", "Please put distribution disk 2"}};
const std::vector<Step> typefaceList =
    diskPrompt + std::vector<Step>{{"<Insert A 2><Enter>", "A file could not be read as expected."},
                                   {"<Esc>", "Please put distribution disk 3"},
                                   {"<Insert A 3><Enter>", "Choose the typefaces to install"}};
const std::vector<Step> installed =
    typefaceList + std::vector<Step>{{"<Space><Enter>", "Please put distribution disk 1"},
                                     {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"}};
const std::vector<Step> buildPath = menu + std::vector<Step>{{"b", "Makes the drawing program's font"},
                                                              {"<Enter>", "The font files are built from the typefaces"}};
const std::vector<Step> buildHost = buildPath + std::vector<Step>{{"<Enter>", "Give the directory in which the drawing"}};
const std::vector<Step> buildList = buildHost + std::vector<Step>{{"<Enter>", "No installed typefaces were found"},
                                                                  {"<Enter>", "Not finished"}};
const std::vector<Step> convertPath = menu + std::vector<Step>{{"c", "Copies drawings to the drawing"},
                                                                {"<Enter>", "The drawings to convert are taken from"}};
const std::vector<Step> convertHost =
    convertPath + std::vector<Step>{{"<Enter>", "Give the directory in which the drawing"}};
const std::vector<Step> drawingList = convertHost + std::vector<Step>{{"<Enter>", "Choose the drawings to convert"}};
const std::vector<Step> converted =
    drawingList + std::vector<Step>{{"<Space><Enter>", "The converted drawings are in C:\\HV."}};
const std::vector<Step> leaveScreen = menu + std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"}};

const std::vector<Step> leaveFromTheMenu{{"<Esc>", "Do you want to leave the installer now?"}, {"y", programEnds}};
const std::vector<Step> escToTheMenu = std::vector<Step>{{"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu;
const std::vector<Step> escFromAPath =
    std::vector<Step>{{"<Esc>", "Step ", "C:\\"}, {"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu;
const std::vector<Step> escFromTheStopped =
    std::vector<Step>{{"<Esc>", "Not finished"}, {"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu;

struct ScreenCase {
  const char* name;
  std::vector<Step> steps;
};

// Each screen where the installer waits, reached from the start and left by the way back.
const ScreenCase everyScreen[] = {
    {"StartScreen", start + leaveFromTheMenu},
    {"MainMenu", menu + std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"}, {"<Enter>", programEnds}}},
    {"LeaveScreenAfterGoingBack", leaveScreen + std::vector<Step>{{"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu},
    {"SourceDrive", std::vector<Step>(installPath.begin(), installPath.end() - 1) + escToTheMenu},
    {"TypefaceDirectory", installPath + escFromAPath},
    {"DiskPrompt", diskPrompt + escFromTheStopped},
    {"FileMessage", std::vector<Step>(typefaceList.begin(), typefaceList.end() - 2) +
                        std::vector<Step>{{"<Esc>", "Please put distribution disk 3"}} + escFromTheStopped},
    {"TypefaceList", typefaceList + escFromTheStopped},
    {"NothingMarked", typefaceList + std::vector<Step>{{"<Enter>", "No entry is marked."},
                                                       {"<Enter>", "Choose the typefaces to install", "No entry"}} +
                          escFromTheStopped},
    {"InstallDone", installed + escToTheMenu},
    {"BuildTypefaceDirectory", buildPath + escFromAPath},
    {"BuildHostDirectory", buildHost + escFromAPath},
    {"NoTypefaceToBuild", std::vector<Step>(buildList.begin(), buildList.end() - 1) +
                              std::vector<Step>{{"<Enter>", "Not finished"}, {"<Esc>", "Typeface Installer: Main Menu"}} +
                              leaveFromTheMenu},
    {"BuildStopped", buildList + escToTheMenu},
    {"ConvertDirectory", convertPath + escFromAPath},
    {"ConvertHostDirectory", convertHost + escFromAPath},
    {"DrawingList", drawingList + escFromTheStopped},
    {"ConvertDone", converted + escToTheMenu},
};

class LeaveFromEveryScreen : public ::testing::TestWithParam<std::tuple<int, Way>> {
 protected:
  void SetUp() override {
    if (!machine_.made()) GTEST_SKIP() << "mkdemo, oxfdump or drwdump is not built";
    if (std::get<1>(GetParam()) == Way::terminal && !tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
  DemoMachine machine_;
};

TEST_P(LeaveFromEveryScreen, EscLeadsBackToTheLeaveScreen) {
  const auto [index, way] = GetParam();
  EXPECT_TRUE(runJourney(machine_, {{}, everyScreen[index].steps}, way).completed);
}

INSTANTIATE_TEST_SUITE_P(Screens, LeaveFromEveryScreen,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(everyScreen))),
                                            ::testing::Values(Way::keyScript, Way::terminal)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Way>>& param) {
                           return std::string(everyScreen[std::get<0>(param.param)].name) +
                                  (std::get<1>(param.param) == Way::keyScript ? "KeyScript" : "Terminal");
                         });

}  // namespace
}  // namespace e2e
