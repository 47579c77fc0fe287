/*
 * Runs DOS file calls against real host directories and checks both the DOS error code and what is
 * left on the host. Each test lays out files below c(), the host side of drive C:, and then works
 * through dos(). Configuration is changed either before the first dos() call or with a rebuild()
 * after it. Cases within a test often build on the state left by earlier ones, so their order
 * matters.
 */
#include <sys/stat.h>

#include <string>

#include "platform/dos/dos_host.h"
#include "platform/dos_test_fixture.h"

namespace dostest {
namespace {

using platform::FileHandle;
using platform::FreeSpace;
using platform::OpenAccess;
namespace attr = platform::fileAttributes;
namespace dosErrors = platform::dosErrors;

// Adds nothing to DosTest but a suite name of its own. The cluster test below uses plain TEST and
// therefore needs another suite name, since GoogleTest refuses to mix TEST and TEST_F in one
// suite.
class DosPaths : public DosTest {};

// The rows share one drive and run in order: "mkdir again" and "rmdir new" both need the directory
// made by the first row. The lambdas capture nothing, which lets them convert to the plain
// function pointer in Case. A bad last name gives pathNotFound here, where resolveDosPath alone
// reports fileNotFound.
TEST_F(DosPaths, DirectoriesAreMadeAndRemovedWithDosErrors) {
  writeFile(c() / "FILE.TXT", "x");
  writeFile(c() / "FULL" / "X.TXT", "x");
  struct Case {
    const char* what;
    std::uint16_t (*run)(platform::Dos&);
    std::uint16_t expected;
  } cases[] = {
      {"mkdir new", [](platform::Dos& d) { return d.makeDirectory("C:\\new").error; }, dosErrors::none},
      {"mkdir again", [](platform::Dos& d) { return d.makeDirectory("C:\\NEW").error; },
       dosErrors::accessDenied},
      {"mkdir over a file", [](platform::Dos& d) { return d.makeDirectory("C:\\FILE.TXT").error; },
       dosErrors::accessDenied},
      {"mkdir missing parent", [](platform::Dos& d) { return d.makeDirectory("C:\\NO\\NEW").error; },
       dosErrors::pathNotFound},
      {"mkdir bad name", [](platform::Dos& d) { return d.makeDirectory("C:\\BAD+NAME").error; },
       dosErrors::pathNotFound},
      {"rmdir not empty", [](platform::Dos& d) { return d.removeDirectory("C:\\FULL").error; },
       dosErrors::accessDenied},
      {"rmdir a file", [](platform::Dos& d) { return d.removeDirectory("C:\\FILE.TXT").error; },
       dosErrors::pathNotFound},
      {"rmdir missing", [](platform::Dos& d) { return d.removeDirectory("C:\\GONE").error; },
       dosErrors::pathNotFound},
      {"rmdir new", [](platform::Dos& d) { return d.removeDirectory("C:\\NEW").error; }, dosErrors::none},
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(dos()), c.expected) << c.what;
  EXPECT_FALSE(fs::exists(c() / "NEW"));
  EXPECT_TRUE(fs::exists(c() / "FULL" / "X.TXT"));
}

TEST_F(DosPaths, TheCurrentDirectoryCannotBeRemoved) {
  fs::create_directory(c() / "WORK");
  ASSERT_TRUE(dos().setCurrentDirectory("\\WORK").ok());
  EXPECT_EQ(dos().removeDirectory("C:\\WORK").error, dosErrors::removeCurrentDirectory);
  // Stepping up to the root releases WORK, and the relative name in the next call then resolves
  // from there.
  ASSERT_TRUE(dos().setCurrentDirectory("..").ok());
  EXPECT_TRUE(dos().removeDirectory("WORK").ok());
}

TEST_F(DosPaths, RenameNeverReplacesAndStaysOnOneDrive) {
  writeFile(c() / "OLD.TXT", "old");
  writeFile(c() / "TAKEN.TXT", "taken");
  fs::create_directory(c() / "SUB");
  config().drives.push_back({'D', {temp().string()}, false, false, {}});
  EXPECT_EQ(dos().rename("OLD.TXT", "TAKEN.TXT").error, dosErrors::accessDenied);
  // Names ignore case, so this target is the existing file itself and counts as taken.
  EXPECT_EQ(dos().rename("OLD.TXT", "old.txt").error, dosErrors::accessDenied);
  EXPECT_EQ(dos().rename("OLD.TXT", "D:\\OLD.TXT").error, dosErrors::notSameDevice);
  EXPECT_EQ(dos().rename("MISSING.TXT", "X.TXT").error, dosErrors::fileNotFound);
  EXPECT_EQ(dos().rename("OLD.TXT", "NODIR\\X.TXT").error, dosErrors::pathNotFound);
  // The lower-case names find the upper-case host entries, and the new host name is written in
  // capitals.
  ASSERT_TRUE(dos().rename("old.txt", "sub\\moved.txt").ok());
  EXPECT_EQ(readFile(c() / "SUB" / "MOVED.TXT"), "old");
  EXPECT_EQ(readFile(c() / "TAKEN.TXT"), "taken");
}

TEST_F(DosPaths, DeleteRemovesFilesOnly) {
  writeFile(c() / "GONE.TXT", "x");
  fs::create_directory(c() / "DIR");
  EXPECT_TRUE(dos().deleteFile("gone.txt").ok());
  EXPECT_EQ(dos().deleteFile("GONE.TXT").error, dosErrors::fileNotFound);
  EXPECT_EQ(dos().deleteFile("DIR").error, dosErrors::accessDenied);
  EXPECT_EQ(dos().deleteFile("NO\\X.TXT").error, dosErrors::pathNotFound);
  // DOS calls stop seeing the file at once, but the host may hold on to it for a while, so the
  // check on disk comes after endProgram().
  dos().endProgram();
  EXPECT_FALSE(fs::exists(c() / "GONE.TXT"));
  EXPECT_TRUE(fs::is_directory(c() / "DIR"));
}

TEST_F(DosPaths, ReadOnlyIsTheOwnerWriteBit) {
  writeFile(c() / "F.TXT", "x");
  fs::create_directory(c() / "D");
  // Starts with all bits set, so a call that succeeds without storing a result would fail the
  // comparison with 0.
  std::uint8_t attributes = 0xFF;
  ASSERT_TRUE(dos().getAttributes("F.TXT", attributes).ok());
  EXPECT_EQ(attributes, 0);
  ASSERT_TRUE(dos().setAttributes("F.TXT", attr::readOnly).ok());
  struct stat info {};
  // Reads the mode from the host itself, so the test does not rely on getAttributes to confirm
  // what setAttributes did.
  stat((c() / "F.TXT").c_str(), &info);
  EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
  ASSERT_TRUE(dos().getAttributes("F.TXT", attributes).ok());
  EXPECT_EQ(attributes, attr::readOnly);
  ASSERT_TRUE(dos().setAttributes("F.TXT", 0).ok());
  stat((c() / "F.TXT").c_str(), &info);
  EXPECT_NE(info.st_mode & S_IWUSR, 0u);

  ASSERT_TRUE(dos().getAttributes("D", attributes).ok());
  EXPECT_EQ(attributes, attr::directory);
  ASSERT_TRUE(dos().getAttributes("C:\\", attributes).ok());
  EXPECT_EQ(attributes, attr::directory);
  EXPECT_EQ(dos().setAttributes("F.TXT", attr::directory).error, dosErrors::accessDenied);
  EXPECT_EQ(dos().getAttributes("NONE.TXT", attributes).error, dosErrors::fileNotFound);
  EXPECT_EQ(dos().getAttributes("NONE\\X.TXT", attributes).error, dosErrors::pathNotFound);
}

// Two numberings meet here. currentDrive and selectDrive count from 0 for A:, so C: is 2 and D: is
// 3. currentDirectory takes 0 for the current drive and counts from 1 for A:, so C: is 3 and D: is
// 4.
TEST_F(DosPaths, EachDriveKeepsItsCurrentDirectory) {
  fs::path d = temp();
  fs::create_directories(d / "DATA");
  fs::create_directories(c() / "FONTS" / "SUB");
  config().drives.push_back({'D', {d.string()}, false, false, {}});
  config().currentDirectory = "C:\\FONTS";
  std::string path;
  ASSERT_TRUE(dos().currentDirectory(0, path).ok());
  EXPECT_EQ(path, "FONTS");
  EXPECT_EQ(dos().currentDrive(), 2);

  ASSERT_TRUE(dos().setCurrentDirectory("sub").ok());
  ASSERT_TRUE(dos().setCurrentDirectory("D:\\DATA").ok());  // D:'s directory; C: stays current
  EXPECT_EQ(dos().currentDrive(), 2);
  ASSERT_TRUE(dos().currentDirectory(3, path).ok());
  EXPECT_EQ(path, "FONTS\\SUB");
  ASSERT_TRUE(dos().currentDirectory(4, path).ok());
  EXPECT_EQ(path, "DATA");
  EXPECT_EQ(dos().currentDirectory(5, path).error, dosErrors::invalidDrive);
  EXPECT_EQ(dos().setCurrentDirectory("C:\\NOPE").error, dosErrors::pathNotFound);
  // Deeper than function 47h's 64-byte answer can hold: DOS refuses to go there.
  fs::path deep = c();
  std::string dosDeep = "C:";
  for (int i = 0; i < 8; ++i) {
    deep /= "DEEPDIR" + std::to_string(i);
    dosDeep += "\\DEEPDIR" + std::to_string(i);
  }
  fs::create_directories(deep);
  // Cutting 9 characters drops the last backslash and its eight-character name, leaving seven
  // levels.
  EXPECT_EQ(dos().setCurrentDirectory(dosDeep.substr(0, dosDeep.size() - 9)).error, dosErrors::none);
  // Eight levels would need 8 * 8 + 7 = 71 characters. The refusal leaves the seven-level
  // directory in place, whose length is 7 * 8 names plus 6 separators.
  EXPECT_EQ(dos().setCurrentDirectory(dosDeep).error, dosErrors::pathNotFound);
  ASSERT_TRUE(dos().currentDirectory(3, path).ok());
  EXPECT_EQ(path.size(), 62u);  // seven levels of eight characters

  dos().selectDrive(3);
  EXPECT_EQ(dos().currentDrive(), 3);
  dos().selectDrive(7);  // H: does not exist: nothing changes
  EXPECT_EQ(dos().currentDrive(), 3);
  FileHandle h = 0;
  // A name without a drive or directory goes to D:\DATA, which was set while C: was still current.
  ASSERT_TRUE(dos().create("NEW.TXT", 0, h).ok());
  dos().close(h);
  EXPECT_TRUE(fs::exists(d / "DATA" / "NEW.TXT"));
}

// ioctlIsRemote numbers drives as currentDirectory does: 0 is the current one, 3 is C: and 26 is
// Z:. The flag starts as true so that the false must come from the call.
TEST_F(DosPaths, DriveQueriesVersionAndEnvironment) {
  bool remote = true;
  EXPECT_TRUE(dos().ioctlIsRemote(3, remote).ok());
  EXPECT_FALSE(remote);
  EXPECT_TRUE(dos().ioctlIsRemote(0, remote).ok());
  EXPECT_EQ(dos().ioctlIsRemote(1, remote).error, dosErrors::invalidDrive);
  EXPECT_EQ(dos().ioctlIsRemote(26, remote).error, dosErrors::invalidDrive);
  EXPECT_EQ(dos().version(), 0x1E03);
  EXPECT_TRUE(dos().environment().empty());

  config().path = "C:\\BIN;A:\\";
  rebuild();
  EXPECT_EQ(dos().environment(), std::vector<std::string>{"PATH=C:\\BIN;A:\\"});
}

// Sectors per cluster double until the total fits in 65,535 clusters, and fractions are dropped.
// For 100 GiB there are 209,715,200 sectors: clusters of 2048 would still give 102,400, while 4096
// give 51,200. Free space uses the same cluster size, so 1,000,000 bytes make 1953 clusters of
// 512. An empty drive still reports one sector per cluster.
TEST(DosFreeSpace, ClustersAreTheSmallestPowerOfTwoThatFits) {
  struct Case {
    std::uint64_t total;
    std::uint64_t free;
    FreeSpace expected;
  } cases[] = {
      {1'457'664, 1'000'000, {1, 1953, 512, 2847}},            // a 1.44 MB diskette
      {32ull << 20, 32ull << 20, {2, 32768, 512, 32768}},      // 65,536 sectors need pairs
      {100ull << 30, 50ull << 30, {4096, 25600, 512, 51200}},  // 100 GiB
      {16ull << 40, 16ull << 40, {32768, 65535, 512, 65535}},  // too big even then: capped
      {0, 0, {1, 0, 512, 0}},
  };
  for (const Case& c : cases) {
    FreeSpace got = platform::clusterGeometry(c.total, c.free);
    EXPECT_EQ(got.sectorsPerCluster, c.expected.sectorsPerCluster) << c.total;
    EXPECT_EQ(got.availableClusters, c.expected.availableClusters) << c.total;
    EXPECT_EQ(got.bytesPerSector, 512) << c.total;
    EXPECT_EQ(got.totalClusters, c.expected.totalClusters) << c.total;
  }
}

TEST_F(DosPaths, FreeSpaceComesFromTheHostOrTheConfiguredLimit) {
  FreeSpace space;
  ASSERT_TRUE(dos().freeSpace(0, space).ok());
  EXPECT_GT(space.totalClusters, 0);
  EXPECT_EQ(space.bytesPerSector, 512);
  EXPECT_EQ(dos().freeSpace(4, space).error, dosErrors::invalidDrive);

  // The limit replaces the host's free space: 100,000 / 512 is 195 whole sectors, each a cluster
  // of its own.
  config().drives[0].freeBytes = 100'000;
  rebuild();
  ASSERT_TRUE(dos().freeSpace(3, space).ok());
  EXPECT_EQ(space.sectorsPerCluster, 1);
  EXPECT_EQ(space.availableClusters, 195);
}

// Counts the syncs that reach the host instead of looking at the files, as durability cannot be
// seen in their contents. The counters keep running through the test, so each expectation covers
// everything before it.
TEST_F(DosPaths, VerifyMakesClosesAndRenamesDurableAtOnce) {
  writeFile(c() / "A.TXT", "a");
  writeFile(c() / "E.TXT", "e");
  FileHandle h = 0;
  // Off: nothing is synced until it is owed.
  ASSERT_TRUE(dos().create("B.TXT", 0, h).ok());
  std::size_t done = 0;
  dos().write(h, "b", 1, done);
  dos().close(h);
  EXPECT_EQ(dos().durableSyncs().files, 0u);
  EXPECT_EQ(dos().durableSyncs().directories, 0u);

  dos().setVerify(true);
  EXPECT_TRUE(dos().verify());
  ASSERT_TRUE(dos().create("C.TXT", 0, h).ok());  // the new name: one directory sync
  dos().write(h, "c", 1, done);
  dos().close(h);  // the data is owed, as with verify off
  EXPECT_EQ(dos().durableSyncs().files, 0u);
  ASSERT_TRUE(dos().open("A.TXT", OpenAccess::read, h).ok());
  dos().close(h);  // nothing written: nothing owed
  ASSERT_TRUE(dos().rename("C.TXT", "D.TXT").ok());  // pays the data, then syncs the directory
  ASSERT_TRUE(dos().deleteFile("E.TXT").ok());       // the host keeps it for now: nothing to sync
  // The one file sync is for C.TXT, paid by the rename; B.TXT, written before verify was on, adds
  // none. The two directory syncs come from creating C.TXT and renaming it.
  EXPECT_EQ(dos().durableSyncs().files, 1u);
  EXPECT_EQ(dos().durableSyncs().directories, 2u);
}

}  // namespace
}  // namespace dostest
