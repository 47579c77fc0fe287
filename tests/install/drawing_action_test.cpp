// Actions 10 and 11 on a test machine: drawings in C:\DRAWSRC, converted copies in C:\HOST.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "binary/binary.h"
#include "install/drawing_file.h"
#include "forge/drawing_forge.h"
#include "install/drawings.h"
#include "install/install_fixture.h"
#include "install/selection.h"
#include "screen/state.h"
#include "script/engine.h"
#include "support/screen_text.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;
using install::drawingList;

// Identifiers 1001 and 1002 have entries, and so has 3, which must still never be converted.
constexpr const char* conversionTable = "&&tf_convert {\n1001,2001\n3,77\n1002,2002\n1001,9999\n}\n";

// Builds a drawing's bytes from its text description and returns them as a string, which is what
// the host file helpers read and write. A description that does not parse fails the test with the
// parser's message, but the function still goes on to build and return something: ASSERT needs a
// void function, so EXPECT is used here.
std::string forge(const std::string& description) {
  install::DrawingDescription drawing;
  std::string error;
  EXPECT_TRUE(install::parseDrawingDescription(description, drawing, error)) << error;
  const std::vector<std::uint8_t> bytes = install::buildDrawing(drawing);
  return std::string(bytes.begin(), bytes.end());
}

// Record 454 holds the typeface identifiers and record 418 the kind of the typeface in the same
// position; only kind 4 is renumbered. With the table above, entry 0 (1001, kind 4) becomes 2001
// and entry 2 (1002, kind 4) becomes 2002, while entry 3 (1001, kind 1) stays and 1005 has no
// replacement. Record 9 stands in front so that the tables have to be searched for.
constexpr const char* convertible =
    "kind 3\ncomment \"Site plan\"\n"
    "record 9 2 strings \"label\"\n"
    "record 454 1 words 1001 3 1002 1001 1005 0 0 0\n"
    "record 418 1 words 4 4 4 1 4 0 0 0\n";

// Tests add their drawings first, then run action 10, which leaves its list in drawingList and the
// choices in selectionLists, and then action 11, which works from those choices.
class DrawingTest : public InstallTest {
 protected:
  DrawingTest() {
    startInstaller(conversionTable);
    std::snprintf(script::typefaceDirectory, sizeof script::typefaceDirectory, "C:\\DRAWSRC");
    // This directory ends in a backslash and the one above does not, so file names have to be
    // joined correctly to both forms.
    std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "C:\\HOST\\");
    // Only the source directory is made here; the host directory is left for action 11 to create.
    fs::create_directories(source());
  }
  fs::path source() { return tempDrive('C') / "DRAWSRC"; }
  fs::path host() { return tempDrive('C') / "HOST"; }
  void addDrawing(const std::string& name, const std::string& description) {
    kftest::writeHostFile(source() / name, forge(description));
  }
  // Reads the list action 10 left behind, which is still there after Esc has cancelled the action.
  std::vector<std::string> listedNames() {
    std::vector<std::string> names;
    for (int i = 0; i < drawingList.drawingCount; ++i) names.emplace_back(drawingList.drawings[i].name);
    return names;
  }
  // Runs action 10 and then action 11 with the drawings chosen by `listKeys`.
  void chooseAndConvert(std::vector<platform::KeyCode> listKeys) {
    // The marker is the extension, so the keys reach the list whatever the drawings are called. A
    // failed ASSERT returns from this helper only, and the calling test carries on after it.
    answer("DRW", std::move(listKeys));
    ASSERT_TRUE(runAction(install::chooseDrawings));
    ASSERT_TRUE(runAction(install::convertDrawings));
  }
};

