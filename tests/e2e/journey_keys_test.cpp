// The keys a user meets on every screen of the sample script: F1 help (and where it has no meaning),
// the path field's editing keys, and the main menu driven with arrows, letters, Enter and Esc.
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

const std::string helpPrompt = "Press ESC to close the help";
const std::vector<Step> escToTheMenu =
    std::vector<Step>{{"<Esc>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu();
const std::vector<Step> escFromTheStopped = std::vector<Step>{{"<Esc>", "Not finished"}} + escToTheMenu;

struct HelpCase {
  const char* name;
  std::vector<Step> route;
  std::string help;  // a line of the screen's help text, or "" where F1 shows nothing
  std::string back;  // what the screen itself shows
  std::vector<Step> out;
};

const HelpCase helpCases[] = {
    {"StartScreen", start(), "This installer works in three steps", "Press F1 at any time",
     leaveFromTheMenu()},
    {"MainMenu", menu(), "Move the bar with the arrow keys, Home", "What would you like to do?",
     leaveFromTheMenu()},
    {"SourceDrive", sourceDrive(), "Type the letter of the drive that holds", "Source drive: A",
     escToTheMenu},
    {"PathField", installPath(), "Edit the path with the arrow keys", "C:\\KFFONTS",
     std::vector<Step>{{"<Esc>", "Step 2 of 3", "C:\\KFFONTS"}} + escToTheMenu},
    {"TypefaceList", typefaceList(), "Move through the list with the arrow keys",
     "Choose the typefaces to install", escFromTheStopped},
    {"DrawingList", drawingList(), "Each entry is a drawing", "Choose the drawings to convert",
     escFromTheStopped},
    {"ClosingScreen", drawingList() + std::vector<Step>{{"<Space><Enter>", "The converted drawings are in"}},
     "Press ENTER to return to the main menu.", "The converted drawings are in", escToTheMenu},
    {"LeaveScreen", menu() + std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"}},
     "Y or ENTER ends the installer", "Do you want to leave the installer now?",
     std::vector<Step>{{"y", programEnds}}},
    // A box over the screen takes no help.
    {"DiskPrompt", diskPrompt(), "", "Please put distribution disk 2", escFromTheStopped},
};

class HelpOnEveryScreen : public ::testing::TestWithParam<std::tuple<int, Way>> {
 protected:
  void SetUp() override {
    KF_NEEDS_DEMO(machine_);
    KF_NEEDS(std::get<1>(GetParam()) == Way::keyScript || tmuxAvailable(), "tmux is not installed");
  }
  DemoMachine machine_;
};

TEST_P(HelpOnEveryScreen, F1ShowsTheScreensHelpAndOnlyEscClosesIt) {
  const auto [index, way] = GetParam();
  const HelpCase& c = helpCases[index];
  std::vector<Step> steps = c.route;
  const std::size_t before = steps.size() - 1;
  if (c.help.empty()) {
    steps.push_back({"<F1>", c.back, helpPrompt});
  } else {
    steps.push_back({"<F1>", c.help});
    steps.push_back({"", helpPrompt});
    steps.push_back({"<Enter>", c.help});  // Enter does not close it
    steps.push_back({"<Esc>", c.back, helpPrompt});
  }
  const std::size_t after = steps.size() - 1;
  const JourneyResult result = runJourney(machine_, {{}, steps + c.out}, way);
  ASSERT_TRUE(result.completed);
  if (way == Way::keyScript) {
    // The screen under the help box comes back exactly.
    const kftest::LoggedScreen& was = result.screens[result.stepScreen[before]];
    const kftest::LoggedScreen& is = result.screens[result.stepScreen[after]];
    EXPECT_EQ(is.rows, was.rows) << is.dump();
    EXPECT_EQ(is.attributes, was.attributes);
    // The drive prompt's cursor stands on the letter, one column before the output position, and the
    // box puts the cursor back at the output position.
    const int moved = std::string(c.name) == "SourceDrive" ? 1 : 0;
    EXPECT_EQ(std::tie(is.cursorVisible, is.cursorRow), std::tie(was.cursorVisible, was.cursorRow));
    EXPECT_EQ(is.cursorColumn, was.cursorColumn + moved);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, HelpOnEveryScreen,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(helpCases))),
                                            everyWay()),
                         [](const ::testing::TestParamInfo<std::tuple<int, Way>>& param) {
                           return std::string(helpCases[std::get<0>(param.param)].name) +
                                  nameOfWay(std::get<1>(param.param));
                         });

class KeysJourney : public JourneyTest {};

