/*
 * Feeds argument lists to parseOptions and compares the resulting action, settings and error text.
 * Each test gets its own temporary tree with a few real directories, because drives are mapped to
 * directories on the host. Good lists must end in the run action with the virtual PC filled in,
 * help and version end the parsing early, and bad lists must give the error action with a message.
 */
#include "platform/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

class OptionsTest : public ::testing::Test {
 protected:
  OptionsTest() {
    std::string pattern = (fs::temp_directory_path() / "kf-options-XXXXXX").string();
    // mkdtemp writes the name it chose over the X characters, so it needs the string's own
    // writable buffer. The path it returns is copied into root_.
    root_ = mkdtemp(pattern.data());
    // One directory for a hard disk and three for diskettes. The name "missing", used in the
    // refusal test, must stay out of this list.
    for (const char* dir : {"c", "d1", "d2", "d3"}) fs::create_directory(root_ / dir);
  }
  ~OptionsTest() override { fs::remove_all(root_); }

  std::string dir(const char* name) const { return (root_ / name).string(); }

  ParsedOptions parse(std::vector<std::string> args) const { return parseOptions(args); }

  fs::path root_;
};

TEST_F(OptionsTest, BuildsTheVirtualPcFromDrivesAndDiskettes) {
  // Options with a value are given both as two arguments and with an equals sign. The letter in
  // "a:=" is lower case, and the later "A:=" must land on the same drive.
  const ParsedOptions parsed =
      parse({"--drive", "C:=" + dir("c"), "--drive=a:=" + dir("d1"), "--drive", "A:=" + dir("d2"), "--drive",
             "B:=" + dir("d3"), "--empty", "B:", "--write-protect=A:", "--free", "C:=100000", "--cwd", "C:\\",
             "--path", "C:\\BIN;A:\\"});
  ASSERT_EQ(parsed.action, ParsedOptions::Action::run) << parsed.error;
  const DosConfig& dos = parsed.options.dos;
  // Four --drive options make three drives, in the order each letter first appeared: C, A, B. The
  // second directory for A: is added as another diskette behind d1.
  ASSERT_EQ(dos.drives.size(), 3u);
  EXPECT_EQ(dos.drives[0].letter, 'C');
  EXPECT_EQ(dos.drives[0].hostDirectories, std::vector<std::string>{dir("c")});
  EXPECT_EQ(dos.drives[0].freeBytes, std::optional<std::uint64_t>(100000));
  EXPECT_EQ(dos.drives[1].letter, 'A');
  EXPECT_EQ(dos.drives[1].hostDirectories, (std::vector<std::string>{dir("d1"), dir("d2")}));
  EXPECT_TRUE(dos.drives[1].writeProtected);
  // --empty names B:, so A: must still start with a diskette in it although both are diskette
  // drives.
  EXPECT_FALSE(dos.drives[1].startEmpty);
  EXPECT_EQ(dos.drives[2].letter, 'B');
  EXPECT_TRUE(dos.drives[2].startEmpty);
  EXPECT_EQ(dos.currentDirectory, "C:\\");
  EXPECT_EQ(dos.path, "C:\\BIN;A:\\");
}

TEST_F(OptionsTest, WithoutDrivesCIsTheWorkingDirectory) {
  const ParsedOptions parsed = parse({});
  ASSERT_EQ(parsed.action, ParsedOptions::Action::run) << parsed.error;
  ASSERT_EQ(parsed.options.dos.drives.size(), 1u);
  EXPECT_EQ(parsed.options.dos.drives[0].letter, 'C');
  // The expected path is taken from the running process, so the test does not depend on where it
  // is started.
  EXPECT_EQ(parsed.options.dos.drives[0].hostDirectories,
            std::vector<std::string>{fs::current_path().string()});
  EXPECT_EQ(parsed.options.dos.currentDirectory, "C:\\");
  EXPECT_EQ(parsed.options.escDelayMs, 25);
  EXPECT_EQ(parsed.options.bell, BellMode::audible);
  EXPECT_EQ(parsed.options.colour, ColourChoice::automatic);
}