// Three files must be left out, each for a different reason: ALPHA has kind 1, BAD a wrong
// signature and NOTES another extension. The rest are not added in name order, so the expected
// order has to come from sorting.
TEST_F(DrawingTest, ListsOnlyKindThreeDrawingsInNameOrder) {
  addDrawing("ZETA.DRW", "kind 3\ncomment \"last one\"");
  addDrawing("ALPHA.DRW", "kind 1\ncomment \"old kind\"");
  addDrawing("MIDDLE.DRW", "kind 3\ncomment \"middle one\"");
  addDrawing("BAD.DRW", "signature \"kqtreX\"\nkind 3");
  addDrawing("NOTES.TXT", "kind 3");
  // "É" is code page 437 90h: after every ASCII letter in byte order.
  addDrawing("\u00c9TUDE.DRW", "kind 3\ncomment \"accented\"");
  answer("MIDDLE.DRW", {esc});
  EXPECT_FALSE(runAction(install::chooseDrawings)) << "Esc in the list cancels";
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"MIDDLE.DRW", "ZETA.DRW", "\x90TUDE.DRW"}));
  ASSERT_EQ(install::selectionLists.count, 3);
  EXPECT_STREQ(install::selectionLists.itemTexts[1], "ZETA.DRW");
  int middleRow = -1, zetaRow = -1, commentRow = -1;
  ASSERT_TRUE(kftest::findOnScreen("MIDDLE.DRW", &middleRow));
  ASSERT_TRUE(kftest::findOnScreen("ZETA.DRW", &zetaRow));
  EXPECT_EQ(zetaRow, middleRow + 1);
  // The highlight starts on the first entry, so it is that drawing's comment that shows.
  EXPECT_TRUE(kftest::findOnScreen("middle one", &commentRow)) << kftest::screenDump();
  EXPECT_FALSE(anyScreenShows("ALPHA")) << "kind 1 is never offered";
}

TEST_F(DrawingTest, OnlyTheFirstThreeHundredNamesAreConsidered) {
  // The <= makes one file more than the limit, D000 to D300. Zero-padded numbers keep name order
  // equal to number order, so D300 is the one left out.
  for (int i = 0; i <= install::maxDrawingFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%03d.DRW", i);
    addDrawing(name, "kind 3");
  }
  answer("D000.DRW", {esc});
  runAction(install::chooseDrawings);
  ASSERT_EQ(drawingList.drawingCount, install::maxDrawingFiles);
  EXPECT_STREQ(drawingList.drawings[299].name, "D299.DRW");
}

TEST_F(DrawingTest, ADrawingWithoutACommentShowsTheTwoLineText) {
  addDrawing("EMPTY.DRW", "kind 3");
  answer("EMPTY.DRW", {esc});
  runAction(install::chooseDrawings);
  EXPECT_STREQ(drawingList.drawings[0].comment,
               "{\r\n- This DRAW file did not have\r\na comment saved with it -\r\n}\r\n");
  int first = -1, second = -1;
  ASSERT_TRUE(kftest::findOnScreen("- This DRAW file did not have", &first)) << kftest::screenDump();
  ASSERT_TRUE(kftest::findOnScreen("a comment saved with it -", &second));
  EXPECT_EQ(second, first + 1);
}

TEST_F(DrawingTest, ChoosingOnlyTheLastDrawingChargesItsOwnSize) {
  addDrawing("A.DRW", "kind 3\nsize 100");
  addDrawing("B.DRW", "kind 3\nsize 200");
  addDrawing("C.DRW", "kind 3\nsize 70000");
  dosConfig().drives[0].freeBytes = 4 * 1024 * 1024;  // small clusters, so the sizes tell apart
  applyDos();
  answer("A.DRW", {platform::keys::up, space, enter});  // Up from the first entry wraps to the last
  ASSERT_TRUE(runAction(install::chooseDrawings));
  EXPECT_EQ(install::selectionLists.selectedFlags, (std::vector<std::uint16_t>{0, 0, 1}));
  EXPECT_EQ(drawingList.drawings[2].size, 70000);
  const std::uint32_t cluster = std::uint32_t(install::spaceEstimate.sectorsPerCluster) * 512;
  ASSERT_GT(cluster, 0u);
  // With clusters under 35000 bytes the 70000-byte drawing needs at least three of them, while A
  // and B need one each, so charging the wrong drawing gives a different count.
  ASSERT_LT(cluster, 70000u / 2);
  // The size is rounded up: with 2048-byte clusters, 72047 / 2048 gives 35 for the data, and the
  // directory makes it 36.
  EXPECT_EQ(install::spaceEstimate.clustersNeeded, (70000 + cluster - 1) / cluster + 1)
      << "its data clusters and one directory cluster";
}