TEST_P(KeysJourney, ThePathFieldEditsAndTheInstallUsesThePathInUpperCase) {
  run({{},
       installPath() +
           std::vector<Step>{
               {"<Esc>", "Step 2 of 3", "C:\\KFFONTS"},  // Esc first clears the proposal
               {"c:\\fonts", "c:\\fonts"},
               {"<Space><Home><Right><Right><Right>my", "c:\\myfonts"},  // a space is refused; insert
               {"<Ins><End><Left>X", "c:\\myfontX"},                     // typed over
               {"<Backspace>", "c:\\myfont", "c:\\myfontX"},
               {"<Home><Del>", ":\\myfont", "c:\\myfont"},
               {"<Left><Ins>c", "c:\\myfont"},  // nothing left of the start; inserting again
               {"<Enter>", "Please put distribution disk 2"},
           } +
           afterDiskOne() +
           std::vector<Step>{{"<Space><Enter>", "Please put distribution disk 1"},
                             {"<Insert A 1><Enter>", "The typefaces you chose are now in the typeface"}} +
           backToTheMenuAndLeave()});
  // The directory was made with the path as the installer upper-cased it.
  const fs::path made = machine_.driveC() / "MYFONT";
  EXPECT_TRUE(fs::exists(made / "KF1002.TDF"));
  EXPECT_TRUE(fs::exists(made / "QV001002.OLN"));
}

TEST_P(KeysJourney, ThePathFieldTakesAtMost68Characters) {
  const std::string typed(70, 'A');
  run({{},
       installPath() +
           std::vector<Step>{{"<Esc>", "Step 2 of 3", "C:\\KFFONTS"},
                             {typed, typed.substr(0, 68), typed.substr(0, 69)},
                             {"<Esc>", "Step 2 of 3", "AAAA"},
                             {"<Esc>", "Typeface Installer: Main Menu"}} +
           leaveFromTheMenu()});
}

// The menu's entries, top to bottom, by a text of the details panel that the current entry shows.
const char* const entryDetails[] = {"Copies the typefaces you choose", "Makes the drawing program's font",
                                    "Copies drawings to the drawing", "Ends the installer."};

TEST_P(KeysJourney, TheMenuFollowsArrowsLettersAndEnter) {
  // Each step's keys and the entry current after them.
  const std::vector<std::pair<std::string, int>> moves{
      {"", 0},      {"<Down>", 1}, {"<Down><Down>", 3}, {"<Down>", 0}, {"<Up>", 3}, {"<Home>", 0},
      {"<End>", 3}, {"<PgUp>", 0}, {"<PgDn>", 3},       {"c", 2},      {"x", 2},    {"b", 1},
  };
  std::vector<Step> steps = menu();
  const std::size_t first = steps.size() - 1;
  for (std::size_t i = 1; i < moves.size(); ++i)
    steps.push_back({moves[i].first, entryDetails[moves[i].second]});
  steps = steps +
          std::vector<Step>{{"c<Enter>", "The drawings to convert are taken from this"},
                            {"<Esc>", "Step 1 of 3", "C:\\"},
                            {"<Esc>", "Typeface Installer: Main Menu"},
                            {"<Esc>", "Do you want to leave the installer now?"},
                            {"n", "Typeface Installer: Main Menu"}} +
          leaveFromTheMenu();
  const JourneyResult result = run({{}, steps});
  ASSERT_TRUE(result.completed);
  if (GetParam() != Way::keyScript) return;
  // The bar: the current entry's row (from row 6) in the highlight colour, the others not.
  const int highlight = result.screens[result.stepScreen[first]].attributeAt(6, 4);
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const kftest::LoggedScreen& screen = result.screens[result.stepScreen[first + i]];
    for (int entry = 0; entry < 4; ++entry)
      EXPECT_EQ(screen.attributeAt(6 + entry, 4) == highlight, entry == moves[i].second)
          << "after " << moves[i].first << ", entry " << entry << "\n"
          << screen.dump();
  }
  EXPECT_NE(highlight, result.screens[result.stepScreen[first]].attributeAt(7, 4));
}

TEST_P(KeysJourney, CtrlBreakIsAKeyLikeAnyOtherAndClosesAPrompt) {
  // Ctrl-C in the terminal: the program does not end; the menu and the path field refuse it, and a
  // box closes with it, as with Esc. (Each step types at a screen that keeps type-ahead.)
  run({{},
       menu() +
           std::vector<Step>{{"<CtrlBreak><Down>", "Makes the drawing program's font"},
                             {"<Up><Enter>", "Source drive: A"},
                             {"<Enter>", "C:\\KFFONTS"},
                             {"<CtrlBreak>X", "C:\\KFFONTSX"},
                             {"<Backspace><Enter>", "Please put distribution disk 2"},
                             {"<CtrlBreak>", "Not finished"}} +
           backToTheMenuAndLeave()});
}

INSTANTIATE_TEST_SUITE_P(Ways, KeysJourney, everyWay(), wayName);

}  // namespace
}  // namespace e2e
