// Replacing a file as DOS programs do (delete it, then rename the new copy onto its name): DOS sees the
// name gone at once, while the host keeps the old file until the rename replaces it in one step, a
// later call on the name retires it, or the program ends. And whatever the verify flag, what a rename
// publishes is on stable storage first, and what is owed is paid at `settle`.
#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/dos/host_names.h"
#include "platform/dos_test_fixture.h"

namespace dostest {
namespace {

using platform::FileHandle;
using platform::FindData;
using platform::OpenAccess;
namespace dosErrors = platform::dosErrors;

class DosReplace : public DosTest {
 protected:
  static int hostFdCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (readdir(dir)) ++count;
      closedir(dir);
    }
    return count;
  }
  ino_t inode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }
  void writeThroughDos(const char* name, std::string_view bytes) {
    FileHandle h = 0;
    ASSERT_TRUE(dos().create(name, 0, h).ok());
    std::size_t done = 0;
    ASSERT_TRUE(dos().write(h, bytes.data(), bytes.size(), done).ok());
    ASSERT_TRUE(dos().close(h).ok());
  }
};

TEST_F(DosReplace, ARenameOntoADeletedNameReplacesTheHostFileInOneStep) {
  // The old file's host name is in lower case: the new one takes its place under that name.
  writeFile(c() / "kf1001.tdf", "old description");
  writeFile(c() / "QV001001.OLN", "old outline");
  writeThroughDos("KF0001XX.TMP", "new description");
  writeThroughDos("KF0002XX.TMP", "new outline");
  const ino_t fresh = inode(c() / "KF0001XX.TMP");

  ASSERT_TRUE(dos().deleteFile("KF1001.TDF").ok());
  // The second delete of a pair is on another name: the first stays in place.
  ASSERT_TRUE(dos().deleteFile("QV001001.OLN").ok());
  EXPECT_EQ(readFile(c() / "kf1001.tdf"), "old description");
  EXPECT_EQ(readFile(c() / "QV001001.OLN"), "old outline");

  ASSERT_TRUE(dos().rename("KF0001XX.TMP", "KF1001.TDF").ok());
  EXPECT_EQ(readFile(c() / "kf1001.tdf"), "new description");
  EXPECT_EQ(inode(c() / "kf1001.tdf"), fresh) << "renamed over it, not copied";
  EXPECT_FALSE(fs::exists(c() / "KF1001.TDF")) << "no second host name for the same DOS name";
  EXPECT_FALSE(fs::exists(c() / "KF0001XX.TMP"));
  EXPECT_EQ(readFile(c() / "QV001001.OLN"), "old outline");

  ASSERT_TRUE(dos().rename("KF0002XX.TMP", "QV001001.OLN").ok());
  EXPECT_EQ(readFile(c() / "QV001001.OLN"), "new outline");
  std::uint8_t attributes = 0;
  EXPECT_TRUE(dos().getAttributes("KF1001.TDF", attributes).ok());
  dos().endProgram();
  EXPECT_EQ(readFile(c() / "kf1001.tdf"), "new description") << "a replaced file is not retired";
  EXPECT_EQ(readFile(c() / "QV001001.OLN"), "new outline");
}

// After the delete every call finds the name gone; any call on the name but the publishing rename
// retires the old file on the host, and a create there makes a new empty file.
TEST_F(DosReplace, EveryCallSeesADeletedNameGoneAndAnyCallOnItRetiresIt) {
  struct Case {
    const char* what;
    std::function<std::uint16_t(platform::VirtualDos&)> call;
    std::uint16_t expected;
    const char* hostAfter;  // what the host holds under the name afterwards; nullptr: nothing
  };
  const Case cases[] = {
      {"open", [](platform::VirtualDos& d) { FileHandle h; return d.open("OLD.TXT", OpenAccess::read, h).error; },
       dosErrors::fileNotFound, nullptr},
      {"get attributes", [](platform::VirtualDos& d) { std::uint8_t a; return d.getAttributes("old.txt", a).error; },
       dosErrors::fileNotFound, nullptr},
      {"set attributes", [](platform::VirtualDos& d) { return d.setAttributes("OLD.TXT", 0).error; },
       dosErrors::fileNotFound, nullptr},
      {"find the name", [](platform::VirtualDos& d) { FindData f; return d.findFirst("OLD.TXT", 0, f).error; },
       dosErrors::fileNotFound, nullptr},
      {"delete again", [](platform::VirtualDos& d) { return d.deleteFile("OLD.TXT").error; },
       dosErrors::fileNotFound, nullptr},
      {"rename it", [](platform::VirtualDos& d) { return d.rename("OLD.TXT", "MOVED.TXT").error; },
       dosErrors::fileNotFound, nullptr},
      {"change directory", [](platform::VirtualDos& d) { return d.setCurrentDirectory("OLD.TXT").error; },
       dosErrors::pathNotFound, nullptr},
      {"create", [](platform::VirtualDos& d) {
         FileHandle h = 0;
         const std::uint16_t error = d.create("OLD.TXT", 0, h).error;
         d.close(h);
         return error;
       }, dosErrors::none, ""},
      {"search by pattern", [](platform::VirtualDos& d) { FindData f; return d.findFirst("*.TXT", 0, f).error; },
       dosErrors::fileNotFound, "old"},  // no name is given: it stays for a rename to come
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(this->c() / "OLD.TXT", "old");
    ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());
    EXPECT_EQ(c.call(dos()), c.expected);
    if (c.hostAfter)
      EXPECT_EQ(readFile(this->c() / "OLD.TXT"), c.hostAfter);
    else
      EXPECT_FALSE(fs::exists(this->c() / "OLD.TXT"));
    EXPECT_FALSE(dos().hostPath("OLD.TXT") && !c.hostAfter);
    dos().endProgram();
    fs::remove(this->c() / "OLD.TXT");
    fs::remove(this->c() / "MOVED.TXT");
  }
}

