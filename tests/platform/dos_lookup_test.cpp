// Name lookups that avoid listing a directory must still see every change to it.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/dos.h"
#include "platform/dos_test_fixture.h"
#include "platform/host_names.h"

namespace {

using namespace dostest;

// A directory's names are kept only once it has been left alone for a few seconds; nothing can fake
// that (setting the times back changes the status-change time), so wait.
void letDirectoryRest() {
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
}

// Sets a directory's modification time back to a value it had before, as a copy that keeps times
// would; the kept names must not come back with it.
void setModified(const fs::path& dir, const timespec& when) {
  timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

timespec modifiedOf(const fs::path& dir) {
  struct stat info {};
  ::stat(dir.c_str(), &info);
  return info.st_mtim;
}

bool exists(platform::Dos& dos, std::string_view path) {
  std::uint8_t attributes = 0;
  return dos.getAttributes(path, attributes).ok();
}

// Lookups with and without watching the directory, whatever the test ends in.
class Watching {
 public:
  explicit Watching(bool on) { platform::watchHostDirectories(on); }
  ~Watching() { platform::watchHostDirectories(true); }
  Watching(const Watching&) = delete;
  Watching& operator=(const Watching&) = delete;
};

TEST_F(DosTest, KeptNamesOfAnUnchangedDirectorySeeLaterChanges) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "not watched");
    Watching watching(watched);
    fs::remove_all(c() / "disk");
    writeFile(c() / "disk" / "tfp.cfg", "disk=1/\r\n");
    const timespec before = modifiedOf(c() / "disk");
    letDirectoryRest();
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\TFP.CFG"));  // found through the names, kept from now on
    EXPECT_FALSE(exists(dos(), "C:\\DISK\\OTHER.TXT"));

    writeFile(c() / "disk" / "other.txt", "x");  // from outside the virtual DOS
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\OTHER.TXT"));
    fs::rename(c() / "disk" / "other.txt", c() / "disk" / "moved.txt");
    setModified(c() / "disk", before);
    EXPECT_FALSE(exists(dos(), "C:\\DISK\\OTHER.TXT"));
    EXPECT_TRUE(exists(dos(), "C:\\DISK\\MOVED.TXT"));
  }
}

// A destination being written is read once, not for every miss; its kept names still follow every
// change, the virtual DOS's own and anyone else's, at once.
TEST_F(DosTest, NamesOfADirectoryBeingWrittenAreReadOnceAndFollowEveryChange) {
  fs::create_directories(c() / "DEST");
  if (!platform::canWatchHostDirectory(c() / "DEST"))
    GTEST_SKIP() << "the temporary directory is on a file system that is not watched";
  writeFile(c() / "DEST" / "Mixed.Txt", "m");
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\ABSENT.TXT"));
  const unsigned reads = platform::hostDirectoryReads();
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\MIXED.TXT"));

  platform::FileHandle handle = 0;
  ASSERT_TRUE(dos().create("C:\\DEST\\KF0001XX.TMP", 0, handle).ok());
  ASSERT_TRUE(dos().close(handle).ok());
  ASSERT_TRUE(dos().rename("C:\\DEST\\MIXED.TXT", "C:\\DEST\\RENAMED.TXT").ok());
  ASSERT_TRUE(dos().makeDirectory("C:\\DEST\\SUB").ok());
  ASSERT_TRUE(dos().removeDirectory("C:\\DEST\\SUB").ok());
  ASSERT_TRUE(dos().deleteFile("C:\\DEST\\KF0001XX.TMP").ok());
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\MIXED.TXT"));
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\RENAMED.TXT"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\KF0001XX.TMP"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\SUB"));

  struct Outside {
    std::function<void()> change;
    const char* path;
    bool seen;
  } changes[] = {
      {[&] { writeFile(c() / "DEST" / "late.txt", "l"); }, "C:\\DEST\\LATE.TXT", true},
      {[&] { fs::rename(c() / "DEST" / "late.txt", c() / "DEST" / "Later.Txt"); }, "C:\\DEST\\LATE.TXT",
       false},
      {[] {}, "C:\\DEST\\LATER.TXT", true},
      {[&] { fs::create_directory(c() / "DEST" / "subdir"); }, "C:\\DEST\\SUBDIR", true},
      {[&] { fs::remove(c() / "DEST" / "Later.Txt"); }, "C:\\DEST\\LATER.TXT", false},
  };
  for (const Outside& outside : changes) {
    outside.change();
    EXPECT_EQ(exists(dos(), outside.path), outside.seen) << outside.path;
  }
  EXPECT_EQ(platform::hostDirectoryReads(), reads);

  // Another directory in its place is read anew.
  fs::rename(c() / "DEST", c() / "OLD");
  writeFile(c() / "DEST" / "new.txt", "n");
  EXPECT_TRUE(exists(dos(), "C:\\DEST\\NEW.TXT"));
  EXPECT_FALSE(exists(dos(), "C:\\DEST\\RENAMED.TXT"));
}

TEST_F(DosTest, SearchForAPlainNameFindsItInAnySpelling) {
  writeFile(c() / "Mixed.Tdf", "1234");
  platform::FindData data;
  ASSERT_TRUE(dos().findFirst("C:\\MIXED.TDF", 0, data).ok());
  EXPECT_STREQ(data.name, "MIXED.TDF");
  EXPECT_EQ(data.size, 4u);
  EXPECT_EQ(dos().findNext(data).error, platform::dosErrors::noMoreFiles);
  EXPECT_EQ(dos().findFirst("C:\\ABSENT.TDF", 0, data).error, platform::dosErrors::fileNotFound);
}

}  // namespace
