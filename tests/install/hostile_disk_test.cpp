// Installing from diskettes and into destinations that hold symbolic links leading off their drives:
// nothing outside a mapped drive is ever read into the destination, changed or created. And
// description lines far longer than the pieces they are read in keep every field within its width.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "install/actions.h"
#include "install/catalogue.h"
#include "install/install_fixture.h"
#include "install/selection.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;
using kftest::readHostFile;
using kftest::writeHostFile;

class HostileDiskTest : public InstallTest {
 protected:
  HostileDiskTest() {
    startInstaller();
    outside = makeTempDir();
    writeHostFile(outside / "SECRET.OLN", "outside the diskette");
  }
  fs::path destination() { return tempDrive('C') / "KFFONTS"; }

  // Lists the distribution and chooses every typeface (F5), answering the messages of the size query.
  bool chooseAll(int sizeMessages) {
    for (int i = 0; i < sizeMessages; ++i) answer("MSG err_inval", {esc});
    answer("Face Book", {platform::keys::f5, enter});
    return runAction(install::installFromDisks);
  }
  // Every file under `directory`, none of which may hold what lies outside.
  void expectNothingFromOutside(const fs::path& directory) {
    if (!fs::exists(directory)) return;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_NE(readHostFile(entry.path()), "outside the diskette") << entry.path();
    }
  }

  fs::path outside;
};

TEST_F(HostileDiskTest, AnOutlineLinkedOffTheDisketteIsNeverCopied) {
  writeDistribution({{.number = "1001"}});
  fs::remove(disk(1) / "QV001001.OLN");
  fs::create_symlink(outside / "SECRET.OLN", disk(1) / "QV001001.OLN");
  ASSERT_TRUE(chooseAll(1)) << "the outline's size cannot be had, the typeface is still listed";
  EXPECT_EQ(install::typefaceTable.records[0].outlineSize, -1);
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_TRUE(allAnswered());
  EXPECT_FALSE(fs::exists(destination() / "QV001001.OLN"));
  EXPECT_FALSE(fs::exists(destination() / "KF0001XX.TMP") || fs::exists(destination() / "KF0002XX.TMP"));
  expectNothingFromOutside(tempDrive('C'));
}

TEST_F(HostileDiskTest, ADescriptionLinkedOffTheDisketteIsNotRead) {
  writeDistribution({{.number = "1001"}, {.number = "1002", .face = "Other"}});
  writeHostFile(outside / "FAKE.TDF", descriptionText({.number = "1002", .face = "Smuggled"}));
  fs::remove(disk(1) / "KF1002.TDF");
  fs::create_symlink(outside / "FAKE.TDF", disk(1) / "KF1002.TDF");
  answer("MSG err_dkerr", {esc});
  answer("MSG err_abort", {esc});
  EXPECT_FALSE(runAction(install::installFromDisks));
  EXPECT_TRUE(allAnswered());
  EXPECT_FALSE(anyScreenShows("Smuggled"));
}

TEST_F(HostileDiskTest, AnInstalledFileLinkedOffTheDriveIsNeitherDeletedNorWrittenThrough) {
  writeDistribution({{.number = "1001"}});
  fs::create_directories(destination());
  writeHostFile(outside / "VICTIM.OLN", "not the installer's");
  fs::create_symlink(outside / "VICTIM.OLN", destination() / "QV001001.OLN");
  ASSERT_TRUE(chooseAll(0));
  runAction(install::copyTypefaces);
  EXPECT_EQ(readHostFile(outside / "VICTIM.OLN"), "not the installer's");
  EXPECT_TRUE(fs::is_symlink(destination() / "QV001001.OLN"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2)
      << "nothing new outside the drive";
}

TEST_F(HostileDiskTest, ADestinationDirectoryLinkedOffTheDriveIsNotCreatedOrFilled) {
  writeDistribution({{.number = "1001"}});
  const fs::path elsewhere = makeTempDir();
  fs::create_directories(tempDrive('C'));
  fs::create_directory_symlink(elsewhere, destination());
  ASSERT_TRUE(chooseAll(0));
  answer("MSG err_ncdir", {esc});
  EXPECT_FALSE(runAction(install::copyTypefaces));
  EXPECT_TRUE(allAnswered());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(HostileDiskTest, DescriptionLinesFarLongerThanTheirPiecesKeepEveryFieldInItsWidth) {
  // Lines are read in pieces of 99 characters: "image=" and 93 more fill one, so the next piece of that
  // line starts with "usage=" and counts as a line of its own.
  writeHostFile(disk(1) / "KF1001.TDF",
                crlf("msshortface=" + std::string(400, 's') + "\nmsface=" + std::string(500, 'f') +
                     "\nfontform=" + std::string(300, 'o') + "\nimage=" + std::string(93, 'v') +
                     "usage=" + std::string(90, 'u') + "\ncompatible=" + std::string(2000, 'c') + "\n"));
  install::allocateTypefaceTable(1);
  EXPECT_EQ(install::readDescription(0, "A:\\KF1001.TDF"), 0);
  const install::TypefaceRecord& r = install::typefaceTable.records[0];
  EXPECT_EQ(std::string(r.shortFaceName), std::string(45, 's'));
  EXPECT_EQ(std::string(r.faceName), std::string(30, 'f'));
  EXPECT_EQ(std::string(r.fontForm), std::string(14, 'o'));
  EXPECT_EQ(std::string(r.imageText), std::string(16, 'v'));
  EXPECT_EQ(std::string(r.usageText), std::string(32, 'u'));
  EXPECT_EQ(std::string(r.compatibleFace), std::string(32, 'c'));
}

}  // namespace
}  // namespace installtest
