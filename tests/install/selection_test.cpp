/*
 * Checks the disk space arithmetic, the detail text and the typeface list with its space check.
 * The SpaceEstimate tests set the shared spaceEstimate by hand and need no drive. The
 * SelectionTest cases fill typefaceTable, queue the expected screens with their keys and call
 * runTypefaceSelection, which sorts the table, builds selectionLists and compares the chosen files
 * with the free space of the destination's drive. Flags and texts are then read by sorted
 * position, not by the order in which records were added.
 */
#include "install/selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dosfile/drives.h"
#include "install/install_fixture.h"
#include "screen/state.h"
#include "support/screen_text.h"

namespace installtest {
namespace {

using install::spaceEstimate;

// Starts from a fresh SpaceEstimate, so that clusters and directory entries counted by an earlier
// test do not carry over into this one.
void setGeometry(std::uint16_t freeClusters, std::uint16_t sectorsPerCluster, std::uint16_t bytesPerSector) {
  spaceEstimate = install::SpaceEstimate{};
  spaceEstimate.totalClusters = 60000;
  spaceEstimate.freeClusters = freeClusters;
  spaceEstimate.sectorsPerCluster = sectorsPerCluster;
  spaceEstimate.bytesPerSector = bytesPerSector;
}

// A cluster is 2048 bytes here. With 4 clusters needed and 3 free, the shortfall is one whole
// cluster, 2048 bytes, not the exact number of bytes that do not fit.
TEST(SpaceEstimate, ChargesWholeClustersAndADirectoryCluster) {
  // 512-byte sectors, 4 per cluster: 3000 and 100 bytes take 2 + 1 data clusters and one directory cluster.
  setGeometry(10, 4, 512);
  install::addFileToEstimate(3000);
  install::addFileToEstimate(100);
  EXPECT_EQ(spaceEstimate.clustersNeeded, 4u);
  EXPECT_EQ(install::spaceShortfall(), 0u);
  spaceEstimate.freeClusters = 3;
  EXPECT_EQ(install::spaceShortfall(), 2048u);
  spaceEstimate.freeClusters = 4;
  EXPECT_EQ(install::spaceShortfall(), 0u) << "exactly enough fits";
}

// Empty files take no data clusters, so the count shows directory clusters alone. With one sector
// per cluster the first charge lasts for 17 entries, and the 18th brings the next one.
TEST(SpaceEstimate, OneMoreDirectoryClusterEverySixteenEntriesPerSector) {
  setGeometry(100, 1, 512);
  for (int i = 0; i < 17; ++i) install::addFileToEstimate(0);
  EXPECT_EQ(spaceEstimate.clustersNeeded, 1u) << "17 entries share the first directory cluster";
  install::addFileToEstimate(0);
  EXPECT_EQ(spaceEstimate.clustersNeeded, 2u);
}

// A size of -1 means the size is not known. It must not be taken for a huge unsigned number; it
// adds no data clusters, but its directory entry still opens the first directory cluster.
TEST(SpaceEstimate, MissingFileChargesOnlyItsDirectoryEntry) {
  setGeometry(100, 2, 512);
  install::addFileToEstimate(-1);
  EXPECT_EQ(spaceEstimate.clustersNeeded, 1u);
  install::addFileToEstimate(1025);  // three sectors: two clusters
  EXPECT_EQ(spaceEstimate.clustersNeeded, 3u);
}

// A drive that could not be queried leaves zeros in the geometry. The estimate then reports no
// shortfall, so the space check does not hold up the choice.
TEST(SpaceEstimate, UnknownGeometryNeverDividesByZero) {
  for (auto [sectors, bytes] : {std::pair{0, 512}, std::pair{4, 0}, std::pair{0, 0}}) {
    setGeometry(0, std::uint16_t(sectors), std::uint16_t(bytes));
    install::addFileToEstimate(123456);
    install::addFileToEstimate(1);
    EXPECT_EQ(install::spaceShortfall(), 0u) << sectors << " sectors per cluster, " << bytes << " bytes";
  }
}

TEST(SpaceEstimate, LargeChoicesDoNotWrapAround) {
  // More than 65,535 clusters needed must still be reported as missing space.
  setGeometry(100, 1, 512);
  // 40 MB in 512-byte clusters is 81,920 data clusters, plus one for the directory. In 16 bits
  // that sum would wrap to 16,385 and hide most of the shortfall.
  install::addFileToEstimate(40 * 1024 * 1024);
  EXPECT_EQ(spaceEstimate.clustersNeeded, 81921u);
  EXPECT_EQ(install::spaceShortfall(), (81921u - 100u) * 512u);
  setGeometry(0, 64, 512);
  // Clusters are 32,768 bytes, so a file of this size takes 65,536 of them. Fifty files need about
  // 107 GB, far more than a 32-bit byte count can hold.
  for (int i = 0; i < 50; ++i) install::addFileToEstimate(0x7FFFFFFF);
  EXPECT_EQ(install::spaceShortfall(), 0xFFFFFFFFu) << "a shortfall beyond 32 bits is capped";
}

TEST(BuildDetailText, ThreeCaptionedLinesCutToTheDetailWidth) {
  install::TypefaceRecord record{};
  install::copyField(record.imageText, "Sixteen chars ok");
  // This text is cut twice: copyField keeps the 32 characters that fit the field, and
  // buildDetailText then shows 24 of them.
  install::copyField(record.usageText, "Twenty-four characters!! and more");
  install::copyField(record.compatibleFace, "Sixteen chars ok and more");
  char slot[install::detailSlotSize];
  // Filling the slot with a visible character makes a missing terminator show up in the comparison
  // below.
  std::memset(slot, 'x', sizeof slot);
  install::buildDetailText(record, slot);
  EXPECT_STREQ(slot,
               "{\r\nIMAGE: Sixteen chars ok\r\nUSE FOR: Twenty-four characters!!\r\n"
               "COMPATIBLE FACE: Sixteen chars ok\r\n}\r\n");
}

class SelectionTest : public InstallTest {
 protected:
  SelectionTest() { startInstaller(); }
  // The table must have been allocated with room for the record, as the count is raised here
  // without a check. The size goes to both the description and the outline, so a chosen typeface
  // needs twice that many bytes.
  void addRecord(const char* face, const char* form, std::int32_t size) {
    install::TypefaceRecord& r =
        install::typefaceTable.records[std::size_t(install::typefaceTable.typefaceCount++)];
    install::copyField(r.faceName, face);
    install::copyField(r.fontForm, form);
    install::copyField(r.imageText, "Img");
    install::copyField(r.usageText, "Use");
    install::copyField(r.compatibleFace, face);
    install::copyField(r.descriptionFile, face);
    // The display name is made from the face and form, so both must be set before this call.
    install::setDisplayName(r);
    r.descriptionSize = size;
    r.outlineSize = size;
  }
};

TEST_F(SelectionTest, TargetDriveIsThePathsOrTheStartUpDrive) {
  dosConfig().currentDirectory = "C:\\";
  struct Case {
    const char* path;
    int drive;
  };
  // Drives count from A: as 1. A path without a drive letter, an empty path, or one with a digit
  // before the colon falls back to the start-up drive, here C: or 3.
  const Case cases[] = {{"D:\\FONTS", 4}, {"d:fonts", 4}, {"A:", 1},   {"KFFONTS", 3},
                        {"\\KFFONTS", 3}, {"", 3},        {"1:\\X", 3}};
  for (const Case& c : cases) EXPECT_EQ(install::targetDrive(c.path), c.drive) << c.path;
}

TEST_F(SelectionTest, SpaceEstimateReadsTheDrive) {
  dosConfig().drives[0].freeBytes = 64 * 1024;
  applyDos();
  EXPECT_EQ(install::startSpaceEstimate(3), 0);
  EXPECT_EQ(spaceEstimate.bytesPerSector, 512);
  EXPECT_GT(spaceEstimate.sectorsPerCluster, 0);
  EXPECT_EQ(std::uint32_t(spaceEstimate.freeClusters) * spaceEstimate.sectorsPerCluster * 512, 64u * 1024u);
  EXPECT_EQ(spaceEstimate.directoryCounter, 0xFFFF);
  EXPECT_EQ(install::startSpaceEstimate(26), -1) << "Z: is not mapped";
  // The successful query above had filled in the geometry of C:. If it survived the refusal, the
  // next estimate would be worked out with another drive's cluster size.
  EXPECT_EQ(spaceEstimate.sectorsPerCluster, 0) << "a refused drive leaves no geometry of an earlier query";
}

TEST_F(SelectionTest, ListsSortedPaddedEntriesWithDetails) {
  install::allocateTypefaceTable(3);
  addRecord("Zeta", "Book", 10);
  addRecord("Alpha", "Bold", 10);
  addRecord("Alpha", "Book", 10);
  // The keys act on the sorted list: one step down from Alpha Bold is Alpha Book, the record added
  // last, so the flag is expected at index 1.
  answer("Alpha Bold", {down, space, enter});
  EXPECT_TRUE(install::runTypefaceSelection("C:\\KFFONTS"));
  const auto& records = install::typefaceTable.records;
  EXPECT_STREQ(records[0].displayName, "Alpha Bold");
  EXPECT_STREQ(records[1].displayName, "Alpha Book");
  EXPECT_STREQ(records[2].displayName, "Zeta Book");
  const auto& lists = install::selectionLists;
  ASSERT_EQ(lists.count, 3);
  // Item texts are padded to 34 characters: 10 for the name and 24 spaces.
  EXPECT_EQ(std::string(lists.itemTexts[0]), "Alpha Bold" + std::string(24, ' '));
  EXPECT_EQ(lists.selectedFlags[0], 0);
  EXPECT_NE(lists.selectedFlags[1], 0);
  EXPECT_EQ(lists.selectedFlags[2], 0);
  EXPECT_NE(std::string(lists.detailTexts[2]).find("COMPATIBLE FACE: Zeta"), std::string::npos);
  // The list showed the entries in order with the first one's details.
  ASSERT_FALSE(screens.empty());
  EXPECT_LT(screens[0].find("Alpha Bold"), screens[0].find("Alpha Book"));
  EXPECT_LT(screens[0].find("Alpha Book"), screens[0].find("Zeta Book"));
  EXPECT_NE(screens[0].find("IMAGE: Img"), std::string::npos);
}

TEST_F(SelectionTest, LongNamesAreCutToTheItemColumn) {
  install::allocateTypefaceTable(1);
  addRecord("A face name of thirty characte", "Condensed Bold", 10);
  answer("A face name", {esc});
  EXPECT_FALSE(install::runTypefaceSelection("C:\\KFFONTS"));
  // The face takes 30 characters and the space one more, which leaves three of the 34 for the
  // form.
  EXPECT_EQ(std::string(install::selectionLists.itemTexts[0]), "A face name of thirty characte Con");
}

TEST_F(SelectionTest, EnterWithNothingChosenAsksAgain) {
  install::allocateTypefaceTable(2);
  addRecord("Alpha", "Book", 10);
  addRecord("Beta", "Book", 10);
  answer("Alpha Book", {enter});
  // Enter on an empty choice does not count as cancelling: the message is shown and the list comes
  // back.
  answer("MSG no_fonts1", {enter});
  answer("Alpha Book", {space, enter});
  EXPECT_TRUE(install::runTypefaceSelection("C:\\KFFONTS"));
  EXPECT_NE(install::selectionLists.selectedFlags[0], 0);
}

TEST_F(SelectionTest, NotEnoughSpaceShowsTheShortfallAndKeepsTheChoice) {
  install::allocateTypefaceTable(2);
  addRecord("Alpha", "Book", 10);
  // Counted twice, Beta needs 6 MB on a drive with 1 MB free, so the shortfall is a little over 5
  // MB. Alpha alone fits.
  addRecord("Beta", "Book", 3 * 1024 * 1024);
  dosConfig().drives[0].freeBytes = 1024 * 1024;
  applyDos();
  answer("Alpha Book", {space, down, space, enter});
  answer("MSG no_diskspace [", {enter});
  // The cursor is back on the first entry, so one step down reaches Beta, and space takes its star
  // away.
  answer("* Beta Book", {down, space, enter});  // the stars are still there; drop Beta
  EXPECT_TRUE(install::runTypefaceSelection("C:\\KFFONTS"));
  EXPECT_NE(install::selectionLists.selectedFlags[0], 0);
  EXPECT_EQ(install::selectionLists.selectedFlags[1], 0);
  ASSERT_NE(screen::messageArgument(), nullptr);
  // Both typefaces: 2 x 10 bytes and 2 x 3 MB; the message names the missing bytes, in plain digits.
  const std::string shortfall = screen::messageArgument();
  EXPECT_TRUE(anyScreenShows("MSG no_diskspace [" + shortfall + "]"));
  EXPECT_EQ(shortfall.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GT(std::stoul(shortfall), 5ul * 1024 * 1024);
}

TEST_F(SelectionTest, GivingUpAfterTheSpaceMessageCancels) {
  install::allocateTypefaceTable(1);
  addRecord("Alpha", "Book", 2 * 1024 * 1024);
  dosConfig().drives[0].freeBytes = 1024 * 1024;
  applyDos();
  answer("Alpha Book", {space, enter});
  answer("MSG no_diskspace", {esc});
  EXPECT_FALSE(install::runTypefaceSelection("C:\\KFFONTS"));
  EXPECT_NE(screen::messageArgument(), nullptr) << "the shortfall stays for the script to show";
}

TEST_F(SelectionTest, RelativeDestinationIsMeasuredOnTheStartUpDrive) {
  tempDrive('D');
  dosConfig().drives[0].freeBytes = 4096;  // C:, the start-up drive, is nearly full
  applyDos();
  // A path without a drive is measured on the recorded start drive, so this has to come before the
  // selection runs.
  dosfile::recordStartDirectory();
  install::allocateTypefaceTable(1);
  addRecord("Alpha", "Book", 100000);
  answer("Alpha Book", {space, enter});
  answer("MSG no_diskspace", {esc});
  EXPECT_FALSE(install::runTypefaceSelection("KFFONTS"));
  // The same choice now fits, as D: is measured instead. The list starts with nothing marked, so
  // space chooses Alpha again.
  answer("Alpha Book", {space, enter});
  EXPECT_TRUE(install::runTypefaceSelection("D:\\KFFONTS"));
}

TEST_F(SelectionTest, EmptyTableHasNothingToChoose) {
  install::allocateTypefaceTable(0);
  // No answer is queued, since an empty table fails without showing a list, yet the lists
  // themselves are still created.
  EXPECT_FALSE(install::runTypefaceSelection("C:\\KFFONTS"));
  EXPECT_TRUE(install::selectionLists.present);
  EXPECT_EQ(install::selectionLists.count, 0);
}

}  // namespace
}  // namespace installtest
