// --report: the account of a run, read back with jq and checked against the files the run left, the
// keys it was given and the way it ended.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "harness.h"
#include "support/dejavu_forge.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;

bool jqAvailable() {
  return std::system("jq --version >/dev/null 2>&1") == 0;
}

// jq's output lines for `filter` over the whole report (slurped: `.` is the array of its lines). A
// line that is not JSON makes jq fail, and the test with it.
std::vector<std::string> jq(const fs::path& report, const std::string& filter) {
  const std::string command = "jq -r -s '" + filter + "' '" + report.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pipe ? ::pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << command << "\n" << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

using e2e::installKeys;

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    KF_NEEDS(jqAvailable(), "jq is not installed");
    KF_NEEDS(!e2e::mkdemoBinary().empty(), "mkdemo is not built");
    KF_NEEDS(fs::exists(kftest::dejaVuSans), "needs " << kftest::dejaVuSans << " (fonts-dejavu-core)");
    const std::string command = "'" + e2e::mkdemoBinary().string() + "' '" + demo().string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    e2e::writeFile(dir_ / "install.keys", installKeys);
  }
  fs::path demo() const { return dir_ / "demo"; }
  std::vector<std::string> demoOptions() const { return e2e::demoOptions(demo()); }
  fs::path install(const std::string& name, const std::vector<std::string>& extra) {
    const fs::path report = dir_ / name;
    std::vector<std::string> arguments = demoOptions();
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"--report", report.string()});
    const e2e::RunResult run = e2e::runKfinstal(arguments);
    EXPECT_EQ(run.status, 255) << run.standardError;
    return report;
  }
  e2e::TempDir dir_;
};

TEST_F(Report, AnInstallTwiceIsAccountedForLineByLine) {
  const std::string keys = (dir_ / "install.keys").string();
  for (const char* round : {"renamed", "replaced"}) {
    SCOPED_TRACE(round);
    const fs::path report = install(std::string(round) + ".jsonl", {"--keys", keys});
    EXPECT_EQ(jq(report, ".[0].event, .[0].version, .[0].drives[0].drive, (.[0].drives[0].diskettes | length), "
                         ".[0].options.keys"),
              (std::vector<std::string>{"start", "0.1.0", "A:", "3", keys}));
    EXPECT_EQ(jq(report, ".[-1] | \"\\(.event) \\(.how) \\(.status)\""), std::vector<std::string>{"end quit 255"});
    // Actions 1 and 2 succeeded; none failed.
    const std::vector<std::string> actions =
        jq(report, ".[] | select(.event == \"action\") | \"\\(.number) \\(.name) \\(.outcome)\"");
    EXPECT_NE(std::find(actions.begin(), actions.end(), "1 installFromDisks succeeded"), actions.end());
    EXPECT_NE(std::find(actions.begin(), actions.end(), "2 copyTypefaces succeeded"), actions.end());
    for (const std::string& action : actions) EXPECT_EQ(action.find("failed"), std::string::npos) << action;
    // Each box asking for a disk is followed by the key script's change to that disk.
    const std::vector<std::string> asked = jq(
        report, "[.[] | select(.event == \"message\" or .event == \"diskette\")] | .[] | if .event == \"message\" "
                "then (.text | join(\" \") | capture(\"disk (?<n>[0-9])\").n) else \"\\(.by) \\(.inserted)\" end");
    ASSERT_EQ(asked.size(), 14u);
    for (std::size_t i = 0; i + 1 < asked.size(); i += 2) EXPECT_EQ(asked[i + 1], "key-script " + asked[i]);
    // The twelve installed files, each put in place by one rename as the host saw it, with the size it
    // has on the host; the work files leave no other line.
    const std::vector<std::string> placed =
        jq(report, ".[] | select(.event == \"host\" and .effect != \"created\") | \"\\(.effect) \\(.host) \\(.size)\"");
    ASSERT_EQ(placed.size(), 12u);
    for (const std::string& line : placed) {
      std::istringstream fields(line);
      std::string effect, host;
      std::uintmax_t size = 0;
      fields >> effect >> host >> size;
      EXPECT_EQ(effect, round);
      ASSERT_TRUE(fs::exists(host)) << line;
      EXPECT_EQ(fs::file_size(host), size) << line;
      EXPECT_EQ(fs::path(host).parent_path(), demo() / "C" / "KFFONTS");
    }
    EXPECT_EQ(jq(report, "[.[] | select(.event == \"host\" and .effect == \"created\")] | length"),
              std::vector<std::string>{"12"});
  }
}

TEST_F(Report, AutoDisksSaysWhichDiskItPutInAndAnEscIsACancel) {
  e2e::writeFile(dir_ / "auto.keys", "<Enter><Enter><Enter><Enter><Esc><Esc><Esc>Y\n");
  const fs::path report = install("auto.jsonl", {"--auto-disks", "--keys", (dir_ / "auto.keys").string()});
  const std::vector<std::string> changes =
      jq(report, ".[] | select(.event == \"diskette\") | \"\\(.by) \\(.wanted) \\(.inserted)\"");
  EXPECT_EQ(changes, (std::vector<std::string>{"auto-disks 2 2", "auto-disks 3 3"}));
  EXPECT_EQ(jq(report, ".[] | select(.event == \"action\" and .number == 1) | .outcome"),
            std::vector<std::string>{"cancelled"});
  EXPECT_EQ(jq(report, ".[-1].how"), std::vector<std::string>{"quit"});
}

// A signal ends the run: the lines so far are there, and the last says so, with the shell's status.
TEST_F(Report, ATerminatedRunEndsItsReportWithTheSignal) {
  KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
  const fs::path report = dir_ / "killed.jsonl";
  std::vector<std::string> options = demoOptions();
  options.insert(options.end(), {"--report", report.string()});
  e2e::TmuxSession session(options);
  ASSERT_TRUE(session.waitFor("Typeface Installer")) << session.screenText();
  session.sendKeys({"Enter"});
  ASSERT_TRUE(session.waitFor("What would you like to do?")) << session.screenText();
  const int pid = session.kfinstalPid();
  ASSERT_NE(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(session.waitForExit(), 128 + SIGTERM);
  EXPECT_EQ(jq(report, ".[0].event"), std::vector<std::string>{"start"});
  EXPECT_EQ(jq(report, ".[-1] | \"\\(.event) \\(.how) \\(.signal) \\(.status)\""),
            std::vector<std::string>{"end signal " + std::to_string(SIGTERM) + " " + std::to_string(128 + SIGTERM)});
}

}  // namespace
