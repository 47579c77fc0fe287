// Name lookups that avoid listing a directory must still see every change to it.
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/dos.h"
#include "platform/dos_test_fixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace dostest;

// A directory's names are kept only once it has been left alone for a few seconds; nothing can fake
// that (setting the times back changes the status-change time), so wait.
void letDirectoryRest() { std::this_thread::sleep_for(std::chrono::milliseconds(3100)); }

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

TEST_F(DosTest, KeptNamesOfAnUnchangedDirectorySeeLaterChanges) {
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