TEST_F(DosReplace, ADirectoryHoldingOnlyDeletedFilesIsEmptyAndCanBeRemoved) {
  writeFile(c() / "SUB" / "A.TXT", "a");
  ASSERT_TRUE(dos().deleteFile("SUB\\A.TXT").ok());
  EXPECT_TRUE(dos().removeDirectory("SUB").ok());
  EXPECT_FALSE(fs::exists(c() / "SUB"));
}

TEST_F(DosReplace, ARunCutShortLeavesTheDeletedFileInPlace) {
  writeFile(c() / "OLD.TXT", "old");
  ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());
  rebuild();  // ended without the program's end, as a platform exit does
  EXPECT_EQ(readFile(c() / "OLD.TXT"), "old");
  std::uint8_t attributes = 0;
  EXPECT_TRUE(dos().getAttributes("OLD.TXT", attributes).ok()) << "a new run sees it";
}

TEST_F(DosReplace, FreeSpaceCountsADeletedFileAsFreed) {
  platform::FreeSpace before;
  ASSERT_TRUE(dos().freeSpace(3, before).ok());
  const std::size_t cluster = std::size_t{before.bytesPerSector} * before.sectorsPerCluster;
  writeFile(c() / "BIG.DAT", std::string(8 * cluster, 'x'));
  platform::FreeSpace written;
  ASSERT_TRUE(dos().freeSpace(3, written).ok());
  ASSERT_TRUE(dos().deleteFile("BIG.DAT").ok());
  platform::FreeSpace deleted;
  ASSERT_TRUE(dos().freeSpace(3, deleted).ok());
  // Other programs may use the disk meanwhile: a cluster or two either way.
  EXPECT_NEAR(int(deleted.availableClusters) - int(written.availableClusters), 8, 2);
}

TEST_F(DosReplace, AClosedFileIsFlushedBeforeARenamePublishesItWhateverTheVerifyFlag) {
  writeFile(c() / "OLD.TXT", "old");
  writeThroughDos("NEW.TMP", "new");
  EXPECT_EQ(dos().durableSyncs().files, 0u);
  ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());
  ASSERT_TRUE(dos().rename("NEW.TMP", "OLD.TXT").ok());
  EXPECT_EQ(dos().durableSyncs().files, 1u);
  EXPECT_EQ(dos().durableSyncs().directories, 0u) << "owed, paid together";
  dos().settle();
  EXPECT_EQ(dos().durableSyncs().directories, 1u) << "one directory, once";
  dos().settle();
  EXPECT_EQ(dos().durableSyncs().directories, 1u) << "nothing owed any more";
}

TEST_F(DosReplace, AFlushThatFailsFailsThePublishingRenameAndChangesNothing) {
  throwOnDeviceError();
  writeFile(c() / "OLD.TXT", "old");
  writeThroughDos("NEW.TMP", "new");
  ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());
  dos().injectFault({"flush", dos().operationCount("flush") + 1, true, 10, false});
  try {
    dos().rename("NEW.TMP", "OLD.TXT");
    ADD_FAILURE() << "no device error";
  } catch (const DeviceErrorThrown& thrown) {
    EXPECT_EQ(thrown.error.code, 10);
    EXPECT_TRUE(thrown.error.writing);
  }
  EXPECT_EQ(readFile(c() / "OLD.TXT"), "old");
  EXPECT_EQ(readFile(c() / "NEW.TMP"), "new");
  std::uint8_t attributes = 0;
  EXPECT_EQ(dos().getAttributes("NEW.TMP", attributes).error, dosErrors::none);

  dos().injectFault({"flush", dos().operationCount("flush") + 1, false, 5, false});
  EXPECT_EQ(dos().rename("NEW.TMP", "OTHER.TXT").error, dosErrors::accessDenied);
  EXPECT_TRUE(dos().rename("NEW.TMP", "OTHER.TXT").ok()) << "the flush is still owed and paid now";
}

