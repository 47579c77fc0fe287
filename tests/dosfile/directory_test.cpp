// Counting and listing matching files, and making a directory path level by level.
#include <filesystem>

#include "dosfile/fixture.h"

namespace dosfile_test {
namespace {

namespace fs = std::filesystem;

// Runs the match counting, the match listing and the directory maker against a temporary drive C,
// and compares their results with the host's tree, the boxes shown and the number of DOS calls.
// The matching tests share a fixed set of files, while the directory tests build their own. Faults
// and answering keys are set before a call, since a box waits for its key inside it. The boxes
// collect over a whole test, so they are cleared before a new expectation.
class DirectoryTest : public FileServicesTest {
 protected:
  fs::path hostC() { return tempDrive('C'); }
};

class MatchesTest : public DirectoryTest {
 protected:
  // The files are made out of alphabetical order, and SUB.TDF is a directory whose name fits the
  // pattern, so a count of five for *.TDF would mean that it was taken for a file.
  MatchesTest() {
    for (const char* name : {"B.TDF", "A.TDF", "D.TDF", "C.TDF", "NOTE.TXT"})
      kftest::writeHostFile(hostC() / name, "x");
    fs::create_directory(hostC() / "SUB.TDF");
    fs::permissions(hostC() / "D.TDF", fs::perms::owner_write,
                    fs::perm_options::remove);  // read-only counts too
  }
};

TEST_F(MatchesTest, CountsOrdinaryAndReadOnlyFilesButNoDirectories) {
  EXPECT_EQ(dosfile::countMatches("C:\\*.TDF"), 4);
  EXPECT_EQ(dosfile::countMatches("C:\\*.*"), 5);
  EXPECT_EQ(dosfile::countMatches("C:\\*.OLN"), 0);
  EXPECT_EQ(dosfile::countMatches("C:\\NOWHERE\\*.TDF"), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MatchesTest, ListsNeverMoreThanTheLimit) {
  struct Case {
    int limit;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"A.TDF"}},
      {3, {"A.TDF", "B.TDF", "C.TDF"}},
      {4, {"A.TDF", "B.TDF", "C.TDF", "D.TDF"}},
      {9, {"A.TDF", "B.TDF", "C.TDF", "D.TDF"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // A slot holds an 8.3 name and its terminator: 8 + 1 + 3 + 1 = 13. Ten slots are one more than
    // the largest limit tried, and the '#' filling reveals a write beyond the names reported.
    char slots[10][13];
    std::memset(slots, '#', sizeof slots);
    const int stored = dosfile::listMatches("C:\\*.TDF", slots, c.limit);
    // This must stop the test on a mismatch, because the loop below indexes the expected names by
    // the stored count.
    ASSERT_EQ(stored, static_cast<int>(c.names.size()));
    for (int i = 0; i < stored; ++i) EXPECT_STREQ(slots[i], c.names[i].c_str());
    for (int i = stored; i < 10; ++i)
      EXPECT_EQ(std::string(slots[i], 13), std::string(13, '#')) << "slot " << i << " was written";
  }
}

TEST_F(MatchesTest, ADeviceErrorPartWayThroughTheSearch) {
  injectDeviceError("find", 2, 2);  // the third search call: the second findNext
  pushKeys({enter});
  EXPECT_EQ(dosfile::countMatches("C:\\*.TDF"), 4) << "the retry goes on with the same search";
  EXPECT_EQ(boxes, std::vector<std::string>{"err_dnrdy"});

  boxes.clear();
  // One name has been found when the second search call fails, yet giving up returns -1 and not
  // the partial count.
  injectDeviceError("find", 12, 1);
  pushKeys({esc});
  char slots[4][13];
  EXPECT_EQ(dosfile::listMatches("C:\\*.TDF", slots, 4), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_dkerr"});
  expectGuardRemoved();

  // Even with no room for a name the first match is looked for, so the failing drive shows.
  boxes.clear();
  injectDeviceError("find", 12);
  pushKeys({esc});
  EXPECT_EQ(dosfile::listMatches("C:\\*.TDF", slots, 0), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_dkerr"});
  expectGuardRemoved();
}

TEST_F(DirectoryTest, MakesOnlyTheMissingLevels) {
  fs::create_directories(hostC() / "HAVE" / "THIS");
  struct Case {
    const char* path;
    unsigned made;      // directories created
    const char* check;  // a host directory that must exist afterwards
  };
  // A closing or doubled separator adds no level, lower-case names are created in upper case, and
  // paths without a leading backslash start at the current directory.
  const Case cases[] = {
      {"C:\\HAVE\\THIS\\NEW\\DEEPER", 2, "HAVE/THIS/NEW/DEEPER"},
      {"C:\\HAVE\\THIS", 0, "HAVE/THIS"},
      {"C:\\HAVE\\MORE\\", 1, "HAVE/MORE"},
      {"c:\\have\\lower", 1, "HAVE/LOWER"},
      {"REL\\PATH", 2, "REL/PATH"},
      {"C:ONDRIVE", 1, "ONDRIVE"},
      {"C:\\\\TWO\\\\SEPARATE", 2, "TWO/SEPARATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The counter runs on through the whole test, so the difference is what this path cost. It
    // also shows that no creation is attempted for levels already there.
    const unsigned before = dos().operationCount("mkdir");
    EXPECT_EQ(dosfile::makeDirectoryPath(c.path), 0);
    EXPECT_EQ(dos().operationCount("mkdir") - before, c.made);
    EXPECT_TRUE(fs::is_directory(hostC() / c.check));
    EXPECT_EQ(screen::messageArgument(), nullptr);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DirectoryTest, FailuresNameThePath) {
  kftest::writeHostFile(hostC() / "HAVE" / "AFILE", "x");
  struct Case {
    const char* path;
    bool mkdirRefused;  // DOS refuses the first directory creation
    const char* box;
  };
  // A file standing where a directory is needed gives err_fndir, whether it is the last level or
  // one above; a refused creation or an unknown drive gives err_ncdir.
  const Case cases[] = {
      {"C:\\HAVE\\AFILE\\BELOW", false, "err_fndir"},
      {"C:\\HAVE\\AFILE", false, "err_fndir"},
      {"C:\\HAVE\\NEW", true, "err_ncdir"},
      {"Q:\\NO\\DRIVE", false, "err_ncdir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.clear();
    dos().clearFaults();
    if (c.mkdirRefused) injectDosError("mkdir", 5);
    bool named = false;
    // The screen is searched from the callback, while the box is up; afterwards the message
    // argument has been reset.
    onBox = [&](const std::string&) { named = kftest::findOnScreen(std::string("] ") + c.path); };
    pushKeys({esc});
    EXPECT_EQ(dosfile::makeDirectoryPath(c.path), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{c.box});
    EXPECT_TRUE(named) << "the message names the path";
    EXPECT_EQ(screen::messageArgument(), nullptr);
  }
  EXPECT_FALSE(fs::exists(hostC() / "HAVE" / "NEW"));
}

}  // namespace
}  // namespace dosfile_test
