// Installing the demo machine's typefaces from its three diskettes, unattended with --keys and in a
// real terminal with the platform key that swaps diskettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "harness.h"
#include "journey_driver.h"
#include "support/dejavu_forge.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;

using e2e::readFile;

// Installs the demo machine's typefaces from three diskettes kept as folders and compares every
// demo file on drive C: with its source. A fresh machine is made by mkdemo for each test, and the
// options it wrote tell kfinstal which folder is which drive. The tests differ in who changes the
// diskettes: the key script, kfinstal itself with --auto-disks, or a person's keys in a tmux
// terminal. Unattended runs are also judged by their screen log, which shows what was asked and
// whether a message box came up.
class DemoInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    KF_NEEDS(!e2e::mkdemoBinary().empty(), "mkdemo is not built");
    KF_NEEDS(std::filesystem::exists(kftest::dejaVuSans),
             "needs " << kftest::dejaVuSans << " (fonts-dejavu-core)");
    const std::string command = "'" + e2e::mkdemoBinary().string() + "' '" + demo().string() + "' >/dev/null";
    // When mkdemo fails, this fatal failure keeps the test body from running.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  fs::path demo() const { return dir_ / "demo"; }

  // The options mkdemo wrote for this machine, one a line: "--drive A:=..." and the like.
  std::vector<std::string> demoOptions() const {
    return e2e::demoOptions(demo());
  }

  // Where each installed file came from: its diskette.
  fs::path sourceOf(const std::string& name) const {
    // The first disk holding the name wins; a name on no disk gives an empty path.
    for (const char* disk : {"DISK1", "DISK2", "DISK3"})
      if (fs::exists(demo() / disk / name)) return demo() / disk / name;
    return {};
  }

  void expectEverythingInstalled() const {
    const fs::path installed = demo() / "C" / "KFFONTS";
    for (const char* name : e2e::demoFiles) {
      // Stops at the first missing file, before it is read; the calling test itself goes on.
      ASSERT_TRUE(fs::exists(installed / name)) << name;
      EXPECT_EQ(readFile(installed / name), readFile(sourceOf(name))) << name;
    }
    // No temporary file under these two names may remain beside the installed typefaces; other
    // stray names are not looked for.
    EXPECT_FALSE(fs::exists(installed / "KF0001XX.TMP"));
    EXPECT_FALSE(fs::exists(installed / "KF0002XX.TMP"));
  }

  e2e::TempDir dir_;
};

TEST_F(DemoInstall, UnattendedWithAKeyScript) {
  const fs::path keys = dir_ / "install.keys";
  // Each <Insert A n> stands before the <Enter> that tells the installer to go on, so the disk is
  // in the drive when it is read. Copying takes five changes, 1 3 2 3 2, for three disks because
  // the list is sorted by typeface and not by disk. Another list order or another spread of files
  // over the disks needs another sequence here.
  e2e::writeFile(
      keys,
      "# The start screen, then \"Install typefaces\" in the menu; drive A:, the proposed directory,\n"
      "# accepted with disk 2 in the drive: the installer asks for disk 1 first.\n"
      "<Enter><Enter><Enter><Insert A 2><Enter>\n"
      "<Insert A 1><Enter>\n"
      "# Reading the descriptions asks for disk 2, then disk 3.\n"
      "<Insert A 2><Enter><Insert A 3><Enter>\n"
      "# Every typeface, then the diskettes in the order of the sorted list.\n"
      "<F5><Enter>\n"
      "<Insert A 1><Enter><Insert A 3><Enter><Insert A 2><Enter><Insert A 3><Enter><Insert A 2><Enter>\n"
      "# Done: back to the menu, and leave.\n"
      "<Enter><Esc>Y\n");
  const fs::path log = dir_ / "screen.log";
  std::vector<std::string> arguments = demoOptions();
  arguments.insert(arguments.end(), {"--keys", keys.string(), "--screen-log", log.string()});
  const e2e::RunResult result = e2e::runKfinstal(arguments);
  EXPECT_EQ(result.status, 255) << result.standardError;
  expectEverythingInstalled();
  const std::string screens = readFile(log);
  for (const char* text : {"Please put distribution disk 1", "Please put distribution disk 2",
                           "Please put distribution disk 3", "* DejaVu Serif Book", "IMAGE: Bold humanist",
                           "Step 3 of 3: copying the typefaces", "Do you want to leave the installer now?"})
    EXPECT_NE(screens.find(text), std::string::npos) << text;
  // The requests for a disk are not message boxes of this kind: they must appear above, while this
  // caption must not.
  EXPECT_EQ(screens.find(" PROBLEM "), std::string::npos) << "the demo's install shows no message box";
  // Compares where each request first appears in the log. A missing request for disk 1 would give
  // npos, the largest value, and fail; one for disk 2 is already caught by the loop above.
  EXPECT_LT(screens.find("Please put distribution disk 1"), screens.find("Please put distribution disk 2"))
      << "with disk 2 in the drive, disk 1 is asked for before anything is read";
}

