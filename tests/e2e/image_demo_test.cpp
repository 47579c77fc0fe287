// The demo machine with its diskettes as images (mkdemo --images): the images as mtools reads them,
// and installing from them unattended and in a terminal, the images left exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo.h"
#include "harness.h"
#include "journey_driver.h"
#include "support/dejavu_forge.h"
#include "support/mtools.h"
#include "support/needs.h"

namespace {

namespace fs = std::filesystem;

using e2e::readFile;

using e2e::installKeys;

// Installs the demo machine's typefaces from three diskette images and checks both the installed
// files and the images. Before a test, mkdemo makes the machine twice in one temporary directory,
// once as plain folders and once as images, and the images' bytes are kept. The folders then serve
// as the readable reference: what mtools reads from an image, or what kfinstal puts on drive C:,
// is compared with them. The kept bytes show afterwards whether an install wrote to an image. Two
// further tests give kfinstal a damaged image and a file that is no image at all.
class ImageDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    KF_NEEDS(!e2e::mkdemoBinary().empty(), "mkdemo is not built");
    KF_NEEDS(fs::exists(kftest::dejaVuSans), "needs " << kftest::dejaVuSans << " (fonts-dejavu-core)");
    KF_NEEDS(mtools::available(), "mtools is not installed");
    // Both machines come from the same tool, so a file in a DISK folder must have the same bytes
    // as its copy in the image of that disk. The single quotes keep a path with spaces as one
    // shell word.
    for (const auto& [directory, extra] : {std::pair{folders(), ""}, std::pair{images(), "--images "}}) {
      const std::string command =
          "'" + e2e::mkdemoBinary().string() + "' " + extra + "'" + directory.string() + "' >/dev/null";
      // A fatal failure in SetUp keeps the test body from running on a half-made machine.
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    // Taken before kfinstal has run; disk n is at index n - 1, so DISK1.img is before_[0].
    for (int disk = 1; disk <= 3; ++disk) before_.push_back(readFile(image(disk)));
  }

  fs::path folders() const { return dir_ / "folders"; }
  fs::path images() const { return dir_ / "images"; }
  fs::path image(int disk) const { return images() / ("DISK" + std::to_string(disk) + ".img"); }

  std::vector<std::string> demoOptions() const {
    return e2e::demoOptions(images());
  }

  fs::path sourceOf(const std::string& name) const {
    // The disks are tried in order and the first one holding the name wins; a name on none of them
    // gives an empty path.
    for (const char* disk : {"DISK1", "DISK2", "DISK3"})
      if (fs::exists(folders() / disk / name)) return folders() / disk / name;
    return {};
  }

  void expectEverythingInstalledAndTheImagesUntouched() const {
    // Drive C: is an ordinary directory in the image machine too, so the result can be read
    // without mtools.
    const fs::path installed = images() / "C" / "KFFONTS";
    for (const char* name : e2e::demoFiles) {
      // A fatal failure leaves this method, not the test that called it, and the images are then
      // not compared.
      ASSERT_TRUE(fs::exists(installed / name)) << name;
      // Comparing inside EXPECT_TRUE keeps a failure from printing whole font files; the name is
      // enough.
      EXPECT_TRUE(readFile(installed / name) == readFile(sourceOf(name))) << name << " differs";
    }
    for (int disk = 1; disk <= 3; ++disk)
      EXPECT_TRUE(readFile(image(disk)) == before_[disk - 1]) << "disk " << disk << " was changed";
  }

  e2e::TempDir dir_;
  std::vector<std::string> before_;
};

TEST_F(ImageDemo, TheImagesHoldTheDiskettesAsMtoolsReadsThem) {
  for (int disk = 1; disk <= 3; ++disk) {
    SCOPED_TRACE(disk);
    // 1474560 bytes are 2880 sectors of 512, a 1.44 MB diskette.
    EXPECT_EQ(fs::file_size(image(disk)), 1474560u);
    const mtools::MtoolsImage reader = mtools::MtoolsImage::existing(image(disk));
    const std::string listing = reader.run({"mdir", "-a", "::/"});
    EXPECT_NE(listing.find("Volume in drive : is DEMO DISK " + std::to_string(disk)), std::string::npos)
        << listing;
    std::vector<std::string> names;
    std::istringstream bare(reader.run({"mdir", "-b", "::/"}));
    // Cuts the path mdir puts before a name: "::/TFP.CFG" becomes "TFP.CFG". In a line with no
    // slash, npos + 1 wraps to 0 and the line is kept whole.
    for (std::string line; std::getline(bare, line);) names.push_back(line.substr(line.rfind('/') + 1));
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(folders() / ("DISK" + std::to_string(disk)))) {
      std::string name = entry.path().filename().string();
      // The image is expected to hold upper-case names whatever the case in the folder. The cast
      // to unsigned char is needed because toupper is undefined for negative values.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      expected.push_back(name);
      EXPECT_TRUE(reader.readBack("::/" + name) == readFile(entry.path())) << name << " differs";
    }
    // A directory iterator has no fixed order, so the expected names are sorted. Those from mdir
    // are left as printed, so the image must list its files in sorted order as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
  }
}