TEST_F(DrawingTest, NotEnoughSpaceOnTheHostsDriveAsksAgainThenGivesUp) {
  addDrawing("BIG.DRW", "kind 3\nsize 300000");
  fs::path hostDrive = tempDrive('D');
  // The limit goes to the last drive in the configuration, so drive D has to be set up before this
  // line.
  dosConfig().drives.back().freeBytes = 64 * 1024;
  applyDos();
  std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "D:\\HOST");
  // The answers follow the order of the screens: Enter with nothing chosen brings a message and
  // then the list again, Enter at the space message also goes back to the list, and Esc there ends
  // the action.
  answer("BIG.DRW", {enter});
  answer("MSG no_drwfisel", {enter});  // nothing chosen yet
  answer("BIG.DRW", {space, enter});
  answer("MSG no_diskspace [", {enter});
  answer("* BIG.DRW", {enter});  // the choice is kept
  answer("MSG no_diskspace [", {esc});
  EXPECT_FALSE(runAction(install::chooseDrawings));
  // This has to be an ASSERT, because std::stoul below would otherwise build a string from a null
  // pointer.
  ASSERT_NE(screen::messageArgument(), nullptr) << "the shortfall stays for the script";
  // 300000 - 65536 is already 234464 bytes short; the lower bound leaves the exact cluster
  // rounding open.
  EXPECT_GT(std::stoul(screen::messageArgument()), 200000ul);
}

TEST_F(DrawingTest, NoDrawingOfTheListedKind) {
  addDrawing("OLD.DRW", "kind 2");
  answer("MSG no_drawfi", {enter});
  EXPECT_FALSE(runAction(install::chooseDrawings));
  EXPECT_EQ(drawingList.drawingCount, 0);
}

TEST_F(DrawingTest, ADrawingCutInsideTheCommentOffsetFailsWithAReadError) {
  addDrawing("GOOD.DRW", "kind 3");
  addDrawing("SHORT.DRW", "kind 3\nsize 69");
  // A leftover argument is planted so that the null below shows the failed action cleared it.
  screen::setMessageArgument("earlier");
  answer("MSG err_rderr", {esc});
  EXPECT_FALSE(runAction(install::chooseDrawings));
  EXPECT_EQ(screen::messageArgument(), nullptr);
  // The installer goes on: the same action runs again once the drawing is whole.
  addDrawing("SHORT.DRW", "kind 3");
  answer("SHORT.DRW", {esc});
  runAction(install::chooseDrawings);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"GOOD.DRW", "SHORT.DRW"}));
}

TEST_F(DrawingTest, ConvertedCopyRenumbersKindFourTypefacesAndIsMarked) {
  addDrawing("PLAN.DRW", convertible);
  const std::string original = kftest::readHostFile(source() / "PLAN.DRW");
  chooseAndConvert({space, enter});
  const std::string copy = kftest::readHostFile(host() / "PLAN.DRW");
  ASSERT_EQ(copy.size(), original.size());
  // Finds the first typeface entry: the directory offset, 2 bytes of record count, record 9 (a
  // 6-byte header, a 2-byte length and the 5 letters of "label"), then the 6-byte header of record
  // 454.
  const std::size_t table = binary::Reader(copy).word(59) + 2 + (6 + 2 + 5) + 6;
  const std::vector<std::uint16_t> expected = {2001, 3, 2002, 1001, 1005, 0, 0, 0};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(binary::Reader(copy).word(table + 2 * i), expected[i]) << "entry " << i;
  // The kind is the word at 13, so byte 14 is its high byte and the mark turns 3 into 0403h.
  // Reading a word here also checks that byte 15 is 0.
  EXPECT_EQ(binary::Reader(copy).word(14), 4);
  EXPECT_EQ(kftest::readHostFile(source() / "PLAN.DRW"), original) << "the source stays as it was";
  EXPECT_FALSE(fs::exists(host() / "KF0001XX.TMP"));
  // This compares pointers, so the argument must be the hostDirectory buffer itself and not a copy
  // of its text.
  EXPECT_EQ(screen::messageArgument(), script::hostDirectory)
      << "the script's next message names the host directory as it is then";

  std::vector<std::uint8_t> bytes(copy.begin(), copy.end());
  install::MemoryDrawingFile file(bytes);
  EXPECT_EQ(install::checkDrawingHeader(file), 4);

  // Again, over the earlier copy: the same result.
  ASSERT_TRUE(runAction(install::convertDrawings));
  // Action 11 leaves the choices of action 10 standing, which is why it could run again without a
  // new list.
  EXPECT_EQ(kftest::readHostFile(host() / "PLAN.DRW"), copy);
}

TEST_F(DrawingTest, AConvertedCopyIsNotOfferedAgain) {
  addDrawing("PLAN.DRW", convertible);
  addDrawing("OTHER.DRW", "kind 3");
  chooseAndConvert({platform::keys::f5, enter});
  // COPY.DRW would come first in the list, ahead of OTHER.DRW, if the mark did not make its kind
  // read as 4.
  fs::copy_file(host() / "PLAN.DRW", source() / "COPY.DRW");
  answer("OTHER.DRW", {esc});
  runAction(install::chooseDrawings);
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"OTHER.DRW", "PLAN.DRW"}));
}

