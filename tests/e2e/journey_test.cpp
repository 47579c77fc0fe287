// The sample script's first journey, the same way twice: typed into the real program in tmux, and
// typed by a key script with the screens read back from the screen log. Start screen ("D" with an "O"
// branch), the main menu, the source drive prompt ("r"), the typeface directory edit ("N"), F1 help,
// back to the menu, leave ("Q"): exit status 255 and the terminal as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "harness.h"
#include "support/needs.h"
#include "support/screen_log_reader.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Two characters of text per column give the form of a logged attribute row: "07" repeated 80
// times is 160 characters for 80 columns. A count of zero or less gives an empty string.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Drive C: with the sample script, an empty diskette in A:.
class SampleMachine {
 public:
  // Both drive directories have to exist first: copy_file does not create the parent directory and
  // throws if it or the source is missing.
  SampleMachine() {
    fs::create_directories(dir_ / "C");
    fs::create_directories(dir_ / "A");
    fs::copy_file(sourceDir() / "examples" / "KFINSTAL.SCR", dir_ / "C" / "KFINSTAL.SCR");
  }
  // The extra arguments go after the two default drives. A second "--drive A:=..." among them adds
  // a diskette to the same drive and does not replace the first: the status then reads (1/2) where
  // it was (1/1).
  std::vector<std::string> options(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{
        "--cwd", "C:\\", "--drive", "C:=" + (dir_ / "C").string(), "--drive", "A:=" + (dir_ / "A").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // Names a path beside the directories C and A, so key scripts and logs kept there are not on
  // either emulated drive. It creates nothing; a caller that wants a directory makes it.
  fs::path file(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// GoogleTest builds a new fixture for each test, so machine_ starts fresh every time. Tests that
// need a second diskette make a SampleMachine of their own.
class TerminalJourney : public ::testing::Test {
 protected:
  // The key script tests further down use plain TEST and so run without tmux.
  void SetUp() override { KF_NEEDS(tmuxAvailable(), "tmux is not installed"); }
  SampleMachine machine_;
};

// Before keys that depend on a new screen, the test waits for a text of that screen, because the
// program draws at its own pace and a key sent too early would meet the wrong screen.
TEST_F(TerminalJourney, StartScreenMenuPromptsHelpAndQuit) {
  TmuxSession session(machine_.options());
  ASSERT_TRUE(session.waitFor("Press F1 at any time")) << session.screenText();
  EXPECT_NE(session.screenText().find("A: A (1/1)"), std::string::npos) << "status line:\n"
                                                                         << session.screenText();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("Typeface Installer: Main Menu")) << session.screenText();
  // The letter moves the menu bar to its entry and Enter then chooses it.
  session.sendKeys({"i", "Enter"});
  ASSERT_TRUE(session.waitFor("Source drive: A")) << session.screenText();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("C:\\KFFONTS")) << session.screenText();
  session.sendKeys({"X"});
  ASSERT_TRUE(session.waitFor("C:\\KFFONTSX")) << session.screenText();
  // Backspace takes the X off again, two Lefts put the cursor on the T, and Delete removes it:
  // C:\KFFONTS becomes C:\KFFONS.
  session.sendKeys({"BSpace", "Left", "Left", "Delete"});
  ASSERT_TRUE(session.waitFor("C:\\KFFONS")) << session.screenText();
  session.sendKeys({"F1"});
  ASSERT_TRUE(session.waitFor("Press ESC to close the help")) << session.screenText();
  session.sendKeys({"Escape"});
  // This waits for text of the screen under the box first; checking at once that the help text is
  // gone could look at the terminal before it was redrawn.
  ASSERT_TRUE(session.waitFor("press ENTER. ESC takes you back")) << session.screenText();
  EXPECT_EQ(session.screenText().find("Press ESC to close the help"), std::string::npos);
  session.sendKeys({"Escape"});  // clears the path
  session.sendKeys({"Escape"});  // and leaves it
  ASSERT_TRUE(session.waitFor("Typeface Installer: Main Menu")) << session.screenText();
  session.sendKeys({"l", "Enter"});
  ASSERT_TRUE(session.waitFor("Do you want to leave the installer now?")) << session.screenText();
  session.sendKeys({"y"});
  EXPECT_EQ(session.waitForExit(), 255) << session.screenText();
  // Line input and echo are on again, as a shell expects them.
  EXPECT_EQ(session.modesAfterExit(), "icanon echo");
  EXPECT_EQ(session.screenText().find("Typeface Installer"), std::string::npos)
      << "the installer's screen is left behind:\n"
      << session.screenText();
}

TEST_F(TerminalJourney, PlatformKeysChangeTheDisketteAndNeverReachTheInstaller) {
  SampleMachine twoDisks;
  fs::create_directories(twoDisks.file("A2"));
  // Two directories for A: make a stack of two diskettes, each shown by its directory's name, with
  // the first one in the drive at the start.
  TmuxSession session(twoDisks.options({"--drive", "A:=" + twoDisks.file("A2").string()}));
  ASSERT_TRUE(session.waitFor("A: A (1/2)")) << session.screenText();
  session.sendKeys({"F12"});
  ASSERT_TRUE(session.waitFor("A: A2 (2/2)")) << session.screenText();
  session.sendKeys({"S-F12"});
  ASSERT_TRUE(session.waitFor("A: empty")) << session.screenText();
  session.sendKeys({"F11"});
  ASSERT_TRUE(session.waitFor("Scroll Lock")) << session.screenText();
  session.sendKeys({"C-l"});
  // Still the start screen: none of these keys was passed on.
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitFor("Do you want to leave the installer now?")) << session.screenText();
  session.sendKeys({"Enter"});
  EXPECT_EQ(session.waitForExit(), 255) << session.screenText();
}

// The change has no row of its own at these heights, so it covers the bottom row for a while and
// also goes into the pane title.
TEST_F(TerminalJourney, WithoutAStatusLineADisketteChangeShowsOverTheBottomRowAndInTheTitle) {
  for (const int rows : {24, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    // A new machine for each height keeps the second round's log apart from the first's.
    SampleMachine twoDisks;
    fs::create_directories(twoDisks.file("A2"));
    const fs::path log = twoDisks.file("screens.log");
    TmuxSession session(
        twoDisks.options({"--drive", "A:=" + twoDisks.file("A2").string(), "--screen-log", log.string()}), 80,
        rows);
    ASSERT_TRUE(session.waitFor("Press F1 at any time")) << session.screenText();
    EXPECT_EQ(session.paneVariable("pane_title"), "kfinstal - A: A (1/2)");
    // Kept from before the key press, to compare with once the notice has gone.
    const std::string bottomBefore = session.screen().back();
    session.sendKeys({"F12"});
    ASSERT_TRUE(session.waitFor(" A: A2 (2/2)")) << session.screenText();
    // rfind with position 0 can match at the start of the row and nowhere else, so this is a
    // "starts with" test.
    EXPECT_EQ(session.screen().back().rfind(" A: A2 (2/2)", 0), 0u) << session.screenText();
    EXPECT_EQ(session.paneVariable("pane_title"), "kfinstal - A: A2 (2/2)");
    // The notice goes away by itself and no new text announces it, so there is nothing to wait for
    // but time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(session.screen().back(), bottomBefore) << "the bottom row is not drawn again";
    session.sendKeys({"Escape"});
    ASSERT_TRUE(session.waitFor("Do you want to leave the installer now?")) << session.screenText();
    session.sendKeys({"y"});
    EXPECT_EQ(session.waitForExit(), 255) << session.screenText();
    // tmux's own title (the host's name) is back: popped, not left at ours.
    EXPECT_EQ(session.paneVariable("pane_title").find("kfinstal"), std::string::npos)
        << "the title is not given back";
    // Read after waitForExit, when the program has finished with the log.
    std::ifstream in(log);
    const std::string screens{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(screens.find("Press F1 at any time"), std::string::npos);
    EXPECT_EQ(screens.find("(2/2)"), std::string::npos) << "the notice reached the screen log";
  }
}

TEST_F(TerminalJourney, WaitsForATooSmallTerminalToGrowAndDropsTheKeysTypedMeanwhile) {
  TmuxSession session(machine_.options(), 20, 10);
  ASSERT_TRUE(session.waitFor("Ctrl-C to leave.")) << session.screenText();
  // Every line within the 20 columns; the words whole.
  std::string notice;
  // The rows are joined with single spaces so that the wrapped sentence can be searched as one
  // line. A word split over two rows would get a space inside it and the search below would fail.
  for (const std::string& row : session.screen()) {
    EXPECT_LE(row.size(), 20u) << row;
    if (!row.empty()) notice += (notice.empty() ? "" : " ") + row;
  }
  EXPECT_NE(notice.find("needs a terminal of at least 80 x 24 (this one is 20 x 10)"), std::string::npos)
      << notice;
  session.sendKeys({"Enter"});  // typed blind: must not act on the start screen
  // Exactly the smallest size the notice accepts.
  session.resize(80, 24);
  ASSERT_TRUE(session.waitFor("Press F1 at any time")) << session.screenText();
  // Gives a wrongly kept Enter time to act; the start screen must still be there afterwards.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(session.screenText().find("Press F1 at any time"), std::string::npos)
      << "the Enter typed at the notice moved the start screen on:\n"
      << session.screenText();
  session.sendKeys({"Escape"});
  ASSERT_TRUE(session.waitFor("Do you want to leave the installer now?")) << session.screenText();
  session.sendKeys({"y"});
  EXPECT_EQ(session.waitForExit(), 255);
}

TEST_F(TerminalJourney, CtrlCAtTheNoticeEndsTheProgram) {
  // Wide enough but four rows short, so the height alone brings up the notice.
  TmuxSession session(machine_.options(), 80, 20);
  ASSERT_TRUE(session.waitFor("Ctrl-C to leave.")) << session.screenText();
  session.sendKeys({"C-c"});
  // 130 is 128 + 2, the shell's convention for a program ended by SIGINT.
  EXPECT_EQ(session.waitForExit(), 130) << session.screenText();
  EXPECT_TRUE(session.terminalSettingsRestored()) << session.screenText();
  EXPECT_EQ(session.modesAfterExit(), "icanon echo");
  // tmux reports here that the alternate screen has been left, and in the next check that the
  // cursor is visible again.
  EXPECT_EQ(session.paneVariable("alternate_on"), "0");
  EXPECT_EQ(session.paneVariable("cursor_flag"), "1");
  EXPECT_EQ(session.screenText().find("at least 80 x 24"), std::string::npos) << session.screenText();
}

TEST_F(TerminalJourney, RestoresTheTerminalWhenKilled) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    TmuxSession session(machine_.options());
    ASSERT_TRUE(session.waitFor("Press F1 at any time")) << session.screenText();
    const int pid = session.kfinstalPid();
    // This must stop the test before kill: a pid of 0 would signal the test's own process group,
    // and -1 every process it may signal.
    ASSERT_GT(pid, 0);
    ::kill(pid, signal);
    // For SIGTERM (15) this is 143, for SIGHUP (1) it is 129.
    EXPECT_EQ(session.waitForExit(), 128 + signal) << session.screenText();
    EXPECT_EQ(session.modesAfterExit(), "icanon echo") << signal;
    EXPECT_EQ(session.screenText().find("Press F1"), std::string::npos) << session.screenText();
  }
}

TEST(KeyScriptJourney, SameJourneyUnattendedWithTheScreenLog) {
  SampleMachine machine;
  const fs::path keys = machine.file("keys.txt"), log = machine.file("screen.log");
  // Spaces are keys too, so comments stand on lines of their own.
  writeFile(keys,
            "# start screen: the O branch's CR goes to the menu\n"
            "<Enter>\n"
            "# install: the source drive prompt, drive A:, then the typeface directory in the edit field\n"
            "i<Enter><Enter>\n"
            "X<Backspace><Left><Left><Del>\n"
            "# help, closed; the path cleared, back to the menu; leave\n"
            "<F1><Esc><Esc><Esc>l<Enter>y\n");
  const RunResult run = runKfinstal(machine.options({"--keys", keys.string(), "--screen-log", log.string()}));
  EXPECT_EQ(run.status, 255) << run.standardError;
  EXPECT_EQ(run.standardError, "");

  const auto screens = kftest::readScreenLog(log);
  // Guards the uses of screens[0] and screens.back() below, which need a log that is not empty.
  ASSERT_GE(screens.size(), 10u);
  // Entries are numbered from 1 without gaps.
  for (std::size_t i = 0; i < screens.size(); ++i) EXPECT_EQ(screens[i].number, static_cast<int>(i + 1));
  EXPECT_TRUE(screens[0].contains("Press F1 at any time")) << screens[0].dump();
  EXPECT_EQ(screens[0].keysRead, 0);
  // Returns the first screen with the text, or nullptr. The pointer leads into screens, so that
  // vector must stay unchanged while it is used.
  auto find = [&](const std::string& text) -> const kftest::LoggedScreen* {
    for (const auto& screen : screens)
      if (screen.contains(text)) return &screen;
    return nullptr;
  };
  ASSERT_TRUE(find("Typeface Installer: Main Menu"));
  ASSERT_TRUE(find("Source drive: A"));
  // The blank at the end keeps C:\KFFONTSX from matching, so this is the field before the X was
  // typed or after it was erased.
  const kftest::LoggedScreen* edit = find("C:\\KFFONTS ");
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->cursorVisible);
  EXPECT_EQ(edit->attributeAt(17, 6), 0x1F) << "the edit field's colour";
  ASSERT_TRUE(find("C:\\KFFONS"));
  ASSERT_TRUE(find("Press ESC to close the help"));
  ASSERT_TRUE(find("Do you want to leave the installer now?"));
  // The entry at exit: the cleared screen in the plain colour, cursor at the top left.
  const kftest::LoggedScreen& last = screens.back();
  // Every key of the script was read: 1 for the start screen, 3 to reach the path field, 5 for the
  // editing, 4 for F1 and the three Escs, 3 to leave. Comment lines and line ends do not count.
  EXPECT_EQ(last.keysRead, 16);
  EXPECT_TRUE(last.cursorVisible);
  EXPECT_EQ(last.cursorRow, 0);
  EXPECT_EQ(last.cursorColumn, 0);
  EXPECT_EQ(last.rows[0], std::string(80, ' '));
  EXPECT_EQ(last.attributes[0], repeat("07", 80));
}

TEST(KeyScriptJourney, MonochromeDisplayGetsTheMonochromeAttributes) {
  SampleMachine machine;
  const fs::path keys = machine.file("keys.txt"), log = machine.file("screen.log");
  // The script stops at the path field without leaving the installer, so that screen is the last
  // one logged and the exit status is 3, not 255.
  writeFile(keys, "<Enter>i<Enter><Enter>");
  const RunResult run =
      runKfinstal(machine.options({"--mono", "--keys", keys.string(), "--screen-log", log.string()}));
  EXPECT_EQ(run.status, 3);
  const auto screens = kftest::readScreenLog(log);
  ASSERT_FALSE(screens.empty());
  // The same cell of the edit field as in the test above, where the colour display has 0x1F.
  EXPECT_EQ(screens.back().attributeAt(17, 6), 0x70) << screens.back().dump();
}

}  // namespace
}  // namespace e2e