// The README's unattended example, as it stands there: no diskette is put in by the script.
std::string readmeInstallKeys() {
  // Reads the README line by line and collects what stands between the cat command and its closing
  // EOF, so the published example is what gets tested. The first such block is used.
  std::istringstream readme(readFile(e2e::sourceDir() / "README.md"));
  std::string keys;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.find("cat > /tmp/install.keys <<'EOF'") != std::string::npos) {
      inside = true;
    } else if (inside && line == "    EOF") {
      return keys;
    } else if (inside) {
      // Takes off the README's indentation of four: "    <Enter>" becomes "<Enter>". For a shorter
      // line the start is held to the line's length, since substr throws beyond it; an empty line
      // stays an empty line.
      keys += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    }
  }
  // Reached when the block is not found or has no closing line; keys already collected are
  // dropped, and the caller's check for an empty script fails.
  return {};
}

TEST_F(DemoInstall, TheReadmesUnattendedExampleWithAutoDisks) {
  const std::string keys = readmeInstallKeys();
  ASSERT_NE(keys, "") << "the README's example";
  // A script that put in diskettes itself would not show that --auto-disks does it.
  EXPECT_EQ(keys.find("<Insert"), std::string::npos) << keys;
  e2e::writeFile(dir_ / "install.keys", keys);
  const fs::path log = dir_ / "screen.log";
  std::vector<std::string> arguments = demoOptions();
  // With an empty drive at the start as well: then not even the "not ready" box comes.
  for (const std::vector<std::string>& start : {std::vector<std::string>{}, {"--empty", "A:"}}) {
    // Both runs use the same machine. Without this, files and screens left by the first could
    // satisfy the checks of the second; on the first pass there is nothing to remove.
    fs::remove_all(demo() / "C" / "KFFONTS");
    fs::remove(log);
    // A fresh copy for each run, so that options added for one do not pile up in the next.
    std::vector<std::string> run = arguments;
    run.insert(run.end(), start.begin(), start.end());
    run.insert(run.end(), {"--auto-disks", "--keys", (dir_ / "install.keys").string(), "--screen-log",
                           log.string()});
    const e2e::RunResult result = e2e::runKfinstal(run);
    EXPECT_EQ(result.status, 255) << result.standardError;
    // Even a warning fails here, as the README's example should run without complaint.
    EXPECT_EQ(result.standardError, "");
    expectEverythingInstalled();
    const std::string screens = readFile(log);
    EXPECT_NE(screens.find("The typefaces you chose are now in the typeface"), std::string::npos);
    EXPECT_EQ(screens.find("Please put distribution disk"), std::string::npos) << "no disk is asked for";
    EXPECT_EQ(screens.find(" PROBLEM "), std::string::npos) << "no box, not even \"not ready\"";
  }
}

TEST_F(DemoInstall, InATerminalWithAutoDisksNoDisketteIsAskedFor) {
  KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
  std::vector<std::string> options = demoOptions();
  options.push_back("--auto-disks");
  e2e::TmuxSession session(options);
  // With false the helper does not change diskettes, so a request for one would leave the install
  // stuck and the test failing.
  ASSERT_NO_FATAL_FAILURE(e2e::installEveryDemoTypeface(session, false));
  expectEverythingInstalled();
}

TEST_F(DemoInstall, InATerminalSwappingDiskettesWithThePlatformKey) {
  KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
  e2e::TmuxSession session(demoOptions());
  // With true the helper answers the requests by changing the diskette with the platform key; the
  // drive options alone are given to kfinstal.
  ASSERT_NO_FATAL_FAILURE(e2e::installEveryDemoTypeface(session, true));
  expectEverythingInstalled();
}

}  // namespace
