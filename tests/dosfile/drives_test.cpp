// The start-up directory, drive letters and the search along PATH.
#include <filesystem>

#include "dosfile/fixture.h"
#include "dosfile/recording_dos.h"

namespace dosfile_test {
namespace {

namespace fs = std::filesystem;

// Checks the recorded start directory, the test for a drive letter and the search along PATH.
// Settings changed in dosConfig take effect with applyDos, so each round sets them, applies them
// and then calls the code under test. Where a different kind of DOS is needed, a subclass of
// RecordingDos wraps the fixture's and is installed in a temporary machine. The fixture's machine
// is put back before that wrapper goes out of scope.
class DrivesTest : public FileServicesTest {};

// A DOS without the remote-drive IOCTL, as older versions were.
class OldDos : public RecordingDos {
 public:
  using RecordingDos::RecordingDos;
  // Failing here makes checkDrive take its other way of finding out, selecting the drive; the bool
  // is left untouched because a failed call has no answer to give.
  platform::DosResult ioctlIsRemote(std::uint8_t, bool&) override {
    return platform::DosResult::failure(platform::dosErrors::invalidFunction);
  }
};

// A DOS with an environment of its own.
class EnvironmentDos : public RecordingDos {
 public:
  EnvironmentDos(platform::Dos& inner, std::vector<std::string> environment)
      : RecordingDos(inner), environment_(std::move(environment)) {}
  // The reference points into this object, so it holds as long as the wrapper lives.
  const std::vector<std::string>& environment() override { return environment_; }

