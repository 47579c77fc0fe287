/*
 * Checks directory searches: which names a pattern and an attribute mask select, in what order,
 * how a search ends, and what it reports of each file. The fixture lays out one host directory
 * before the virtual DOS is first built, and the tests walk it with findFirst followed by findNext
 * until a call fails. The FindData passed to both calls ties them together, so each search needs
 * its own.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "platform/dos_test_fixture.h"

namespace dostest {
namespace {

using platform::FindData;
namespace attr = platform::fileAttributes;
namespace dosErrors = platform::dosErrors;

class DosSearch : public DosTest {
 protected:
  // The names are chosen to differ in one respect each: lower and mixed case, no extension,
  // read-only, a directory with a file-like name, and a long name with spaces, which no search
  // here may give.
  DosSearch() {
    writeFile(c() / "TYPES" / "times.oln", "12345");
    writeFile(c() / "TYPES" / "TIMES.TDF", "x");
    writeFile(c() / "TYPES" / "Arial.OLN", "x");
    writeFile(c() / "TYPES" / "README", "x");
    writeFile(c() / "TYPES" / "a long name.oln", "x");
    writeFile(c() / "TYPES" / "LOCKED.OLN", "x");
    makeReadOnly(c() / "TYPES" / "LOCKED.OLN");
    fs::create_directory(c() / "TYPES" / "SUBDIR.OLN");
  }

  // Every name a search gives, in order; the last result's error in `end`.
  std::vector<std::string> names(std::string_view pattern, std::uint8_t attributes,
                                 std::uint16_t* end = nullptr) {
    std::vector<std::string> found;
    FindData data;
    platform::DosResult r = dos().findFirst(pattern, attributes, data);
    while (r.ok()) {
      found.emplace_back(data.name);
      r = dos().findNext(data);
    }
    // The error is findFirst's own when nothing matched, otherwise that of the findNext that ran
    // out.
    if (end) *end = r.error;
    return found;
  }
};

using Names = std::vector<std::string>;

// Names come back in upper case and sorted, whatever the host's spelling. A read-only file shows
// even with attributes 0, but SUBDIR.OLN needs the directory bit. "*" without a dot matches only
// names with no extension, hence README alone.
TEST_F(DosSearch, PatternsAndAttributesSelectSortedNames) {
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    Names expected;
  } cases[] = {
      {"C:\\TYPES\\*.*", 0, {"ARIAL.OLN", "LOCKED.OLN", "README", "TIMES.OLN", "TIMES.TDF"}},
      {"C:\\TYPES\\*.OLN", 0, {"ARIAL.OLN", "LOCKED.OLN", "TIMES.OLN"}},
      {"C:\\TYPES\\*.OLN", attr::directory, {"ARIAL.OLN", "LOCKED.OLN", "SUBDIR.OLN", "TIMES.OLN"}},
      {"C:\\TYPES\\*.*",
       attr::directory,
       {".", "..", "ARIAL.OLN", "LOCKED.OLN", "README", "SUBDIR.OLN", "TIMES.OLN", "TIMES.TDF"}},
      {"C:\\TYPES\\*", 0, {"README"}},
      {"c:\\types\\t*.*", attr::hidden | attr::system, {"TIMES.OLN", "TIMES.TDF"}},
      {"C:\\TYPES\\TIMES.???", 0, {"TIMES.OLN", "TIMES.TDF"}},
      {"C:\\TYPES\\?????.OLN", 0, {"ARIAL.OLN", "TIMES.OLN"}},
      {"C:\\TYPES\\times.oln", 0, {"TIMES.OLN"}},
      {"C:\\*.*", attr::directory, {"TYPES"}},  // the root has no "." or ".."
      {"C:\\*.*", 0, {}},
      {"C:\\TYPES\\*.*", attr::volumeLabel, {}},
  };
  for (const Case& c : cases) {
    std::uint16_t end = 0;
    EXPECT_EQ(names(c.pattern, c.attributes, &end), c.expected) << c.pattern << " " << int(c.attributes);
    EXPECT_EQ(end, c.expected.empty() ? dosErrors::fileNotFound : dosErrors::noMoreFiles) << c.pattern;
  }
}

TEST_F(DosSearch, BadPathsFailTheirOwnWay) {
  FindData data;
  EXPECT_EQ(dos().findFirst("C:\\NOWHERE\\*.*", 0, data).error, dosErrors::pathNotFound);
  // A wildcard counts only in the last part of the path: T* is not expanded to TYPES.
  EXPECT_EQ(dos().findFirst("C:\\T*\\*.*", 0, data).error, dosErrors::pathNotFound);
  EXPECT_EQ(dos().findFirst("Q:\\*.*", 0, data).error, dosErrors::pathNotFound);
  EXPECT_EQ(dos().findNext(data).error, dosErrors::noMoreFiles);  // never started
}

TEST_F(DosSearch, TheTransferAreaCarriesAttributeSizeDateAndTime) {
  // 15 March 2001, 10:20:31 local time: DOS keeps the even second below.
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 2 mean March 2001.
  local.tm_year = 101;
  local.tm_mon = 2;
  local.tm_mday = 15;
  local.tm_hour = 10;
  local.tm_min = 20;
  local.tm_sec = 31;
  // Lets mktime work out whether summer time applies on that date.
  local.tm_isdst = -1;
  std::time_t when = std::mktime(&local);
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (c() / "TYPES" / "times.oln").c_str(), times, 0), 0);

  FindData data;
  ASSERT_TRUE(dos().findFirst("C:\\TYPES\\TIMES.OLN", 0, data).ok());
  EXPECT_STREQ(data.name, "TIMES.OLN");
  EXPECT_EQ(data.attribute, 0);
  EXPECT_EQ(data.size, 5u);
  EXPECT_EQ(data.date, ((2001 - 1980) << 9) | (3 << 5) | 15);
  // Seconds are stored halved: 31 / 2 gives 15, which reads back as 10:20:30.
  EXPECT_EQ(data.time, (10 << 11) | (20 << 5) | 15);

  ASSERT_TRUE(dos().findFirst("C:\\TYPES\\LOCKED.OLN", 0, data).ok());
  EXPECT_EQ(data.attribute, attr::readOnly);
  ASSERT_TRUE(dos().findFirst("C:\\TYPES\\SUBDIR.OLN", attr::directory, data).ok());
  EXPECT_EQ(data.attribute, attr::directory);
  EXPECT_EQ(data.size, 0u);
}

TEST_F(DosSearch, TwoSearchesRunSideBySide) {
  FindData first;
  FindData second;
  ASSERT_TRUE(dos().findFirst("C:\\TYPES\\*.OLN", 0, first).ok());
  ASSERT_TRUE(dos().findFirst("C:\\TYPES\\*.TDF", 0, second).ok());
  // Starting the second search must not move the first, which goes on from ARIAL.OLN.
  ASSERT_TRUE(dos().findNext(first).ok());
  EXPECT_STREQ(first.name, "LOCKED.OLN");
  EXPECT_EQ(dos().findNext(second).error, dosErrors::noMoreFiles);
}

TEST_F(DosSearch, AHostNameInAnotherCaseShowsOnceAndTheExactSpellingWins) {
  writeFile(c() / "CASE" / "dup.txt", "lower");
  writeFile(c() / "CASE" / "DUP.TXT", "upper!");
  EXPECT_EQ(names("C:\\CASE\\*.*", 0), Names{"DUP.TXT"});
  FindData data;
  ASSERT_TRUE(dos().findFirst("C:\\CASE\\DUP.TXT", 0, data).ok());
  // Six bytes is "upper!"; the lower-case file holds five.
  EXPECT_EQ(data.size, 6u);
}

}  // namespace
}  // namespace dostest
