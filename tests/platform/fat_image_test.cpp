// The image reader on images made by mtools: every standard geometry, FAT16, the earliest disks
// without a parameter block, and the images it must refuse.
#include "platform/dos/fat_image.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/dos_test_fixture.h"
#include "support/mtools.h"
#include "support/needs.h"

namespace dostest {
namespace {

using mtools::MtoolsImage;
using platform::FatImage;
using platform::ImageEntry;

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Opening and mounting can each fail. Both report through the same error string, and a failed open
// returns before mount runs, so its reason is still there for the caller. The refusal tests search
// that text.
std::unique_ptr<FatImage> mountFile(const fs::path& file, std::string& error) {
  std::shared_ptr<platform::ImageSource> source = platform::openImageFile(file.string(), error);
  return source ? FatImage::mount(source, error) : nullptr;
}

// The buffer takes its size from readableBytes in the file's map, not from the directory entry. A
// failed read returns a marker text, so the caller's comparison fails with something readable
// instead of ending the test here.
std::string readWhole(FatImage& image, const ImageEntry& entry) {
  platform::FileMap map = image.mapFile(entry);
  std::string bytes(map.readableBytes, '\0');
  if (!image.readFile(map, 0, bytes.data(), bytes.size())) return "<unreadable>";
  return bytes;
}

class FatImageTest : public DosTest {
 protected:
  void SetUp() override { KF_NEEDS(mtools::available(), "mtools is not installed"); }
};

// One disk format, with the image size and FAT width the reader must agree on. The size is sectors
// times 512: the DMF row gives 80 tracks, 2 heads and 21 sectors, so 80 * 2 * 21 * 512 = 1720320.
struct Geometry {
  const char* name;
  std::vector<std::string> format;  // mformat's arguments
  std::uint64_t bytes;
  int fatBits;
};

TEST_F(FatImageTest, ReadsEveryStandardGeometryAndFat16AsMtoolsWroteThem) {
  const Geometry geometries[] = {
      {"160 KB", {"-f", "160"}, 163840, 12},
      {"180 KB", {"-f", "180"}, 184320, 12},
      {"320 KB", {"-f", "320"}, 327680, 12},
      {"360 KB", {"-f", "360"}, 368640, 12},
      {"720 KB", {"-f", "720"}, 737280, 12},
      {"1.2 MB", {"-f", "1200"}, 1228800, 12},
      {"1.44 MB", {"-f", "1440"}, 1474560, 12},
      {"1.68 MB DMF", {"-t", "80", "-h", "2", "-s", "21", "-c", "4", "-r", "1"}, 1720320, 12},
      {"2.88 MB", {"-f", "2880"}, 2949120, 12},
      {"2.88 MB of 1-sector clusters (FAT16)", {"-t", "80", "-h", "2", "-s", "36", "-c", "1"}, 2949120, 16},
      {"4 MB (FAT16)", {"-t", "64", "-h", "4", "-s", "32", "-c", "1"}, 4194304, 16},
  };
  const fs::path dir = temp();
  for (const Geometry& g : geometries) {
    SCOPED_TRACE(g.name);
    MtoolsImage disk(dir / "disk.img", g.format);
    ASSERT_EQ(fs::file_size(disk.path()), g.bytes);
    const std::string small = "x";
    // 9000 bytes need several clusters on each of these formats, so the reader has to follow a FAT
    // chain. With DMF's clusters of 4 sectors (2048 bytes) that is five, the last holding 9000 - 4
    // * 2048 = 808 bytes.
    const std::string large = randomBytes(9000, 7);
    writeFile(dir / "SMALL.TXT", small);
    writeFile(dir / "LARGE.BIN", large);
    // SUB is made before SMALL.TXT is copied in, which is why the root checks below expect it at
    // index 0 and the file at index 1.
    disk.makeDirectory("::/SUB");
    disk.copyIn(dir / "SMALL.TXT", "::/SMALL.TXT");
    disk.copyIn(dir / "LARGE.BIN", "::/SUB/LARGE.BIN");

    std::string error;
    std::unique_ptr<FatImage> image = mountFile(disk.path(), error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->fatBits(), g.fatBits);
    // The cluster count is widened to 64 bits before the multiplication. The product is compared
    // with the free space mtools itself reports for the disk.
    EXPECT_EQ(std::uint64_t{image->freeClusters()} * image->clusterBytes(), disk.bytesFree());
    ASSERT_EQ(image->root().size(), 2u);
    EXPECT_EQ(image->root()[0].name, "SUB");
    EXPECT_EQ(image->root()[1].name, "SMALL.TXT");
    EXPECT_EQ(readWhole(*image, image->root()[1]), small);
    const std::vector<ImageEntry>* sub = image->subdirectory(image->root()[0]);
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->size(), 3u);  // ".", ".." and the file
    EXPECT_EQ((*sub)[0].name, ".");
    EXPECT_EQ((*sub)[1].name, "..");
    EXPECT_EQ(readWhole(*image, (*sub)[2]), large);
  }
}

// DOS 1 disks have no parameter block: the size and the FAT's media byte name the geometry.
TEST_F(FatImageTest, TakesTheEarliestDisksByTheirSizeAndMediaByte) {
  const fs::path dir = temp();
  for (const char* size : {"160", "180", "320", "360"}) {
    SCOPED_TRACE(size);
    MtoolsImage disk(dir / "old.img", {"-f", size});
    writeFile(dir / "F.TXT", "old");
    disk.copyIn(dir / "F.TXT", "::/F.TXT");
    std::vector<std::uint8_t> bytes = bytesOf(disk.path());
    // Offsets 3 to 61 are cleared, as the end of the range is exclusive. The jump in bytes 0 to 2
    // stays, and so do the FATs and the directory the reader still needs.
    std::fill(bytes.begin() + 3, bytes.begin() + 62, 0);  // no parameter block, no boot signature
    bytes[510] = bytes[511] = 0;
    writeBytes(disk.path(), bytes);
    std::string error;
    std::unique_ptr<FatImage> image = mountFile(disk.path(), error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->root().size(), 1u);
    EXPECT_EQ(readWhole(*image, image->root()[0]), "old");

    // Offset 512 is the start of the first FAT, right after the single boot sector. Its first byte
    // repeats the media byte, the one thing besides the size that still tells the format.
    bytes[512] = 0xF8;  // a hard disk's media byte: this is no diskette of that size
    writeBytes(disk.path(), bytes);
    EXPECT_FALSE(mountFile(disk.path(), error));
    EXPECT_NE(error.find("media byte"), std::string::npos) << error;
  }
}

TEST_F(FatImageTest, RefusesWhatIsNoFatDiskAndSaysWhy) {
  const fs::path dir = temp();
  MtoolsImage disk(dir / "good.img", {"-f", "1440"});
  const std::vector<std::uint8_t> good = bytesOf(disk.path());
  struct Case {
    const char* what;
    // The byte vector comes by reference, so a case can change its length as well as its contents.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* said;
  };
  // Each damage aims at one check. The total sector count is at offsets 19 and 20, and 20 sectors
  // are fewer than the 33 used by the boot sector, two FATs of 9 and 14 of root directory; 33 *
  // 512 is also the 16896 of the last case. One FAT sector holds 341 entries of 12 bits. With
  // offsets 19 and 20 zero, the 32-bit count at offset 32 applies, here 0x200000 sectors.
  const Case cases[] = {
      {"an empty file", [](auto& b) { b.clear(); }, "less than a boot sector"},
      {"text", [](auto& b) { b.assign(5000, 'x'); }, "no usable BIOS parameter block"},
      {"a zero sector size, at no standard size",
       [](auto& b) {
         // The extra sector matters: at 1474560 bytes the size alone could still name the
         // geometry, as it does for the earliest disks. 1474560 + 512 = 1475072 matches no
         // standard size, so both ways fail and the message gives both reasons.
         b[11] = b[12] = 0;
         b.resize(b.size() + 512);
       },
       "it gives a sector size of 0 bytes), and 1475072 bytes is no standard diskette size"},
      {"more system sectors than the disk", [](auto& b) { b[19] = 20, b[20] = 0; }, "leaves no data area"},
      {"FATs too small for the clusters", [](auto& b) { b[22] = 1; }, "too few for"},
      {"a FAT32 cluster count", [](auto& b) { b[19] = b[20] = 0, b[32] = 0, b[33] = 0, b[34] = 0x20; },
       "FAT32"},
      {"cut before the end of its root directory", [](auto& b) { b.resize(512 * 20); },
       "puts the end of the root directory at byte 16896"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the faults do not add up from one case to the next.
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    writeBytes(dir / "bad.img", bytes);
    std::string error;
    EXPECT_FALSE(mountFile(dir / "bad.img", error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

TEST_F(FatImageTest, ShowsOnlyEightThreeEntriesAndTheLabelApart) {
  const fs::path dir = temp();
  MtoolsImage disk(dir / "disk.img", {"-f", "720"});
  writeFile(dir / "Long File Name.txt", "long");
  writeFile(dir / "GONE.TXT", "gone");
  writeFile(dir / "KEPT.TXT", "kept");
  disk.run({"mlabel", "::FONTS 1"});
  disk.copyIn(dir / "Long File Name.txt", "::/Long File Name.txt");
  disk.copyIn(dir / "GONE.TXT", "::/GONE.TXT");
  disk.copyIn(dir / "KEPT.TXT", "::/KEPT.TXT");
  // The deletion comes after KEPT.TXT is copied in. The deleted entry then lies before a live one,
  // and the reader has to step over it instead of stopping there.
  disk.run({"mdel", "::/GONE.TXT"});
  std::string error;
  std::unique_ptr<FatImage> image = mountFile(disk.path(), error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->volumeLabel(), "FONTS 1");
  std::vector<std::string> names;
  for (const ImageEntry& entry : image->root()) names.push_back(entry.name);
  // The long name is stored in extra directory entries beside its 8.3 alias LONGFI~1.TXT, and the
  // label is a directory entry too. None of these may show up as a file.
  EXPECT_EQ(names, (std::vector<std::string>{"LONGFI~1.TXT", "KEPT.TXT"}));
}

}  // namespace
}  // namespace dostest
