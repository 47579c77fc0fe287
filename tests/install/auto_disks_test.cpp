// The install actions on a machine that finds diskettes itself (--auto-disks): every diskette the
// installer asks for is found among the drive's diskettes, whatever their order, directory or image,
// and no box is shown; a disk none of them is still brings the box it always brought.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/actions.h"
#include "install/install_fixture.h"
#include "platform/dos/auto_disks.h"
#include "support/mtools.h"
#include "support/needs.h"

namespace installtest {
namespace {

namespace fs = std::filesystem;

// Sorted by name the copy wants disks 3, 1, 2 (Alpha, Beta, Gamma); the descriptions are read in
// catalogue order, disks 2, 3, 1.
const std::vector<Face> scatteredSet = {
    {.number = "1001", .descriptionDisk = 2, .outlineDisk = 2, .face = "Gamma"},
    {.number = "1002", .descriptionDisk = 3, .outlineDisk = 3, .face = "Alpha"},
    {.number = "1003", .descriptionDisk = 1, .outlineDisk = 1, .face = "Beta"},
};

class AutoDisksTest : public InstallTest {
 protected:
  AutoDisksTest() { startInstaller(); }

  // Puts A:'s diskettes in the order given (by disk number), rebuilds DOS with `first` in the drive
  // (0: empty), and lets the machine find diskettes, as --auto-disks does.
  void arrange(const std::vector<int>& order, int first) {
    std::vector<std::string> disks;
    for (int n : order) disks.push_back(disk(n).string());
    for (platform::DriveMapping& drive : dosConfig().drives)
      if (drive.letter == 'A') {
        drive.hostDirectories = disks;
        drive.startEmpty = first == 0;
      }
    applyDos();
    if (first != 0) dos().insertDisk('A', int(std::find(order.begin(), order.end(), first) - order.begin()) + 1);
    finder.emplace(dos(), [this](char, int wanted, int diskette) { found.push_back({wanted, diskette}); });
    machine().machine().disketteFinder = &*finder;
  }

  bool installed(const Face& face) {
    const fs::path to = tempDrive('C') / "KFFONTS";
    return fs::exists(to / descriptionName(face)) && fs::exists(to / outlineName(face));
  }

  std::optional<platform::AutoDisks> finder;
  std::vector<std::pair<int, int>> found;  // disk wanted, diskette put in
};

TEST_F(AutoDisksTest, FindsEveryDisketteItselfWhateverTheOrderAndNoBoxIsShown) {
  struct Start {
    const char* what;
    std::vector<int> order;
    int first;
  };
  for (const Start& start : {Start{"disk 3 in the drive", {1, 2, 3}, 3},
                             Start{"the diskettes listed backwards", {3, 2, 1}, 2},
                             Start{"an empty drive", {2, 3, 1}, 0}}) {
    SCOPED_TRACE(start.what);
    fs::remove_all(tempDrive('C') / "KFFONTS");
    writeDistribution(scatteredSet);
    arrange(start.order, start.first);
    found.clear();
    screens.clear();
    // The only waits are the list's: no disk prompt, no "not ready" box.
    answer("Alpha Book", {platform::keys::f5, enter});
    ASSERT_TRUE(runAction(install::installFromDisks));
    ASSERT_TRUE(runAction(install::copyTypefaces));
    EXPECT_TRUE(allAnswered());
    EXPECT_EQ(screens.size(), 1u) << screens.back();
    for (const Face& face : scatteredSet) EXPECT_TRUE(installed(face)) << face.face;
    // Each change was asked for by number, and the diskette put in is the one with that disk line.
    ASSERT_FALSE(found.empty());
    for (auto [wanted, diskette] : found)
      EXPECT_EQ(start.order.at(std::size_t(diskette - 1)), wanted) << "disk " << wanted;
    EXPECT_EQ(found.front().first, 1) << "disk 1 is wanted first";
  }
}

TEST_F(AutoDisksTest, ADiskNoDisketteHoldsBringsTheBoxWithTheDriveAsItWas) {
  writeDistribution({{.number = "1001", .face = "Alpha"},
                     {.number = "1002", .descriptionDisk = 2, .outlineDisk = 2, .face = "Beta"}});
  // Diskette 2 is lost: its place holds a copy of disk 1's catalogue.
  fs::remove_all(disk(2));
  fs::create_directories(disk(2));
  fs::copy_file(disk(1) / "tfp.cfg", disk(2) / "tfp.cfg");
  arrange({1, 2}, 1);
  answer("MSG mo1_msg05 [2]", {esc}, [this] {
    EXPECT_EQ(dos().insertedDisk('A'), 1) << "the diskette the installer left in the drive";
  });
  EXPECT_FALSE(runAction(install::installFromDisks));
  EXPECT_TRUE(allAnswered());
  EXPECT_TRUE(found.empty());
}

// A diskette that cannot be read is passed over without a word: the device error of an image that has
// gone bad since it was mounted never reaches the installer's retry box.
TEST_F(AutoDisksTest, ImagesAreTriedAsDirectoriesAreAndABadOneIsPassedOver) {
  KF_NEEDS(mtools::available(), "needs mtools");
  writeDistribution(scatteredSet);
  const fs::path images = makeTempDir();
  std::vector<std::string> disks = {disk(1).string()};
  for (int n : {2, 3}) {
    mtools::MtoolsImage image(images / ("disk" + std::to_string(n) + ".img"), {"-f", "1440"});
    for (const fs::directory_entry& file : fs::directory_iterator(disk(n)))
      image.copyIn(file.path(), "::/" + file.path().filename().string());
    disks.push_back(image.path().string());
  }
  mtools::MtoolsImage broken(images / "broken.img", {"-f", "1440"});
  disks.insert(disks.begin(), broken.path().string());
  for (platform::DriveMapping& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.hostDirectories = disks;
  applyDos();
  dos().insertDisk('A', 2);  // disk 1
  fs::resize_file(broken.path(), 100);  // unreadable from now on
  finder.emplace(dos(), [this](char, int wanted, int diskette) { found.push_back({wanted, diskette}); });
  machine().machine().disketteFinder = &*finder;
  answer("Alpha Book", {platform::keys::f5, enter});
  ASSERT_TRUE(runAction(install::installFromDisks));
  ASSERT_TRUE(runAction(install::copyTypefaces));
  EXPECT_TRUE(allAnswered());
  for (const Face& face : scatteredSet) EXPECT_TRUE(installed(face)) << face.face;
  for (auto [wanted, diskette] : found) EXPECT_NE(diskette, 1) << "the broken image is never put in";
}

}  // namespace
}  // namespace installtest