TEST_F(ImageDemo, InstallsFromTheImagesUnattended) {
  const fs::path keys = dir_ / "install.keys";
  e2e::writeFile(keys, installKeys);
  const fs::path log = dir_ / "screen.log";
  std::vector<std::string> arguments = demoOptions();
  arguments.insert(arguments.end(), {"--keys", keys.string(), "--screen-log", log.string()});
  const e2e::RunResult result = e2e::runKfinstal(arguments);
  // Leaving through the menu is expected to end with 255, so a status of 0 fails here.
  EXPECT_EQ(result.status, 255) << result.standardError;
  expectEverythingInstalledAndTheImagesUntouched();
  const std::string screens = readFile(log);
  for (const char* text : {"Please put distribution disk 2", "Please put distribution disk 3",
                           "Step 3 of 3: copying the typefaces", "Do you want to leave the installer now?"})
    EXPECT_NE(screens.find(text), std::string::npos) << text;
  EXPECT_EQ(screens.find(" PROBLEM "), std::string::npos) << "the install from images shows no message box";
}

TEST_F(ImageDemo, InATerminalSwappingImagesWithThePlatformKey) {
  KF_NEEDS(e2e::tmuxAvailable(), "tmux is not installed");
  e2e::TmuxSession session(demoOptions());
  // The helper's fatal failures end only the helper; this macro ends the test as well. The
  // argument true has it swap the disks itself, as there is no --auto-disks here.
  ASSERT_NO_FATAL_FAILURE(e2e::installEveryDemoTypeface(session, true));
  expectEverythingInstalledAndTheImagesUntouched();
}

// A catalogue whose directory entry points outside the disk: the install says once that the disk
// cannot be used, with no retry box, and the installer goes on to the menu.
TEST_F(ImageDemo, ADamagedImageIsADiskThatCannotBeUsed) {
  std::string bytes = readFile(image(1));
  // On a 1.44 MB FAT12 diskette the root directory follows the boot sector and two FATs of 9
  // sectors: 1 + 2 * 9 = 19, so it starts at byte 9728. It takes 14 sectors, 224 entries of 32
  // bytes, and the search ends at byte 16896. Names are stored as 8 + 3 characters padded with
  // blanks, without the dot.
  const std::size_t root = 512 * 19;
  std::size_t entry = root;
  while (entry < root + 512 * 14 && bytes.compare(entry, 11, "TFP     CFG") != 0) entry += 32;
  // Must come before the bytes are changed: without a match, entry is already past the directory
  // and the damage would land in file data.
  ASSERT_LT(entry, root + 512 * 14) << "no TFP.CFG in the root directory";
  // Bytes 26 and 27 of an entry are its first cluster, low byte first: F0 0F is 0x0FF0, or 4080.
  // The disk has 2880 - 33 = 2847 data clusters, numbered 2 to 2848, so the file starts beyond its
  // end.
  bytes[entry + 26] = '\xF0';
  bytes[entry + 27] = '\x0F';
  e2e::writeFile(image(1), bytes);
  const fs::path keys = dir_ / "damaged.keys";
  e2e::writeFile(keys, "<Enter><Enter><Enter><Enter><Esc><Enter><Esc>Y");
  const fs::path log = dir_ / "screen.log";
  std::vector<std::string> arguments = demoOptions();
  arguments.insert(arguments.end(), {"--keys", keys.string(), "--screen-log", log.string()});
  const e2e::RunResult result = e2e::runKfinstal(arguments);
  // The same status as after a full install, so the outcome has to be read from the screens.
  EXPECT_EQ(result.status, 255) << result.standardError;
  const std::string screens = readFile(log);
  const std::size_t message = screens.find("The disk cannot be used.");
  ASSERT_NE(message, std::string::npos);
  // The search goes on one character after the first hit, so npos here means the message came
  // exactly once.
  EXPECT_EQ(screens.find("The disk cannot be used.", message + 1), std::string::npos) << "shown once";
  EXPECT_NE(screens.find("Not finished"), std::string::npos);
  std::size_t boxes = 0;
  for (std::size_t at = screens.find(" PROBLEM "); at != std::string::npos;
       at = screens.find(" PROBLEM ", at + 1))
    ++boxes;
  EXPECT_EQ(boxes, 1u) << "one message, no retry box";
  // Compared with the damaged bytes, not with before_, since the test itself changed this image.
  EXPECT_TRUE(readFile(image(1)) == bytes) << "the image was changed";
}

TEST_F(ImageDemo, AFileThatIsNoDisketteIsRefusedAtStart) {
  e2e::writeFile(dir_ / "notes.img", "not a diskette");
  // The text written above is 14 characters long, the number the message must give. The key file
  // is not created, and the message must still be the one about the image.
  const e2e::RunResult result =
      e2e::runKfinstal({"--drive", "A:=" + (dir_ / "notes.img").string(), "--drive",
                        "C:=" + folders().string() + "/C", "--keys", (dir_ / "none.keys").string()});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.standardError.find((dir_ / "notes.img").string() +
                                      " is no usable diskette image: it holds 14 bytes"),
            std::string::npos)
      << result.standardError;
}

}  // namespace
