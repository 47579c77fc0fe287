/*
 * Runs the copy action on a table and selection built by hand and checks the files that arrive in
 * the destination directory. The action copies a typeface's description and outline under work
 * names first and gives them their final names only when both are there; the tests interrupt this
 * at different points by keys, disk changes and injected faults. They share the global typeface
 * table, the selection lists and the script's path answer with the action, so these are set before
 * it runs. Box answers are queued beforehand too, and an answer's callback looks at the disk in
 * the middle of a copy.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "install/actions.h"
#include "install/catalogue.h"
#include "install/install_fixture.h"
#include "install/selection.h"
#include "screen/screen.h"
#include "script/engine.h"
#include "support/screen_text.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;
using kftest::readHostFile;
using kftest::writeHostFile;

// Takes the calendar year and a month from 1 to 12, while std::tm counts years from 1900 and
// months from 0.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value lets mktime work out whether summer time applies on that date; a fixed 0
  // could shift the result by an hour.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The assertion leaves only this helper, not the calling test, but the test is still marked as
// failed.
void setModified(const fs::path& path, std::time_t when) {
  utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

std::time_t modified(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mtime;
}

class CopyTypefacesTest : public InstallTest {
 protected:
  // The destination matches the path the script answers by default. A test that changes
  // script::pathAnswer has to change this member as well, or it looks in the wrong directory.
  CopyTypefacesTest() {
    startInstaller();
    destination = tempDrive('C') / "KFFONTS";
  }

  // The table and choice action 1 would leave: `faces` in this order, those with `chosen` marked.
  void choose(const std::vector<Face>& faces, const std::vector<bool>& chosen) {
    writeDistribution(faces);
    install::allocateTypefaceTable(install::catalogueCapacity);
    // Record i belongs to faces[i], so the flags set below refer to the same index. The display
    // name is made last in the loop because it is joined from the face name and form.
    for (std::size_t i = 0; i < faces.size(); ++i) {
      install::TypefaceRecord& r = install::typefaceTable.records[i];
      install::copyField(r.descriptionFile, descriptionName(faces[i]).c_str());
      install::copyField(r.outlineFile, outlineName(faces[i]).c_str());
      r.descriptionDisk = std::uint8_t(faces[i].descriptionDisk);
      r.outlineDisk = std::uint8_t(faces[i].outlineDisk);
      install::copyField(r.faceName, faces[i].face.c_str());
      install::copyField(r.fontForm, faces[i].form.c_str());
      install::setDisplayName(r);
    }
    install::typefaceTable.typefaceCount = int(faces.size());
    // The lists have to exist before the flags can be set in them.
    install::createSelectionLists(int(faces.size()));
    for (std::size_t i = 0; i < chosen.size(); ++i)
      install::selectionLists.selectedFlags[i] = chosen[i] ? 1 : 0;
  }

  // A typeface counts as installed only with both files; tests for a half-finished one look at the
  // single names instead.
  bool installed(const Face& face) const {
    return fs::exists(destination / descriptionName(face)) && fs::exists(destination / outlineName(face));
  }
  // KF0001XX.TMP holds the description while it waits for its outline; a copy that ends well or is
  // given up must leave neither name behind.
  bool workFilesLeft() const {
    return fs::exists(destination / "KF0001XX.TMP") || fs::exists(destination / "KF0002XX.TMP");
  }

  fs::path destination;
};

TEST_F(CopyTypefacesTest, CopiesTheChosenTypefacesIntoANewDirectory) {
  std::snprintf(script::pathAnswer, sizeof script::pathAnswer, "C:\\KFFONTS\\NEW");
  destination /= "NEW";
  // 40000 bytes is more than a signed 16-bit count can hold (32767), so the comparison below also
  // covers a long outline.
  const Face chosen{.number = "1001", .face = "Alpha", .outlineBytes = std::string(40000, 'x')};
  const Face other{.number = "1002", .face = "Beta"};
  choose({chosen, other}, {true, false});
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_TRUE(installed(chosen));
  EXPECT_FALSE(installed(other));
  EXPECT_FALSE(workFilesLeft());
  EXPECT_EQ(readHostFile(destination / "QV001001.OLN"), chosen.outlineBytes);
  EXPECT_EQ(readHostFile(destination / "KF1001.TDF"), descriptionText(chosen));
  EXPECT_EQ(kftest::screenText(7, 15, 10), "Alpha Book");
  EXPECT_EQ(kftest::uniformAttr(7, 15, 10), screen::attributeOf(5)) << "progress lines are in colour 5";
  EXPECT_EQ(kftest::screenText(8, 15, 10), std::string(10, ' ')) << "one progress line per typeface";
}

TEST_F(CopyTypefacesTest, ReplacesAnOlderInstallationWithTheDiskettesDates) {
  const Face face{.number = "1001"};
  choose({face}, {true});
  // DOS keeps file times in steps of two seconds, so the date uses an even second that can come
  // back exactly.
  const std::time_t diskDate = localTime(2001, 2, 3, 10, 20, 30);
  setModified(disk(1) / "KF1001.TDF", diskDate);
  setModified(disk(1) / "QV001001.OLN", diskDate);
  writeHostFile(destination / "KF1001.TDF", "old description");
  writeHostFile(destination / "QV001001.OLN", "old outline");
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_EQ(readHostFile(destination / "QV001001.OLN"), "outline");
  EXPECT_EQ(readHostFile(destination / "KF1001.TDF"), descriptionText(face));
  EXPECT_EQ(modified(destination / "KF1001.TDF"), diskDate);
  EXPECT_EQ(modified(destination / "QV001001.OLN"), diskDate);
  EXPECT_FALSE(workFilesLeft());
}

TEST_F(CopyTypefacesTest, AsksForTheOutlinesDisketteAfterCopyingTheDescription) {
  const Face face{.number = "1001", .descriptionDisk = 1, .outlineDisk = 2};
  choose({face}, {true});
  // The callback runs while the box waits, before Enter is taken. At that moment the description
  // exists under its work name only, and changing the disk here lets the copy go on.
  answer("MSG mo1_msg05 [2]", {enter}, [this] {
    EXPECT_TRUE(fs::exists(destination / "KF0001XX.TMP"));
    EXPECT_FALSE(fs::exists(destination / "KF1001.TDF"))
        << "nothing is installed before both files are copied";
    insertDisk(2);
  });
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_TRUE(installed(face));
  // The disk change in the middle must not start a second progress line for the same typeface.
  EXPECT_EQ(kftest::screenText(8, 15, 10), std::string(10, ' '));
}

// The action does not group typefaces by diskette. With disk 1 in the drive, the order Alpha,
// Beta, Gamma needs disks 2, 1, 2 and so three prompts.
TEST_F(CopyTypefacesTest, DiskPromptsFollowTheTableOrder) {
  const Face alpha{.number = "1001", .descriptionDisk = 2, .outlineDisk = 2, .face = "Alpha"};
  const Face beta{.number = "1002", .face = "Beta"};
  const Face gamma{.number = "1003", .descriptionDisk = 2, .outlineDisk = 2, .face = "Gamma"};
  choose({alpha, beta, gamma}, {true, true, true});
  answer("MSG mo1_msg05 [2]", {enter}, [this] { insertDisk(2); });
  answer("MSG mo1_msg05 [1]", {enter}, [this] { insertDisk(1); });
  answer("MSG mo1_msg05 [2]", {enter}, [this] { insertDisk(2); });
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_TRUE(installed(alpha) && installed(beta) && installed(gamma));
}

// Disk 1 needs no prompt, so the description has already been copied when Esc answers the request
// for disk 2; that work file has to be removed on the way out.
TEST_F(CopyTypefacesTest, GivingUpAtTheOutlinePromptLeavesNoWorkFile) {
  const Face face{.number = "1001", .descriptionDisk = 1, .outlineDisk = 2};
  choose({face}, {true});
  answer("MSG mo1_msg05 [2]", {esc});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_FALSE(workFilesLeft());
  EXPECT_FALSE(fs::exists(destination / "KF1001.TDF"));
}

// Both typefaces are on disk 2, so there is one disk prompt. The waiting Esc is noticed only
// between typefaces, which lets Alpha finish; Enter in the second box then confirms stopping.
TEST_F(CopyTypefacesTest, EscTypedAheadStopsBeforeTheNextTypeface) {
  const Face first{.number = "1001", .descriptionDisk = 2, .outlineDisk = 2, .face = "Alpha"};
  const Face second{.number = "1002", .descriptionDisk = 2, .outlineDisk = 2, .face = "Beta"};
  choose({first, second}, {true, true});
  // Enter answers the prompt; the Esc typed with it waits in the keyboard buffer during the copy.
  answer("MSG mo1_msg05 [2]", {enter, esc}, [this] { insertDisk(2); });
  answer("MSG term_msg0", {enter});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_TRUE(installed(first)) << "typefaces copied before stay";
  EXPECT_FALSE(fs::exists(destination / "KF1002.TDF"));
  EXPECT_FALSE(workFilesLeft());
}

TEST_F(CopyTypefacesTest, WithoutSelectionListsNothingIsCopied) {
  writeDistribution({{.number = "1001"}});
  install::allocateTypefaceTable(install::catalogueCapacity);
  // The table is filled properly, so the missing selection lists are the only reason that nothing
  // is copied. The action still counts as successful and does not even create the directory.
  install::readCatalogue(install::catalogueCapacity);
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_FALSE(fs::exists(destination));
}

// Space marks the typeface before Esc cancels the list. The mark must not survive, or the
// following copy would install a choice the user gave up.
TEST_F(CopyTypefacesTest, AfterACancelledChoiceNothingIsCopied) {
  writeDistribution({{.number = "1001"}});
  answer("Face Book", {space, esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(CopyTypefacesTest, ProgressScrollsFromTheEleventhTypeface) {
  std::vector<Face> faces;
  for (int i = 1; i <= 12; ++i) {
    char number[16], face[32];
    std::snprintf(number, sizeof number, "%04d", 1000 + i);
    std::snprintf(face, sizeof face, "Face %02d", i);
    faces.push_back({.number = number, .face = face});
  }
  choose(faces, std::vector<bool>(12, true));
  EXPECT_TRUE(runAction(install::copyTypefaces));
  // Rows 7 to 16 hold ten lines. After twelve typefaces the first two have scrolled away, so row 7
  // shows Face 03 (7 - 4) and row 16 shows Face 12.
  for (int row = 7; row <= 16; ++row) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Face %02d Book", row - 4);
    EXPECT_EQ(kftest::screenText(row, 15, 12), expected) << "row " << row;
  }
  for (const Face& face : faces) EXPECT_TRUE(installed(face)) << face.number;
}

// A root path already ends in a backslash, while a path such as C:\KFFONTS needs one before the
// file name.
TEST_F(CopyTypefacesTest, DriveRootDestinationGetsNoSecondBackslash) {
  std::snprintf(script::pathAnswer, sizeof script::pathAnswer, "C:\\");
  destination = tempDrive('C');
  const Face face{.number = "1001"};
  choose({face}, {true});
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_TRUE(installed(face));
}

TEST_F(CopyTypefacesTest, FailedCopyRemovesItsWorkFilesAndKeepsTheOldInstallation) {
  const Face face{.number = "1001", .outlineBytes = std::string(20000, 'n')};
  choose({face}, {true});
  writeHostFile(destination / "KF1001.TDF", "old description");
  writeHostFile(destination / "QV001001.OLN", "old outline");
  platform::InjectedFault full;
  full.kind = "write";
  // The count so far plus 1 is the description's single write, so plus 2 strikes when one work
  // file is complete and the other just begun. Both have to go, and the old files must be
  // untouched.
  full.nth = dos().operationCount("write") + 2;  // the outline's first write
  full.deviceError = false;
  full.diskFull = true;
  full.code = 100;
  dos().injectFault(full);
  answer("MSG err_wrerr", {esc});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_FALSE(workFilesLeft());
  EXPECT_EQ(readHostFile(destination / "KF1001.TDF"), "old description");
  EXPECT_EQ(readHostFile(destination / "QV001001.OLN"), "old outline");
}

TEST_F(CopyTypefacesTest, FailedLastRenameRemovesTheHalfInstalledTypeface) {
  const Face face{.number = "1001"};
  choose({face}, {true});
  platform::InjectedFault fault;
  fault.kind = "rename";
  // The first rename succeeds and puts one file under its final name; the second fails. That first
  // file must then be deleted again along with the remaining work file, so no typeface is left
  // with one file.
  fault.nth = dos().operationCount("rename") + 2;
  fault.deviceError = false;
  fault.code = 31;
  dos().injectFault(fault);
  answer("MSG err_dkerr", {esc});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_FALSE(fs::exists(destination / "KF1001.TDF"));
  EXPECT_FALSE(fs::exists(destination / "QV001001.OLN"));
  EXPECT_FALSE(workFilesLeft());
}

// A read-only installed file is neither deleted nor replaced; the action goes on, and the new copy
// stays beside it under its work name until the next copy overwrites it.
TEST_F(CopyTypefacesTest, ReadOnlyInstalledFileIsKept) {
  const Face face{.number = "1001"};
  choose({face}, {true});
  writeHostFile(destination / "KF1001.TDF", "old description");
  // Removes the write permission for owner, group and others while leaving the other permission
  // bits alone, which makes the file read-only for the action.
  fs::permissions(destination / "KF1001.TDF",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(runAction(install::copyTypefaces));
  EXPECT_EQ(readHostFile(destination / "KF1001.TDF"), "old description");
  EXPECT_TRUE(fs::exists(destination / "KF0001XX.TMP"));
  // The outline is still replaced, as the read-only state of the description holds back that file
  // alone.
  EXPECT_EQ(readHostFile(destination / "QV001001.OLN"), "outline");
}

}  // namespace
}  // namespace installtest