TEST_F(OptionsTest, ReadsTheRunAndDisplaySettings) {
  const ParsedOptions parsed =
      parse({"--keys", "k.txt", "--screen-log=s.log", "--mono", "--bell=visual", "--esc-delay", "100",
             "--trace", "t.log", "--check-script=X.SCR", "--fault", "read:3:device:11"});
  ASSERT_EQ(parsed.action, ParsedOptions::Action::run) << parsed.error;
  const Options& o = parsed.options;
  EXPECT_EQ(o.keysFile, "k.txt");
  EXPECT_EQ(o.screenLogFile, "s.log");
  EXPECT_EQ(o.colour, ColourChoice::mono);
  EXPECT_EQ(o.bell, BellMode::visual);
  EXPECT_EQ(o.escDelayMs, 100);
  EXPECT_EQ(o.traceFile, "t.log");
  EXPECT_EQ(o.checkScriptFile, "X.SCR");
  ASSERT_EQ(o.dos.faults.size(), 1u);
  // The fault "read:3:device:11" is split at its colons: the kind is read, it strikes the third
  // time, and the code is 11.
  EXPECT_EQ(o.dos.faults[0].kind, "read");
  EXPECT_EQ(o.dos.faults[0].nth, 3u);
  EXPECT_EQ(o.dos.faults[0].code, 11);
  // When both colour options are given, the later one counts.
  EXPECT_EQ(parse({"--mono", "--colour"}).options.colour, ColourChoice::colour);
  EXPECT_EQ(parse({"--bell", "off"}).options.bell, BellMode::off);
}

TEST_F(OptionsTest, HelpAndVersionWinOverWhateverFollows) {
  // Alone, --bogus is an error. Here it is never reached, because --help settles the action first.
  EXPECT_EQ(parse({"--help", "--bogus"}).action, ParsedOptions::Action::help);
  EXPECT_EQ(parse({"-h"}).action, ParsedOptions::Action::help);
  EXPECT_EQ(parse({"--version"}).action, ParsedOptions::Action::version);
  EXPECT_NE(helpText().find("--fault KIND:N:TYPE"), std::string::npos);
  EXPECT_NE(helpText().find("Ctrl-F4"), std::string::npos);
}

// The help is read in a terminal of 100 columns: a longer line wraps into the option column.
TEST_F(OptionsTest, HelpFitsOneHundredColumns) {
  std::istringstream help(helpText());
  // The length is counted in bytes, without the line end that getline removes. This equals the
  // columns for ASCII text, while a character of several bytes would count for more than it shows.
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 100u) << line;
}

TEST_F(OptionsTest, RefusesBadOptionsWithAReason) {
  // A missing value and an empty one are told apart: "--keys" at the end of the list needs a
  // value, while "--keys" with an empty string needs a file name. --empty has two refusals as
  // well, one for a drive nobody mapped and one for a mapped drive that takes no diskettes. The
  // delays -1 and 9999 lie on either side of the range 0 to 5000.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"script.scr"}, "unexpected argument \"script.scr\" (the installer takes no arguments)"},
      {{"--keys"}, "--keys needs a value"},
      {{"--keys", ""}, "--keys needs a file name"},
      {{"--screen-log="}, "--screen-log needs a file name"},
      {{"--trace="}, "--trace needs a file name"},
      {{"--check-script", ""}, "--check-script needs a file name"},
      {{"--mono=yes"}, "--mono takes no value"},
      {{"--drive", "C:" + dir("c")}, "--drive wants X:=DIR, not \"C:" + dir("c") + "\""},
      {{"--drive", "1:=" + dir("c")}, "--drive wants X:=DIR, not \"1:=" + dir("c") + "\""},
      {{"--drive", "C:="}, "--drive wants X:=DIR, not \"C:=\""},
      {{"--empty", "A:"}, "--empty A: names a drive that no --drive maps"},
      {{"--drive", "C:=" + dir("c"), "--empty", "C:"}, "--empty is for the diskette drives A: and B:"},
      {{"--write-protect", "Q"}, "--write-protect Q: names a drive that no --drive maps"},
      {{"--free", "C:=lots"}, "--free wants X:=BYTES, not \"C:=lots\""},
      {{"--bell=loud"}, "--bell is audible, visual or off, not \"loud\""},
      {{"--esc-delay=-1"}, "--esc-delay wants milliseconds from 0 to 5000, not \"-1\""},
      {{"--esc-delay=9999"}, "--esc-delay wants milliseconds from 0 to 5000, not \"9999\""},
  };
  for (const auto& [args, message] : cases) {
    const ParsedOptions parsed = parse(args);
    EXPECT_EQ(parsed.action, ParsedOptions::Action::error) << args[0];
    EXPECT_EQ(parsed.error, message) << args[0];
  }
  // What the virtual DOS refuses comes back as a bad option too.
  const std::vector<std::vector<std::string>> refused = {
      {"--drive", "C:=" + dir("missing")},
      {"--drive", "C:=" + dir("c"), "--cwd", "D:\\"},
      {"--fault", "nonsense"},
  };
  for (const auto& args : refused) {
    const ParsedOptions parsed = parse(args);
    // The last argument identifies the case, since two of the lists begin with the same --drive.
    EXPECT_EQ(parsed.action, ParsedOptions::Action::error) << args.back();
    EXPECT_FALSE(parsed.error.empty());
  }
}

}  // namespace
}  // namespace platform
