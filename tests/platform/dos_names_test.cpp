/*
 * Checks the DOS naming rules as plain functions, without drives or files on the host. Names in
 * DOS form are byte strings in a code page, so an escape such as \x82 is one page byte, while host
 * names are UTF-8. Tables of cases drive normalizing, wildcard matching and path resolution; an
 * empty optional, a PathError or -1 stands for a refusal.
 */
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(DosNames, NormalizesValidNamesAndRefusesOthers) {
  struct Case {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"readme.txt", "README.TXT"},
      {"KFINSTAL.SCR", "KFINSTAL.SCR"},
      {"a", "A"},
      {"NOEXT.", "NOEXT"},  // a trailing dot is DOS's way of saying "no extension"
      {"12345678.123", "12345678.123"},
      {"$~!#%&-@.^_`", "$~!#%&-@.^_`"},
      {"caf\x82.txt", "CAF\x90.TXT"},  // e acute to E acute in the page
      {"123456789.TXT", std::nullopt},
      {"NAME.TEXT", std::nullopt},
      {"A.B.C", std::nullopt},
      {".PROFILE", std::nullopt},
      {"", std::nullopt},
      {"TWO WORD", std::nullopt},
      {"A+B", std::nullopt},
      {"A*.TXT", std::nullopt},
      {"TAB\t", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeDosName(c.name), c.expected) << c.name;
  // The second argument lets wildcards through; without it a name such as A*.TXT is refused, as in
  // the table.
  EXPECT_EQ(normalizeDosName("*.t?t", true), "*.T?T");
}

// Both sides are expanded to blank-padded name and extension fields before they are compared. A ?
// also matches a blank, so FILE?.TXT finds FILE.TXT, but the blank in AC comes after the C, so A?C
// misses it. A * fills the rest of its field, which is why the ME in R*ME.TXT has no effect, and *
// without a dot leaves the extension blank.
TEST(DosNames, WildcardsFollowTheBlankPaddedForm) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README.TXT", true},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "README.TXT", false},
      {"*.", "NOEXT", true},
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "README.DOC", false},
      {"R*.T*", "README.TXT", true},
      {"R*ME.TXT", "RXYZ.TXT", true},
      {"FILE?.TXT", "FILE.TXT", true},
      {"FILE?.TXT", "FILE1.TXT", true},
      {"FILE?.TXT", "FILE12.TXT", false},
      {"????????.???", "A.B", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"KF0001??.TMP", "KF0001XX.TMP", true},
      {"*.OL?", "TIMES.OLN", true},
      {"*.OL?", "TIMES.OXF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fcbMatches(toFcbName(c.pattern), toFcbName(c.name)), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

// Mapping to DOS folds to capitals, so the trip back yields a capital E acute, not the original
// small one. A trailing dot is refused here, although normalizeDosName accepts it.
TEST(DosNames, HostNamesMapThroughTheCodePage) {
  EXPECT_EQ(dosNameFromHost("fonts"), "FONTS");
  EXPECT_EQ(dosNameFromHost("Caf\xC3\xA9.txt"), "CAF\x90.TXT");  // UTF-8 e acute
  EXPECT_EQ(dosNameFromHost("\xCE\xB1"), "\xE0");                // alpha is in the page
  EXPECT_EQ(dosNameFromHost("\xE2\x82\xAC"), std::nullopt);      // the euro sign is not
  EXPECT_EQ(dosNameFromHost("a long name.txt"), std::nullopt);
  EXPECT_EQ(dosNameFromHost("trailing."), std::nullopt);
  EXPECT_EQ(dosNameFromHost("\xC3"), std::nullopt);  // broken UTF-8
  EXPECT_EQ(hostNameFromDos("CAF\x90.TXT"), "CAF\xC3\x89.TXT");
}

// Surplus .. steps stop at the root: from FONTS\SUB, two of the four are used up and etc lands
// directly below it. A bad last component gives fileNotFound, a bad earlier one pathNotFound.
// hasFinal stays false when the path ends in a separator or a dot.
TEST(DosNames, PathsResolveAgainstTheCurrentDirectoryAndStayBelowTheRoot) {
  const std::vector<std::string> cwd = {"FONTS", "SUB"};
  struct Case {
    const char* path;
    PathError error;
    std::vector<std::string> components;
    bool hasFinal;
  } cases[] = {
      {"\\", PathError::none, {}, false},
      {"", PathError::none, {"FONTS", "SUB"}, false},
      {"x.oln", PathError::none, {"FONTS", "SUB", "X.OLN"}, true},
      {"..\\y", PathError::none, {"FONTS", "Y"}, true},
      {"..\\..\\..\\..\\etc", PathError::none, {"ETC"}, true},
      {"\\..\\a/b", PathError::none, {"A", "B"}, true},
      {".", PathError::none, {"FONTS", "SUB"}, false},
      {"\\FONTS\\", PathError::none, {"FONTS"}, false},
      {"\\a\\\\b", PathError::pathNotFound, {}, false},
      {"\\too-long-name\\b", PathError::pathNotFound, {}, false},
      {"\\dir\\bad+name", PathError::fileNotFound, {}, false},
      {"\\*\\b", PathError::pathNotFound, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> components;
    bool hasFinal = false;
    PathError error = resolveDosPath(c.path, cwd, false, components, hasFinal);
    EXPECT_EQ(error, c.error) << c.path;
    if (error != PathError::none) continue;
    EXPECT_EQ(components, c.components) << c.path;
    EXPECT_EQ(hasFinal, c.hasFinal) << c.path;
  }
}

// Drives count from 0 for A:, so the default of 2 is C:.
TEST(DosNames, DriveLetters) {
  std::string_view rest;
  EXPECT_EQ(splitDrive("a:\\x", 2, rest), 0);
  EXPECT_EQ(rest, "\\x");
  EXPECT_EQ(splitDrive("x", 2, rest), 2);
  EXPECT_EQ(splitDrive("1:x", 2, rest), -1);
}

}  // namespace
}  // namespace platform