 private:
  std::vector<std::string> environment_;
};

TEST_F(DrivesTest, StartDirectoryIsDriveColonBackslashAndTheDirectory) {
  fs::create_directories(tempDrive('C') / "FONTS" / "SUB");
  // Called for its effect alone: drive D has to exist before it can be made current below.
  tempDrive('D');
  // The root keeps its backslash, while a deeper directory is recorded without a closing one.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\", "C:\\"},
      {"C:\\FONTS", "C:\\FONTS"},
      {"C:\\FONTS\\SUB", "C:\\FONTS\\SUB"},
      {"D:\\", "D:\\"},
  };
  for (const auto& [cwd, expected] : cases) {
    SCOPED_TRACE(cwd);
    dosConfig().currentDirectory = cwd;
    applyDos();
    ASSERT_TRUE(dosfile::recordStartDirectory());
    EXPECT_STREQ(dosfile::startDirectory, expected);
  }
}

TEST_F(DrivesTest, CheckDriveKnowsTheMappedLetters) {
  tempDrive('A');
  // '@' and '[' are the neighbours of 'A' and 'Z', and '{' follows 'z', which catches range checks
  // that are off by one. '\xC1' is 'A' with the top bit set and must not be taken for it.
  const std::pair<char, char> cases[] = {
      {'a', 'A'}, {'A', 'A'}, {'c', 'C'}, {'C', 'C'}, {'q', 0},  {'Z', 0},
      {'1', 0},   {'[', 0},   {'@', 0},   {'{', 0},   {'\0', 0}, {'\xC1', 0},
  };
  for (const auto& [letter, expected] : cases)
    EXPECT_EQ(dosfile::checkDrive(letter), expected) << "letter " << int(static_cast<unsigned char>(letter));

  // Without the IOCTL the drive is tried by selecting it; the current drive stays as it was.
  OldDos old(dos());
  platform::Machine spied{video(), keyboard(), old};
  platform::installMachine(&spied);
  for (const auto& [letter, expected] : cases) {
    EXPECT_EQ(dosfile::checkDrive(letter), expected)
        << "old DOS, letter " << int(static_cast<unsigned char>(letter));
    // Drives count from A as 0, so 2 is drive C. Trying letter A selects drive 0 for a moment, and
    // this shows that the old selection came back.
    EXPECT_EQ(dos().currentDrive(), 2);
  }
  machine().install();

  for (auto& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.startEmpty = true;
  applyDos();
  EXPECT_EQ(dosfile::checkDrive('a'), 'A') << "an empty diskette drive is there all the same";
}

TEST_F(DrivesTest, FindOnPathSearchesThePathOnlyForBareNames) {
  const fs::path hostC = tempDrive('C');
  const fs::path hostD = tempDrive('D');
  kftest::writeHostFile(hostC / "BIN" / "KFINSTAL.SCR", "bin");
  kftest::writeHostFile(hostD / "TOOLS" / "KFINSTAL.SCR", "tools");
  kftest::writeHostFile(hostC / "ROOT.SCR", "root");
  kftest::writeHostFile(hostC / "WORK" / "HERE.SCR", "here");
  fs::create_directories(hostC / "EMPTY");
  // Two deep directories: with "\KFINSTAL.SCR" the first gives a candidate of 69 characters, which
  // fits the buffer, the second one of 70, which does not.
  std::string fits = "C:";
  std::string tooLong = "C:";
  fs::path fitsHost = hostC;
  fs::path tooLongHost = hostC;
  // Six levels of eight characters with their backslashes give 2 + 6 * 9 = 56. The second path
  // ends in a nine-character level, MMMMMMM.M, and so comes to 57.
  for (int i = 0; i < 6; ++i) {
    const std::string level = i < 5 ? "LLLLLLLL" : "MMMMMMMM";
    fits += "\\" + level;
    fitsHost /= level;
    const std::string longer = i < 5 ? level : "MMMMMMM.M";
    tooLong += "\\" + longer;
    tooLongHost /= longer;
  }
  // The 1 is the joining backslash and the 12 the length of KFINSTAL.SCR.
  ASSERT_EQ(fits.size() + 1 + 12, 69u);
  ASSERT_EQ(tooLong.size() + 1 + 12, 70u);
  kftest::writeHostFile(fitsHost / "KFINSTAL.SCR", "fits");
  // The file really exists in the long directory, so passing over it below is due to the length of
  // the candidate and not to a missing file.
  kftest::writeHostFile(tooLongHost / "KFINSTAL.SCR", "too long");

  struct Case {
    std::string path;
    const char* name;
    std::string expected;  // "": not found
  };
  // Names with a drive or directory come back unchanged even though no such file was made, so
  // success there does not mean that the file exists. A candidate that is too long does not end
  // the search; the next element is still tried.
  const Case cases[] = {
      {"C:\\BIN", "HERE.SCR", "HERE.SCR"},  // in the current directory: PATH is not looked at
      {"C:\\BIN", "KFINSTAL.SCR", "C:\\BIN\\KFINSTAL.SCR"},
      {"C:\\BIN\\", "KFINSTAL.SCR", "C:\\BIN\\KFINSTAL.SCR"},
      {"C:\\EMPTY;D:\\TOOLS", "KFINSTAL.SCR", "D:\\TOOLS\\KFINSTAL.SCR"},
      {"C:\\EMPTY;;C:\\BIN", "ROOT.SCR", "\\ROOT.SCR"},  // the empty element is the root
      {"C:\\EMPTY", "KFINSTAL.SCR", ""},
      {"", "KFINSTAL.SCR", ""},
      {"C:\\BIN", "A:KFINSTAL.SCR", "A:KFINSTAL.SCR"},  // a drive or directory in the name: no search
      {"C:\\BIN", "SUB\\KFINSTAL.SCR", "SUB\\KFINSTAL.SCR"},
      {"C:\\BIN", "SUB/KFINSTAL.SCR", "SUB/KFINSTAL.SCR"},
      {fits, "KFINSTAL.SCR", fits + "\\KFINSTAL.SCR"},
      {tooLong + ";C:\\BIN", "KFINSTAL.SCR", "C:\\BIN\\KFINSTAL.SCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("PATH=" + c.path + " name " + c.name);
    dosConfig().currentDirectory = "C:\\WORK";
    dosConfig().path = c.path;
    applyDos();
    const char* found = dosfile::findOnPath(c.name);
    if (c.expected.empty()) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found, c.expected);
    }
  }
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(DrivesTest, OnlyTheUpperCasePathVariableIsUsed) {
  kftest::writeHostFile(tempDrive('C') / "BIN" / "KFINSTAL.SCR", "bin");
  dosConfig().currentDirectory = "C:\\BIN";
  applyDos();
  // The root holds no KFINSTAL.SCR, so from here the file can be found through PATH but not in the
  // current directory.
  ASSERT_EQ(dos().setCurrentDirectory("C:\\").ok(), true);
  // PATHX shares its first four letters with PATH, so the name has to be matched up to the equals
  // sign.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"path=C:\\BIN"}, nullptr},
      {{"Path=C:\\BIN"}, nullptr},
      {{"PATHX=C:\\BIN"}, nullptr},
      {{"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\BIN"}, "C:\\BIN\\KFINSTAL.SCR"},
      {{"PATH=", "PATH=C:\\BIN"}, nullptr},  // the first one counts, and it is empty
  };
  for (const auto& [environment, expected] : cases) {
    SCOPED_TRACE(environment.front());
    EnvironmentDos custom(dos(), environment);
    platform::Machine spied{video(), keyboard(), custom};
    platform::installMachine(&spied);
    const char* found = dosfile::findOnPath("KFINSTAL.SCR");
    machine().install();
    if (!expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found, expected);
    }
  }
}

}  // namespace
}  // namespace dosfile_test