// SEVEN has only seven typeface entries and NOKINDS has no record 418. Both hold 1001, which the
// conversion table could replace, so equal bytes show that neither the table nor the mark was
// written.
TEST_F(DrawingTest, TablesWithoutEightEntriesAreCopiedUnchanged) {
  addDrawing("SEVEN.DRW",
             "kind 3\nrecord 454 1 words 1001 1002 0 0 0 0 0\nrecord 418 1 words 4 4 4 4 4 4 4 4");
  addDrawing("NOKINDS.DRW", "kind 3\nrecord 454 1 words 1001 1002 0 0 0 0 0 0");
  chooseAndConvert({platform::keys::f5, enter});
  for (const char* name : {"SEVEN.DRW", "NOKINDS.DRW"}) {
    EXPECT_EQ(kftest::readHostFile(host() / name), kftest::readHostFile(source() / name)) << name;
  }
}

TEST_F(DrawingTest, EscWaitingBeforeADrawingStopsTheConversion) {
  addDrawing("ONE.DRW", convertible);
  answer("ONE.DRW", {space, enter});
  ASSERT_TRUE(runAction(install::chooseDrawings));
  // The key is pushed after action 10 has finished, since its list would have taken it.
  keyboard().push({esc});
  // The Esc is only looked at, so it is still there when the message box reads keys; Enter closes it.
  answer("MSG term_msg0", {enter});
  EXPECT_FALSE(runAction(install::convertDrawings));
  EXPECT_FALSE(fs::exists(host() / "ONE.DRW"));
  EXPECT_TRUE(fs::is_directory(host())) << "the destination is made before the first drawing";
}

TEST_F(DrawingTest, ProgressScrollsAfterTenNames) {
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "D%02d.DRW", i);
    addDrawing(name, "kind 3");
  }
  chooseAndConvert({platform::keys::f5, enter});
  for (int row = 7; row <= 16; ++row) {
    char name[16];
    // Ten rows serve twelve names: row 7 shows D02 and row 16 shows D11, with D00 and D01 scrolled
    // away.
    std::snprintf(name, sizeof name, "D%02d.DRW", row - 5);
    EXPECT_EQ(kftest::screenText(row, 15, 7), name) << kftest::screenDump();
    EXPECT_TRUE(fs::exists(host() / name));
  }
  EXPECT_TRUE(fs::exists(host() / "D00.DRW"));
}

TEST_F(DrawingTest, ADestinationThatCannotBeReplacedIsSkipped) {
  addDrawing("KEEP.DRW", convertible);
  addDrawing("NEXT.DRW", convertible);
  fs::create_directories(host());
  kftest::writeHostFile(host() / "KEEP.DRW", "earlier copy");
  // Without write permission the existing copy cannot make way for the new one. Action 11 must
  // pass over it and still succeed, which chooseAndConvert asserts.
  fs::permissions(host() / "KEEP.DRW", fs::perms::owner_write, fs::perm_options::remove);
  chooseAndConvert({platform::keys::f5, enter});
  EXPECT_EQ(kftest::readHostFile(host() / "KEEP.DRW"), "earlier copy");
  const std::string next = kftest::readHostFile(host() / "NEXT.DRW");
  EXPECT_EQ(binary::Reader(next).word(14), 4) << "the next drawing is converted";
}

TEST_F(DrawingTest, AFailedCopyLeavesNoWorkFileAndStops) {
  addDrawing("A.DRW", convertible);
  addDrawing("B.DRW", convertible);
  answer("A.DRW", {platform::keys::f5, enter});
  ASSERT_TRUE(runAction(install::chooseDrawings));
  // The choice from action 10 still names A.DRW, so action 11 tries to copy it and fails. Unlike a
  // destination that cannot be replaced, this ends the action.
  fs::remove(source() / "A.DRW");  // gone between the two actions
  EXPECT_FALSE(runAction(install::convertDrawings));
  EXPECT_FALSE(fs::exists(host() / "KF0001XX.TMP"));
  EXPECT_FALSE(fs::exists(host() / "B.DRW")) << "the action stops at the failed drawing";
  EXPECT_EQ(screen::messageArgument(), nullptr);
}

}  // namespace
}  // namespace installtest
