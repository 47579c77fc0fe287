// Diskette images in the virtual DOS's drives, made by mtools: what DOS shows of them, what it reads,
// the changes it refuses as on a write-protected diskette, damage as a general failure, and swapping.
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <functional>

#include "platform/dos/stream.h"
#include "platform/dos_test_fixture.h"
#include "support/mtools.h"
#include "support/needs.h"

namespace dostest {
namespace {

using mtools::MtoolsImage;
using platform::CriticalError;
using platform::DosResult;
using platform::FileHandle;
using platform::FindData;
using platform::OpenAccess;
namespace dosErrors = platform::dosErrors;
namespace attributes = platform::fileAttributes;

std::string fileBytes(const fs::path& file) {
  return readFile(file);
}

// Opening for both input and output keeps the existing contents; opening for output alone would
// empty the image first.
void patch(const fs::path& file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// 1.44 MB geometry: FAT at 512, root directory at 512 * 19, cluster 2 at 512 * 33.
constexpr std::uint64_t fatOffset = 512;
// The 33 sectors before the data are one boot sector, two FATs of 9 and a root directory of 14.
// Data clusters are numbered from 2 and are one sector long, so cluster 5 lies at 16896 + 3 * 512
// = 18432.
std::uint64_t clusterOffset(unsigned cluster) {
  return 512 * 33 + std::uint64_t{cluster - 2} * 512;
}
// Sets FAT12 entry `cluster` to `value` in both FATs.
void setFat12(const fs::path& image, unsigned cluster, unsigned value) {
  std::string bytes = fileBytes(image);
  for (std::uint64_t fat : {fatOffset, fatOffset + 9 * 512}) {
    // An entry takes a byte and a half, so entry n starts at byte n * 3 / 2, rounded down: entry 6
    // at byte 9, entry 7 at byte 10. The two share byte 10.
    const std::uint64_t at = fat + cluster + cluster / 2;
    unsigned pair = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
    // An odd entry is the upper 12 bits of the pair and an even one the lower 12; the mask keeps
    // the four bits of the neighbour. Setting entry 6 to 0xF00 while entry 7 holds 8 turns 0x8007
    // into 0x8F00.
    pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    patch(image, at, {static_cast<std::uint8_t>(pair), static_cast<std::uint8_t>(pair >> 8)});
  }
}
// Reads the first FAT alone, which is enough here because setFat12 writes both alike.
unsigned fat12(const fs::path& image, unsigned cluster) {
  const std::string bytes = fileBytes(image);
  const std::uint64_t at = fatOffset + cluster + cluster / 2;
  const unsigned pair = static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8;
  return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

class DosImage : public DosTest {
 protected:
  // Images and the files copied into them live in a directory of their own, apart from drive C.
  DosImage() : work_(temp()) {}
  void SetUp() override { KF_NEEDS(mtools::available(), "mtools is not installed"); }

  // A 1.44 MB diskette in A: with a label, files of each kind, a subdirectory and a long name.
  MtoolsImage& demoDisk() {
    disk_ = std::make_unique<MtoolsImage>(work_ / "disk.img", std::vector<std::string>{"-f", "1440"});
    disk_->run({"mlabel", "::TYPEFACES"});
    // The order of these calls fixes the layout that the damage test depends on: BIG.OLN must
    // start at cluster 6, right after FONTS. Adding or moving a file here shifts the cluster
    // numbers used there.
    put("TFP.CFG", "catalogue\r\n", "::/TFP.CFG", 499137600);  // 1985-10-26 01:20 UTC
    put("README.TXT", "read me", "::/README.TXT");
    put("HIDDEN.DAT", "hidden", "::/HIDDEN.DAT");
    disk_->makeDirectory("::/FONTS");
    // 70000 bytes take 137 clusters, long enough for a chain to be broken in the middle. The same
    // size and seed give the same bytes again, so a test can rebuild the expected contents.
    put("BIG.OLN", randomBytes(70000, 1), "::/FONTS/BIG.OLN");
    put("Long Name.tdf", "long", "::/FONTS/Long Name.tdf");
    disk_->run({"mattrib", "+r", "::/README.TXT"});
    disk_->run({"mattrib", "+h", "::/HIDDEN.DAT"});
    mapA({disk_->path().string()});
    return *disk_;
  }
  // The file is first written on the host and given its time there, so that the copy in the image
  // carries it. An mtime of 0 leaves the host's current time.
  void put(const std::string& name, const std::string& bytes, const std::string& target,
           std::int64_t mtime = 0) {
    writeFile(work_ / name, bytes);
    if (mtime) {
      utimbuf times{mtime, mtime};
      utime((work_ / name).c_str(), &times);
    }
    disk_->copyIn(work_ / name, target);
  }
  // The entry goes after drive C, which is why tests reach A as drives[1]. More than one path
  // makes a stack of disks to swap through.
  void mapA(const std::vector<std::string>& disks) {
    config().drives.push_back({'A', disks, false, false, {}});
  }
  // findNext carries on from what findFirst left in data, so the same FindData must be used
  // throughout. A search that fails at once gives an empty list.
  std::vector<std::string> search(const std::string& pattern, std::uint8_t wanted) {
    std::vector<std::string> names;
    FindData data;
    for (DosResult r = dos().findFirst(pattern, wanted, data); r.ok(); r = dos().findNext(data))
      names.push_back(data.name);
    return names;
  }
  // Errors come back as text in angle brackets, so a failed comparison shows what went wrong. The
  // buffer is smaller than BIG.OLN, which therefore takes several reads.
  std::string readAll(const std::string& path) {
    std::uint16_t error = 0;
    std::unique_ptr<platform::Stream> in = platform::Stream::open(dos(), path, "rb", error);
    if (!in) return "<error " + std::to_string(error) + ">";
    std::string bytes;
    char buffer[20000];
    while (std::size_t got = in->read(buffer, sizeof buffer)) bytes.append(buffer, got);
    // read gives 0 both at the end and on a failure, so failed() has to tell them apart; the bytes
    // read before a failure are dropped.
    return in->failed() ? "<failed>" : bytes;
  }
  fs::path work_;
  // Empty until a test makes an image; demoDisk() replaces it on every call.
  std::unique_ptr<MtoolsImage> disk_;
};

TEST_F(DosImage, SearchesInEntryOrderWithTheEntriesOwnAttributesDatesAndSizes) {
  demoDisk();
  // With no attributes asked for, HIDDEN.DAT and FONTS are left out; the next search asks for both
  // kinds and gets them in the order they were put on the disk.
  EXPECT_EQ(search("A:\\*.*", 0), (std::vector<std::string>{"TFP.CFG", "README.TXT"}));
  EXPECT_EQ(search("A:\\*.*", attributes::hidden | attributes::directory),
            (std::vector<std::string>{"TFP.CFG", "README.TXT", "HIDDEN.DAT", "FONTS"}));
  EXPECT_EQ(search("A:\\FONTS\\*.*", attributes::directory),
            (std::vector<std::string>{".", "..", "BIG.OLN", "LONGNA~1.TDF"}));
  EXPECT_EQ(search("a:\\fonts\\*.tdf", 0), (std::vector<std::string>{"LONGNA~1.TDF"}));
  // A label sits in the 11-character name field, so a search shows it split as a file name, eight
  // characters and then the rest. volumeLabel() gives it whole.
  EXPECT_EQ(search("A:\\*.*", attributes::volumeLabel), (std::vector<std::string>{"TYPEFACE.S"}));
  EXPECT_EQ(dos().volumeLabel('A'), "TYPEFACES");

  FindData data;
  ASSERT_TRUE(dos().findFirst("A:\\TFP.CFG", 0, data).ok());
  EXPECT_EQ(data.size, 11u);
  EXPECT_EQ(data.attribute, attributes::archive);
  EXPECT_EQ(data.date, (5 << 9) | (10 << 5) | 26);  // mtools writes the time in the zone it runs in: UTC
  EXPECT_EQ(data.time, (1 << 11) | (20 << 5));
  std::uint8_t found = 0;
  ASSERT_TRUE(dos().getAttributes("A:\\README.TXT", found).ok());
  // The archive bit comes from copying the file in, as on TFP.CFG above; mattrib added the
  // read-only bit.
  EXPECT_EQ(found, attributes::readOnly | attributes::archive);
  ASSERT_TRUE(dos().getAttributes("A:\\FONTS", found).ok());
  EXPECT_EQ(found, attributes::directory);
  EXPECT_EQ(dos().getAttributes("A:\\NOPE.TXT", found).error, dosErrors::fileNotFound);
  EXPECT_EQ(dos().getAttributes("A:\\NOPE\\X.TXT", found).error, dosErrors::pathNotFound);

  platform::FreeSpace space;
  // Drive numbers count from 1 for A in this call, while a CriticalError counts A as 0.
  ASSERT_TRUE(dos().freeSpace(1, space).ok());
  EXPECT_EQ(space.bytesPerSector, 512);
  EXPECT_EQ(space.sectorsPerCluster, 1);
  // 2880 sectors less the 33 before the data area leave 2847 clusters of one sector.
  EXPECT_EQ(space.totalClusters, 2847);
  EXPECT_EQ(std::uint64_t{space.availableClusters} * 512, disk_->bytesFree());
  // --free reports less free space on the disk's own geometry.
  rebuild();
  // 10240 bytes make 20 clusters of 512. Just the free count shrinks; the total still describes
  // the real disk.
  config().drives[1].freeBytes = 10240;
  ASSERT_TRUE(dos().freeSpace(1, space).ok());
  EXPECT_EQ(space.totalClusters, 2847);
  EXPECT_EQ(space.availableClusters, 20);
}

TEST_F(DosImage, ReadsEveryFileAsMtoolsReadsItAndLeavesTheImageAsItWas) {
  demoDisk();
  const std::string before = fileBytes(disk_->path());
  for (const char* name : {"TFP.CFG", "README.TXT", "HIDDEN.DAT", "FONTS/BIG.OLN", "FONTS/LONGNA~1.TDF"}) {
    SCOPED_TRACE(name);
    std::string dosPath = std::string("A:\\") + name;
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    // mtools reads the same file independently, so the expected bytes don't rest on the code under
    // test.
    EXPECT_EQ(readAll(dosPath), disk_->readBack(std::string("::/") + name));
  }
  // Seeking and reading across cluster runs, and past the end.
  FileHandle h = 0;
  // DOS keeps a current directory for each drive. "A:BIG.OLN" has no backslash after the colon, so
  // it is looked up in A's current directory, FONTS.
  ASSERT_TRUE(dos().setCurrentDirectory("A:\\FONTS").ok());
  ASSERT_TRUE(dos().open("A:BIG.OLN", OpenAccess::read, h).ok());
  std::uint32_t position = 0;
  ASSERT_TRUE(dos().seek(h, -10, platform::SeekOrigin::end, position).ok());
  EXPECT_EQ(position, 69990u);
  char tail[64];
  std::size_t done = 0;
  // Asks for 64 bytes with 10 left before the end: the read succeeds and done tells how many came.
  ASSERT_TRUE(dos().read(h, tail, sizeof tail, done).ok());
  EXPECT_EQ(std::string(tail, done), randomBytes(70000, 1).substr(69990));
  std::uint16_t date = 0, time = 0;
  EXPECT_TRUE(dos().getFileTime(h, date, time).ok());
  EXPECT_TRUE(dos().close(h).ok());
  EXPECT_EQ(dos().openFileCount(), 0);
  EXPECT_EQ(fileBytes(disk_->path()), before);
}

TEST_F(DosImage, ReadsAFileScatteredOverTheDisk) {
  MtoolsImage& disk = demoDisk();
  const std::string scattered = randomBytes(40000, 9);
  put("ONE.BIN", randomBytes(3000, 2), "::/ONE.BIN");
  put("TWO.BIN", randomBytes(5000, 3), "::/TWO.BIN");
  put("THREE.BIN", randomBytes(3000, 4), "::/THREE.BIN");
  // Leaves two holes of six clusters with TWO.BIN between them. SCATTER.BIN needs 79 clusters, so
  // if it starts in a hole it cannot lie in one run.
  disk.run({"mdel", "::/ONE.BIN", "::/THREE.BIN"});
  put("SCATTER.BIN", scattered, "::/SCATTER.BIN");
  EXPECT_EQ(readAll("A:\\SCATTER.BIN"), scattered);
  EXPECT_EQ(disk.readBack("::/SCATTER.BIN"), scattered);
}

TEST_F(DosImage, RefusesEveryChangeAsAWriteProtectedDisketteDoes) {
  demoDisk();
  const std::string before = fileBytes(disk_->path());
  // From here a device failure is thrown as a CriticalError, which deviceErrorOf catches and hands
  // back, so the test can look at its code, drive and direction.
  throwOnDeviceError();
  FileHandle h = 0;
  struct Change {
    const char* what;
    std::function<void()> call;
  };
  const Change changes[] = {
      {"create", [&] { dos().create("A:\\NEW.TXT", 0, h); }},
      {"create over a file", [&] { dos().create("A:\\TFP.CFG", 0, h); }},
      {"open to write", [&] { dos().open("A:\\TFP.CFG", OpenAccess::readWrite, h); }},
      {"delete", [&] { dos().deleteFile("A:\\TFP.CFG"); }},
      {"rename", [&] { dos().rename("A:\\TFP.CFG", "A:\\OLD.CFG"); }},
      {"make a directory", [&] { dos().makeDirectory("A:\\NEWDIR"); }},
      {"remove a directory", [&] { dos().removeDirectory("A:\\FONTS"); }},
      {"set attributes", [&] { dos().setAttributes("A:\\TFP.CFG", 0); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    std::optional<CriticalError> error = deviceErrorOf(change.call);
    ASSERT_TRUE(error);
    // Code 0 is DOS's "write protected", which is why the test first asserts that there was an
    // error at all.
    EXPECT_EQ(error->code, 0);
    EXPECT_EQ(error->drive, 0);
    EXPECT_TRUE(error->writing);
  }
  // What DOS finds wrong before it writes comes first, as on any write-protected diskette.
  EXPECT_EQ(dos().deleteFile("A:\\NOPE.TXT").error, dosErrors::fileNotFound);
  // README.TXT has the read-only attribute, so the refusal is an ordinary DOS error and the write
  // to the diskette is not reached.
  EXPECT_EQ(dos().deleteFile("A:\\README.TXT").error, dosErrors::accessDenied);
  EXPECT_EQ(dos().rename("A:\\TFP.CFG", "C:\\X.CFG").error, dosErrors::notSameDevice);
  EXPECT_EQ(dos().makeDirectory("A:\\FONTS").error, dosErrors::accessDenied);
  ASSERT_TRUE(dos().open("A:\\TFP.CFG", OpenAccess::read, h).ok());
  std::size_t done = 0;
  // The handle was opened for reading, and that is checked before the diskette. Setting the time
  // on the same handle does get as far as the write, so it meets the write protection.
  EXPECT_EQ(dos().write(h, "x", 1, done).error, dosErrors::accessDenied);
  EXPECT_EQ(deviceErrorOf([&] { dos().setFileTime(h, 0, 0); })->code, 0);
  EXPECT_TRUE(dos().close(h).ok());
  EXPECT_EQ(fileBytes(disk_->path()), before);
}

TEST_F(DosImage, DamageFoundWhileReadingIsAGeneralFailure) {
  // TFP.CFG, README.TXT and HIDDEN.DAT take one cluster each (2, 3, 4); FONTS is cluster 5.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::function<void()> access;
  };
  auto readBig = [this] { readAll("A:\\FONTS\\BIG.OLN"); };
  // BIG.OLN runs from cluster 6 to 142. The first case sends it to 0xF00, or 3840, past the last
  // cluster, 2848; the second makes it go 6, 7, 8, 6; the third ends it at cluster 10, after 2560
  // of its 70000 bytes. The last case cuts the image where cluster 20 would start, so the FAT is
  // intact but the data is gone.
  const Case cases[] = {
      {"a chain that leaves the disk", [](const fs::path& image) { setFat12(image, 6, 0xF00); }, readBig},
      {"a chain that loops", [](const fs::path& image) { setFat12(image, 8, 6); }, readBig},
      {"a chain shorter than the file", [](const fs::path& image) { setFat12(image, 10, 0xFFF); }, readBig},
      {"a free cluster inside a chain", [](const fs::path& image) { setFat12(image, 7, 0); }, readBig},
      {"a directory chain that loops",
       [](const fs::path& image) {
         // Makes the directory's cluster its own successor. A cluster holds sixteen 32-byte
         // entries, and the loop below overwrites numbers 4 to 15.
         setFat12(image, 5, 5);
         // Fill the directory's one cluster, so no end mark stops DOS before the loop.
         for (std::uint64_t at = clusterOffset(5) + 4 * 32; at < clusterOffset(6); at += 32)
           patch(image, at, {'F', 'I', 'L', 'L', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x20});
       },
       [this] { search("A:\\FONTS\\*.*", 0); }},
      {"an image cut short of a file",
       [](const fs::path& image) { fs::resize_file(image, clusterOffset(20)); }, readBig},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rebuild();
    // Keeps drive C and drops the A of the round before, since demoDisk() adds a new one.
    config().drives.resize(1);
    demoDisk();
    ASSERT_EQ(fat12(disk_->path(), 5), 0xFFFu);  // the layout the damage is aimed at
    ASSERT_EQ(fat12(disk_->path(), 6), 7u);
    // The damage is done before this round's first DOS access to the disk, so it is met while
    // reading and not as a change under an open file.
    c.damage(disk_->path());
    throwOnDeviceError();
    std::optional<CriticalError> error = deviceErrorOf(c.access);
    ASSERT_TRUE(error);
    // Code 12 is DOS's "general failure"; every kind of damage in the table must end in it.
    EXPECT_EQ(error->code, 12);
    EXPECT_FALSE(error->writing);
    // The rest of the disk is still read.
    EXPECT_EQ(readAll("A:\\TFP.CFG"), "catalogue\r\n");
  }
}

TEST_F(DosImage, ImagesAndDirectoriesMixAndEachImageIsReadAfreshAsItGoesIn) {
  MtoolsImage& disk = demoDisk();
  const fs::path directory = temp();
  writeFile(directory / "DISK.TXT", "directory");
  MtoolsImage second(work_ / "second.img", {"-f", "360"});
  writeFile(work_ / "DISK.TXT", "second");
  second.copyIn(work_ / "DISK.TXT", "::/DISK.TXT");
  // Drive A now has a stack of three disks: the demo image, a plain host directory and the second
  // image. The status text counts them from 1.
  config().drives[1].hostDirectories.push_back(directory.string());
  config().drives[1].hostDirectories.push_back(second.path().string());

  EXPECT_EQ(readAll("A:\\TFP.CFG"), "catalogue\r\n");
  EXPECT_EQ(dos().statusText(), "A: TYPEFACES (1/3)");  // the label, not the file name
  dos().nextDisk('A');
  EXPECT_EQ(readAll("A:\\DISK.TXT"), "directory");
  EXPECT_EQ(dos().volumeLabel('A'), "");
  EXPECT_EQ(dos().statusText(), "A: " + directory.filename().string() + " (2/3)");
  dos().nextDisk('A');
  EXPECT_EQ(dos().statusText(), "A: second.img (3/3)");  // no label: the image's file name
  dos().nextDisk('A');
  // Changed on the host while out of the drive: seen as the new disk when it goes back in.
  put("NEWS.TXT", "new", "::/NEWS.TXT");
  dos().insertDisk('A', 3);
  EXPECT_EQ(readAll("A:\\DISK.TXT"), "second");
  // Going to disk 3 and back puts disk 1 into the drive again, and that is when its image is read
  // and NEWS.TXT appears.
  dos().insertDisk('A', 1);
  EXPECT_EQ(readAll("A:\\NEWS.TXT"), "new");
  // A disk spoiled while out of the drive fails as an unformatted diskette does, until it is mended.
  dos().ejectDisk('A');
  // The good bytes are kept so that the same image can be mended later in the test.
  const std::string good = fileBytes(disk.path());
  writeFile(disk.path(), "spoiled");
  dos().toggleEject('A');
  throwOnDeviceError();
  FileHandle h = 0;
  // Putting the spoiled disk in raises nothing by itself; the error comes with the first call that
  // needs the disk, here an open and then a free-space query.
  EXPECT_EQ(deviceErrorOf([&] { dos().open("A:\\TFP.CFG", OpenAccess::read, h); })->code, 12);
  platform::FreeSpace space;
  EXPECT_EQ(deviceErrorOf([&] { dos().freeSpace(1, space); })->code, 12);
  writeFile(disk.path(), good);
  // Mending the host file is followed by taking the disk out and putting it back, because an image
  // is read as it goes in.
  dos().toggleEject('A');
  dos().toggleEject('A');
  EXPECT_EQ(readAll("A:\\TFP.CFG"), "catalogue\r\n");
}

TEST_F(DosImage, AFixedDriveFromAnImageIsReadOnlyToo) {
  disk_ = std::make_unique<MtoolsImage>(work_ / "fixed.img", std::vector<std::string>{"-f", "1440"});
  disk_->makeDirectory("::/SCRIPT");
  put("KFINSTAL.SCR", "script", "::/SCRIPT/KFINSTAL.SCR");
  config().drives.push_back({'D', {disk_->path().string()}, false, false, {}});
  // Starting inside a directory of the image lets the bare name below be found there.
  config().currentDirectory = "D:\\SCRIPT";
  EXPECT_EQ(readAll("KFINSTAL.SCR"), "script");
  FileHandle h = 0;
  // throwOnDeviceError() is not called in this test, so the write-protect failure comes back as
  // the DOS error for a call failed by the critical-error handler.
  EXPECT_EQ(dos().create("D:\\X.TXT", 0, h).error, dosErrors::failOnInt24);
}

TEST_F(DosImage, RefusesADamagedImageAtStartNamingTheFile) {
  writeFile(work_ / "notes.img", "these are notes, not a diskette");
  // Works on a copy, so the fixture's own configuration stays usable.
  platform::DosConfig bad = config();
  bad.drives.push_back({'A', {(work_ / "notes.img").string()}, false, false, {}});
  std::string error;
  EXPECT_FALSE(platform::checkDosConfig(bad, error));
  EXPECT_NE(
      error.find("drive A: " + (work_ / "notes.img").string() + " is no usable diskette image: it holds"),
      std::string::npos)
      << error;

  MtoolsImage disk(work_ / "good.img", {"-f", "720"});
  // Swaps in a sound image so that the check gets past the diskette and reaches the current
  // directory, which is now the one thing wrong.
  bad.drives.back().hostDirectories = {disk.path().string()};
  bad.currentDirectory = "A:\\NOWHERE";
  EXPECT_FALSE(platform::checkDosConfig(bad, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

}  // namespace
}  // namespace dostest
