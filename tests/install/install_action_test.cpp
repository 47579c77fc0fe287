/*
 * Runs installFromDisks against made-up diskettes, from finding the catalogue to leaving the
 * typeface list, and checks what ends up in typefaceTable and selectionLists. A test writes its
 * distribution first, then queues with answer() the screens it expects, in order, with the keys to
 * press at them. runAction then works through that queue, and a callback given to answer() changes
 * the diskette while a prompt waits. The tables are shared globals, so they are read after the
 * action returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "install/actions.h"
#include "install/catalogue.h"
#include "install/install_fixture.h"
#include "install/selection.h"
#include "screen/state.h"

namespace installtest {
namespace {

using install::typefaceTable;

class InstallFromDisksTest : public InstallTest {
 protected:
  InstallFromDisksTest() { startInstaller(); }
  std::string name(int i) const { return typefaceTable.records[std::size_t(i)].displayName; }
};

TEST_F(InstallFromDisksTest, ListsCompleteTypefacesSortedAndKeepsTheChoice) {
  // The catalogue order is Zeta, Gamma, Alpha. Dropping Gamma and sorting puts 1003 at index 0,
  // which is why the sizes checked below are those of KF1003.TDF and its 5000-byte outline.
  writeDistribution(
      {{.number = "1001", .face = "Zeta"},
       {.number = "1002", .face = "Gamma", .complete = false},
       {.number = "1003", .face = "Alpha", .form = "Bold", .outlineBytes = std::string(5000, 'o')}});
  answer("Alpha Bold", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  ASSERT_EQ(typefaceTable.typefaceCount, 2) << "the incomplete description is dropped";
  EXPECT_EQ(name(0), "Alpha Bold");
  EXPECT_EQ(name(1), "Zeta Book");
  EXPECT_STREQ(typefaceTable.packageName, "TESTPKG");
  EXPECT_EQ(typefaceTable.records[0].outlineSize, 5000);
  EXPECT_EQ(typefaceTable.records[0].descriptionSize,
            std::int32_t(std::filesystem::file_size(disk(1) / "KF1003.TDF")));
  EXPECT_NE(install::selectionLists.selectedFlags[0], 0);
  EXPECT_EQ(install::selectionLists.selectedFlags[1], 0);
  EXPECT_TRUE(anyScreenShows("USE FOR: Usage 1003"));
}

TEST_F(InstallFromDisksTest, EscInTheListFails) {
  writeDistribution({{.number = "1001"}});
  answer("Face Book", {esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
}

TEST_F(InstallFromDisksTest, LabelWithoutCatalogueAsksForTheFirstDisk) {
  writeDistribution({{.number = "1001"}});
  // This diskette is added after writeDistribution, which wrote to disk 1 alone here, so it
  // carries a label but no "tfp.cfg".
  std::filesystem::path wrong = disk(2);
  kftest::writeHostFile(wrong / "label.dat", "label");
  insertDisk(2);
  answer("MSG mo1_msg01", {enter}, [this] { insertDisk(1); });
  answer("Face Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
}

TEST_F(InstallFromDisksTest, NoCatalogueAndNoLabel) {
  disk(1);
  // Enter looks at the same empty diskette again and brings the message back; Esc then ends the
  // action.
  answer("MSG mo1_msg02", {enter});
  answer("MSG mo1_msg02", {esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
}

TEST_F(InstallFromDisksTest, WrongDisketteAsksForDiskOne) {
  writeDistribution({{.number = "1001", .descriptionDisk = 2, .outlineDisk = 2}});
  // Disk 2's own catalogue holds just its "disk=2/" line. The package and entries must come from
  // disk 1 first, and then the description sends the user back to disk 2.
  insertDisk(2);
  answer("MSG mo1_msg05 [1]", {enter}, [this] { insertDisk(1); });
  answer("MSG mo1_msg05 [2]", {enter}, [this] { insertDisk(2); });
  answer("Face Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  EXPECT_EQ(screen::messageArgument(), nullptr) << "the disk number is cleared after the prompt";
}

TEST_F(InstallFromDisksTest, AsksForEachDescriptionsDisketteInCatalogueOrder) {
  writeDistribution({{.number = "1001", .face = "One"},
                     {.number = "1002", .descriptionDisk = 2, .outlineDisk = 2, .face = "Two"},
                     {.number = "1003", .face = "Three"}});
  // The descriptions lie on disks 1, 2 and 1, and disk 1 is already inserted, so two prompts
  // follow. Reading is not regrouped by diskette to save the second change.
  answer("MSG mo1_msg05 [2]", {enter}, [this] { insertDisk(2); });
  answer("MSG mo1_msg05 [1]", {enter}, [this] { insertDisk(1); });
  answer("One Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  EXPECT_EQ(typefaceTable.typefaceCount, 3);
}

TEST_F(InstallFromDisksTest, OutlineOnAnotherDisketteStaysWithoutItsSize) {
  writeDistribution({{.number = "1001", .descriptionDisk = 1, .outlineDisk = 2}});
  // The description on disk 1 can be read, but the outline is not on the inserted diskette. Esc
  // passes over its size, which stays -1, and the typeface is still listed.
  answer("MSG err_inval", {esc});
  answer("Face Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  ASSERT_EQ(typefaceTable.typefaceCount, 1);
  EXPECT_EQ(typefaceTable.records[0].outlineSize, -1);
}

TEST_F(InstallFromDisksTest, GivingUpAtADiskPromptFails) {
  writeDistribution({{.number = "1001", .descriptionDisk = 2, .outlineDisk = 2}});
  answer("MSG mo1_msg05 [2]", {esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
}

TEST_F(InstallFromDisksTest, CatalogueWithoutPackageFailsSilently) {
  disk(1);
  // The entries are well formed; what is absent is the "pkg=" line.
  kftest::writeHostFile(disk(1) / "tfp.cfg", crlf("disk=1/\nTDF1=A.TDF,1\nOLN1=A.OLN,1\n"));
  EXPECT_FALSE(runAction(install::installFromDisks));
  EXPECT_TRUE(screens.empty()) << "no message waits for a key";
}

TEST_F(InstallFromDisksTest, EveryDescriptionIncompleteLeavesNothingToChoose) {
  writeDistribution({{.number = "1001", .complete = false}});
  // No answer is queued, because the action fails before it shows a list.
  EXPECT_FALSE(runAction(install::installFromDisks));
  EXPECT_EQ(typefaceTable.typefaceCount, 0);
}

TEST_F(InstallFromDisksTest, UnreadableDescriptionAbandons) {
  writeDistribution({{.number = "1001"}, {.number = "1002"}});
  std::filesystem::remove(disk(1) / "KF1002.TDF");
  // Esc at the disk error leads to a second message, and Esc there ends the action, although 1001
  // was readable.
  answer("MSG err_dkerr", {esc});
  answer("MSG err_abort", {esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
}

// Names from the catalogue never reach outside the diskette's root or the destination.
TEST_F(InstallFromDisksTest, EntriesWithPathsInTheirNamesAreDropped) {
  // Entry 9 joins a path with a plain outline name, so one bad name is enough to drop the pair.
  // Entry 8 has a drive letter in both names.
  writeDistribution({{.number = "1001", .face = "Safe"}},
                    "TDF9=..\\EVIL.TDF,1\nOLN9=QV00EVIL.OLN,1\nTDF8=C:\\EVIL.TDF,1\nOLN8=C:\\EVIL.OLN,1\n");
  answer("Safe Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  EXPECT_EQ(typefaceTable.typefaceCount, 1);
}

TEST_F(InstallFromDisksTest, EmptyDriveBringsTheRetryBox) {
  writeDistribution({{.number = "1001"}});
  dos().ejectDisk('A');
  answer("MSG err_dnrdy", {enter}, [this] { insertDisk(1); });
  answer("Face Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
}

TEST_F(InstallFromDisksTest, ReplacesTheListsOfAnEarlierAction) {
  // Seven leftover items stand for an earlier action; a count of 1 afterwards shows that the lists
  // were replaced, not extended.
  install::createSelectionLists(7);
  writeDistribution({{.number = "1001"}});
  answer("Face Book", {space, enter});
  EXPECT_TRUE(runAction(install::installFromDisks));
  EXPECT_EQ(install::selectionLists.count, 1);
}

}  // namespace
}  // namespace installtest