TEST_F(DosReplace, AVerifiedCopyPatchedBeforeItIsPublishedIsFlushedOnceByTheRename) {
  throwOnDeviceError();
  writeFile(c() / "OLD.TXT", "old");
  dos().setVerify(true);
  writeThroughDos("NEW.TMP", "new");
  dos().setVerify(false);
  FileHandle h = 0;
  ASSERT_TRUE(dos().open("NEW.TMP", OpenAccess::readWrite, h).ok());
  std::size_t done = 0;
  ASSERT_TRUE(dos().write(h, "N", 1, done).ok());
  ASSERT_TRUE(dos().close(h).ok());
  EXPECT_EQ(dos().durableSyncs().files, 0u) << "owed, not paid at the closes";
  ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());

  // The flush paid late fails the call that pays it, and nothing is renamed.
  dos().injectFault({"flush", dos().operationCount("flush") + 1, true, 10, false});
  EXPECT_THROW(dos().rename("NEW.TMP", "OLD.TXT"), DeviceErrorThrown);
  EXPECT_EQ(readFile(c() / "OLD.TXT"), "old");
  ASSERT_TRUE(dos().rename("NEW.TMP", "OLD.TXT").ok());
  EXPECT_EQ(readFile(c() / "OLD.TXT"), "New");
  EXPECT_EQ(dos().durableSyncs().files, 1u) << "both closes paid by one flush";
}

// A closed file's owed flush keeps its descriptor, up to a limit; beyond it the file is opened again to
// be paid. Either way every file is paid once, and nothing is left open once all is paid.
TEST_F(DosReplace, OwedFlushesKeepAtMostSixteenDescriptorsAndPayEveryFileOnce) {
  if (!platform::canWatchHostDirectory(c())) GTEST_SKIP() << "descriptors are kept only where watched";
  dos();
  const int before = hostFdCount();
  for (int k = 1; k <= 20; ++k) writeThroughDos(("F" + std::to_string(k) + ".TMP").c_str(), "data");
  EXPECT_EQ(hostFdCount(), before + 16);
  // A flush paid through a kept descriptor that fails fails the rename and is still owed.
  dos().injectFault({"flush", dos().operationCount("flush") + 1, false, 5, false});
  EXPECT_EQ(dos().rename("F1.TMP", "F1.DAT").error, dosErrors::accessDenied);
  EXPECT_EQ(hostFdCount(), before + 16);
  ASSERT_TRUE(dos().rename("F1.TMP", "F1.DAT").ok());
  EXPECT_EQ(dos().durableSyncs().files, 1u);
  EXPECT_EQ(hostFdCount(), before + 15);
  ASSERT_TRUE(dos().rename("F20.TMP", "F20.DAT").ok());  // one opened again
  EXPECT_EQ(dos().durableSyncs().files, 2u);
  EXPECT_EQ(hostFdCount(), before + 15);
  dos().settle();
  EXPECT_EQ(dos().durableSyncs().files, 20u);
  EXPECT_EQ(hostFdCount(), before);
  dos().settle();
  EXPECT_EQ(dos().durableSyncs().files, 20u) << "nothing owed any more";
}

// What a deleted file owed goes with it: a new file under its name owes only its own flush, and a
// rename onto its name lets its descriptor go.
TEST_F(DosReplace, AFileDeletedBeforeItsFlushIsPaidKeepsNoDescriptor) {
  if (!platform::canWatchHostDirectory(c())) GTEST_SKIP() << "descriptors are kept only where watched";
  dos();
  const int before = hostFdCount();
  struct Case {
    const char* what;
    std::function<void()> after;  // what follows the delete
    unsigned paid;                // flushes paid by the end of the case, settle included
  } cases[] = {
      {"created again", [&] { writeThroughDos("OLD.TXT", "again"); }, 1},
      {"replaced by a rename",
       [&] {
         writeThroughDos("NEW.TMP", "new");
         ASSERT_TRUE(dos().rename("NEW.TMP", "OLD.TXT").ok());
         EXPECT_EQ(dos().durableSyncs().files, 1u) << "the new file, before it is published";
       },
       2},  // and the name's own debt, paid for what stands there now
  };
  for (const Case& step : cases) {
    SCOPED_TRACE(step.what);
    rebuild();
    dos();
    fs::remove(c() / "OLD.TXT");
    writeThroughDos("OLD.TXT", "old");
    EXPECT_EQ(hostFdCount(), before + 1);
    ASSERT_TRUE(dos().deleteFile("OLD.TXT").ok());
    step.after();
    EXPECT_EQ(hostFdCount(), before + (step.paid == 1 ? 1 : 0));
    dos().settle();
    EXPECT_EQ(dos().durableSyncs().files, step.paid);
    EXPECT_EQ(hostFdCount(), before);
  }
}

}  // namespace
}  // namespace dostest
