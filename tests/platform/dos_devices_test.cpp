/*
 * Drives the emulated DOS through diskette changes, missing or write-protected disks, injected
 * faults, configuration checks and the call trace. Tests first shape the configuration, then make
 * DOS calls on drives that are backed by host directories. A device error goes to the critical
 * error handler: if that throws, the call is abandoned and can be tried again; if it returns or is
 * absent, the call fails with an error code. Many tests therefore run a call both ways and compare
 * open DOS handles or host descriptors afterwards to show that nothing leaks.
 */
#include <dirent.h>

#include <functional>
#include <string>

#include "platform/dos_test_fixture.h"

namespace dostest {
namespace {

using platform::CriticalError;
using platform::DosResult;
using platform::FileHandle;
using platform::FindData;
using platform::InjectedFault;
using platform::OpenAccess;
namespace dosErrors = platform::dosErrors;

// The total includes the dot entries and the descriptor opendir itself uses. Those extras are the
// same at each call, so only differences between two counts mean anything.
int hostFdCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

class DosDevices : public DosTest {
 protected:
  // A: with three diskettes, each holding DISK.TXT saying which it is; disk 1 also has SUB\.
  void threeDiskettes() {
    // The third member is startEmpty, as the B: drive that starts empty shows further down, and
    // the host directories are filled in by the loop.
    platform::DriveMapping a{'A', {}, false, false, {}};
    for (int i = 1; i <= 3; ++i) {
      fs::path disk = temp();
      writeFile(disk / "DISK.TXT", std::to_string(i));
      if (i == 1) writeFile(disk / "SUB" / "IN.TXT", "in");
      // disks_ is indexed from 0 while diskettes are numbered from 1, so disks_[0] is disk 1.
      disks_.push_back(disk);
      a.hostDirectories.push_back(disk.string());
    }
    // Only the configuration changes here, so tests call this before they first use dos(). A: is
    // the last drive added, which is why they can adjust it through drives.back().
    config().drives.push_back(a);
  }
  // Opens the file afresh each time, so the digit shows which diskette is in the drive now. A
  // failed open gives "?", which matches no diskette.
  std::string readDisk() {
    FileHandle h = 0;
    if (!dos().open("A:\\DISK.TXT", OpenAccess::read, h).ok()) return "?";
    char c = 0;
    std::size_t done = 0;
    dos().read(h, &c, 1, done);
    dos().close(h);
    return std::string(1, c);
  }
  std::vector<fs::path> disks_;
};

TEST_F(DosDevices, DiskettesChangeAsThePlatformKeysAsk) {
  threeDiskettes();
  EXPECT_EQ(dos().diskCount('A'), 3);
  EXPECT_EQ(dos().diskCount('B'), 0);
  EXPECT_EQ(dos().insertedDisk('A'), 1);
  const std::string first = disks_[0].filename().string();
  EXPECT_EQ(dos().statusText(), "A: " + first + " (1/3)");
  EXPECT_EQ(readDisk(), "1");
  dos().nextDisk('A');
  EXPECT_EQ(readDisk(), "2");
  // The drive letter is accepted in lower case too.
  dos().insertDisk('a', 3);
  EXPECT_EQ(readDisk(), "3");
  dos().nextDisk('A');  // wraps
  EXPECT_EQ(dos().insertedDisk('A'), 1);
  dos().insertDisk('A', 2);
  dos().toggleEject('A');
  EXPECT_EQ(dos().insertedDisk('A'), 0);
  EXPECT_EQ(dos().statusText(), "A: empty");
  dos().toggleEject('A');  // the same disk goes back in
  EXPECT_EQ(dos().insertedDisk('A'), 2);
  dos().insertDisk('A', 4);  // no such diskette: nothing changes
  EXPECT_EQ(dos().insertedDisk('A'), 2);
  dos().ejectDisk('A');
  dos().nextDisk('A');  // an empty drive gets disk 1
  EXPECT_EQ(dos().insertedDisk('A'), 1);
  // The call must leave C: usable, which the free space query checks; drive number 3 is C:,
  // counted from A: as 1.
  dos().ejectDisk('C');  // fixed drives have no diskettes
  platform::FreeSpace space;
  EXPECT_TRUE(dos().freeSpace(3, space).ok());
}

TEST_F(DosDevices, TheStatusNamesTheDisketteInTheDriveByItsPlaceInTheDrivesList) {
  // Given in another order than their numbers: the name says which one is in, the number is its place
  // in the list (what <Insert A n> takes). Names are shown without control characters, and short.
  const fs::path root = temp();
  platform::DriveMapping a{'A', {}, false, false, {}};
  // The third name is an escape sequence that would set a terminal's title if it were printed raw.
  // Its ESC and BEL bytes each come out as "?". The fourth is cut to 19 characters plus "~", 20 in
  // all.
  for (const char* name : {"DISK3", "DISK1", "\x1B]2;owned\x07", "a-very-long-diskette-directory-name"}) {
    fs::create_directories(root / name);
    a.hostDirectories.push_back((root / name).string());
  }
  config().drives.push_back(a);
  // Disk 0 stands for an empty drive and takes the eject branch below.
  const struct {
    int disk;
    std::string status;
  } cases[] = {
      {1, "A: DISK3 (1/4)"},
      {2, "A: DISK1 (2/4)"},
      {3, "A: ?]2;owned? (3/4)"},
      {4, "A: a-very-long-diskett~ (4/4)"},
      {0, "A: empty"},
  };
  for (const auto& c : cases) {
    if (c.disk == 0)
      dos().ejectDisk('A');
    else
      dos().insertDisk('A', c.disk);
    EXPECT_EQ(dos().statusText(), c.status);
  }
}

TEST_F(DosDevices, BothRemovableDrivesShowOnTheStatusLine) {
  threeDiskettes();
  // B: starts empty although it has a diskette, and removable drives are joined on the line by two
  // spaces.
  config().drives.push_back({'B', {temp().string()}, true, false, {}});
  EXPECT_EQ(dos().statusText(), "A: " + disks_[0].filename().string() + " (1/3)  B: empty");
}

TEST_F(DosDevices, AnEmptyDriveIsNotReadyForAnythingThatNeedsItsDisk) {
  threeDiskettes();
  // Must be set before dos() is first used, because the drive's state comes from the
  // configuration.
  config().drives.back().startEmpty = true;
  throwOnDeviceError();
  platform::Dos& d = dos();
  FileHandle h = 0;
  std::uint8_t attributes = 0;
  FindData data;
  platform::FreeSpace space;
  // The writing flag tells the handler whether the call would have changed the disk, so opening
  // the same file for reading and for writing expects different values.
  struct Case {
    const char* what;
    std::function<void()> call;
    bool writing;
  } cases[] = {
      {"open", [&] { d.open("A:\\DISK.TXT", OpenAccess::read, h); }, false},
      {"open write", [&] { d.open("A:\\DISK.TXT", OpenAccess::write, h); }, true},
      {"create", [&] { d.create("A:\\NEW.TXT", 0, h); }, true},
      {"find", [&] { d.findFirst("A:\\*.*", 0, data); }, false},
      {"attributes", [&] { d.getAttributes("A:\\DISK.TXT", attributes); }, false},
      {"set attributes", [&] { d.setAttributes("A:\\DISK.TXT", 0); }, true},
      {"mkdir", [&] { d.makeDirectory("A:\\NEW"); }, true},
      {"rmdir", [&] { d.removeDirectory("A:\\SUB"); }, true},
      {"delete", [&] { d.deleteFile("A:\\DISK.TXT"); }, true},
      {"rename", [&] { d.rename("A:\\DISK.TXT", "A:\\X.TXT"); }, true},
      {"chdir", [&] { d.setCurrentDirectory("A:\\SUB"); }, false},
      {"free space", [&] { d.freeSpace(1, space); }, false},
  };
  // Counted after dos() has been set up, so whatever that opened is already part of the baseline.
  int fds = hostFdCount();
  for (const Case& c : cases) {
    std::optional<CriticalError> error = deviceErrorOf(c.call);
    ASSERT_TRUE(error) << c.what;
    // Code 2 is DOS's "drive not ready". The drive in a critical error counts from A: as 0, unlike
    // the drive numbers passed to calls such as freeSpace, where A: is 1.
    EXPECT_EQ(error->code, 2) << c.what;
    EXPECT_EQ(error->drive, 0) << c.what;
    EXPECT_EQ(error->writing, c.writing) << c.what;
  }
  // Twelve abandoned calls must leave neither a host descriptor nor a DOS handle behind.
  EXPECT_EQ(hostFdCount(), fds);
  EXPECT_EQ(dos().openFileCount(), 0);

  // What DOS keeps in memory needs no disk.
  std::string path;
  EXPECT_TRUE(d.currentDirectory(1, path).ok());
  bool remote = true;
  EXPECT_TRUE(d.ioctlIsRemote(1, remote).ok());

  // Without a handler, or with one that returns, the call fails with DOS's "fail".
  d.setCriticalErrorHandler(nullptr);
  EXPECT_EQ(d.open("A:\\DISK.TXT", OpenAccess::read, h).error, dosErrors::failOnInt24);
  int calls = 0;
  d.setCriticalErrorHandler([&](const CriticalError&) { ++calls; });
  EXPECT_EQ(d.getAttributes("A:\\DISK.TXT", attributes).error, dosErrors::failOnInt24);
  // Exactly one call to the handler: a handler that returns means "fail", not "try again".
  EXPECT_EQ(calls, 1);

  // Inserting the diskette makes the same call work.
  dos().insertDisk('A', 1);
  // The counting handler is still installed, but with the disk in the drive the call succeeds
  // without it.
  EXPECT_TRUE(d.getAttributes("A:\\DISK.TXT", attributes).ok());
}

TEST_F(DosDevices, WritesToAWriteProtectedDriveRaiseCodeZero) {
  threeDiskettes();
  config().drives.back().writeProtected = true;
  throwOnDeviceError();
  platform::Dos& d = dos();
  FileHandle h = 0;
  // Each row changes the disk or asks for the right to. Opening for readWrite counts as writing
  // even though nothing has been written yet.
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"create", [&] { d.create("A:\\NEW.TXT", 0, h); }},
      {"open write", [&] { d.open("A:\\DISK.TXT", OpenAccess::readWrite, h); }},
      {"mkdir", [&] { d.makeDirectory("A:\\NEW"); }},
      {"delete", [&] { d.deleteFile("A:\\DISK.TXT"); }},
      {"rename", [&] { d.rename("A:\\DISK.TXT", "A:\\X.TXT"); }},
      {"set attributes", [&] { d.setAttributes("A:\\DISK.TXT", 1); }},
  };
  for (const Case& c : cases) {
    std::optional<CriticalError> error = deviceErrorOf(c.call);
    ASSERT_TRUE(error) << c.what;
    // Code 0 is DOS's "write protected", distinct from the 2 of an empty drive.
    EXPECT_EQ(error->code, 0) << c.what;
    EXPECT_TRUE(error->writing) << c.what;
  }
  EXPECT_EQ(readDisk(), "1");  // reading is fine
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(DosDevices, AFileOnAnEjectedDiskIsNotReadyUntilItsDiskIsBack) {
  threeDiskettes();
  throwOnDeviceError();
  FileHandle h = 0;
  ASSERT_TRUE(dos().open("A:\\DISK.TXT", OpenAccess::read, h).ok());
  char c = 0;
  std::size_t done = 0;
  // The handle stays bound to disk 1, the diskette that was in when it was opened.
  dos().ejectDisk('A');
  std::optional<CriticalError> error = deviceErrorOf([&] { dos().read(h, &c, 1, done); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 2);
  // Disk 2 has a DISK.TXT of its own, holding "2", so a lookup by name alone would read the wrong
  // file without an error.
  dos().insertDisk('A', 2);  // the wrong diskette is no better
  EXPECT_TRUE(deviceErrorOf([&] { dos().read(h, &c, 1, done); }));
  EXPECT_TRUE(deviceErrorOf([&] { dos().close(h); }));
  EXPECT_EQ(dos().openFileCount(), 1);  // the handler unwound: the close can be tried again
  dos().insertDisk('A', 1);
  ASSERT_TRUE(dos().read(h, &c, 1, done).ok());
  // The file is one byte long, so reading '1' also shows that the two failed reads did not move
  // the position.
  EXPECT_EQ(c, '1');

  // A close that fails without unwinding lets the handle go, so nothing stays open for ever.
  dos().ejectDisk('A');
  dos().setCriticalErrorHandler(nullptr);
  EXPECT_EQ(dos().close(h).error, dosErrors::failOnInt24);
  EXPECT_EQ(dos().openFileCount(), 0);
}

TEST_F(DosDevices, ASwapKeepsTheDrivesCurrentDirectoryAndEndsASearch) {
  threeDiskettes();
  throwOnDeviceError();
  // The current directory belongs to the drive rather than to the diskette, so it stays SUB even
  // when disk 2, which has no SUB, is in.
  ASSERT_TRUE(dos().setCurrentDirectory("A:\\SUB").ok());
  FindData data;
  ASSERT_TRUE(dos().findFirst("A:\\*.*", 0, data).ok());
  dos().ejectDisk('A');
  // With the drive empty the search raises a device error; with another diskette in, it simply
  // ends with noMoreFiles rather than listing that diskette.
  EXPECT_TRUE(deviceErrorOf([&] { dos().findNext(data); }));
  dos().insertDisk('A', 2);
  EXPECT_EQ(dos().findNext(data).error, dosErrors::noMoreFiles);
  std::string path;
  ASSERT_TRUE(dos().currentDirectory(1, path).ok());
  EXPECT_EQ(path, "SUB");
  std::uint8_t attributes = 0;
  EXPECT_EQ(dos().getAttributes("A:IN.TXT", attributes).error, dosErrors::pathNotFound);  // no SUB on disk 2
  dos().insertDisk('A', 1);
  // "A:IN.TXT" has no backslash after the colon, so it is looked up in SUB. Putting disk 1 back
  // makes it resolve again without another change of directory.
  EXPECT_TRUE(dos().getAttributes("A:IN.TXT", attributes).ok());
}

// A small journey of DOS calls; stops at the first failure and says which step it was.
int journey(platform::Dos& d) {
  FileHandle h = 0;
  std::size_t done = 0;
  char buffer[8];
  std::uint32_t position = 0;
  FindData data;
  // The steps share h, done and data by reference and must run in this order: each one needs the
  // file as the previous ones left it. The read asks for 8 bytes and gets the 7 that were written,
  // which still counts as success.
  const std::function<DosResult()> steps[] = {
      [&] { return d.create("WORK.TMP", 0, h); },
      [&] { return d.write(h, "payload", 7, done); },
      [&] { return d.seek(h, 0, platform::SeekOrigin::start, position); },
      [&] { return d.read(h, buffer, sizeof buffer, done); },
      [&] { return d.close(h); },
      [&] { return d.findFirst("*.TMP", 0, data); },
      [&] { return d.rename("WORK.TMP", "FINAL.DAT"); },
      [&] { return d.deleteFile("FINAL.DAT"); },
  };
  int step = 0;
  for (const auto& run : steps) {
    ++step;
    if (!run().ok()) return step;
  }
  return 0;
}

TEST_F(DosDevices, AFaultCanBePlacedAtEveryOperationOfAJourney) {
  ASSERT_EQ(journey(dos()), 0);
  // The clean run supplies the upper bound of the loop. Adding a step to the journey changes this
  // 8, and perhaps the 5 used below for the step that closes the file.
  const unsigned operations = dos().operationCount("any");
  EXPECT_EQ(operations, 8u);
  EXPECT_EQ(dos().operationCount("read"), 1u);
  for (unsigned n = 1; n <= operations; ++n) {
    // A DOS error at the n-th operation fails exactly that step.
    rebuild();
    // The members are the kind of call, its count, whether it is a device error, the code, and
    // disk full.
    dos().injectFault({"any", n, false, dosErrors::accessDenied, false});
    EXPECT_EQ(journey(dos()), static_cast<int>(n)) << n;
    // A device error unwinds from exactly that operation, and leaves no host file behind open.
    for (const fs::path& leftover : {c() / "WORK.TMP", c() / "FINAL.DAT"}) fs::remove(leftover);
    rebuild();
    throwOnDeviceError();
    int fds = hostFdCount();
    dos().injectFault({"any", n, true, 12, false});
    std::optional<CriticalError> error = deviceErrorOf([&] { journey(dos()); });
    ASSERT_TRUE(error) << n;
    EXPECT_EQ(error->code, 12);
    // The failing operation is counted itself and nothing runs after it, so the count stops at n.
    EXPECT_EQ(dos().operationCount("any"), n);
    // For n from 2 to 5 the file is open when the call is abandoned, and 5 is the close, whose
    // handle survives the unwinding. Host descriptors can be compared only for the other steps.
    if (n <= 1 || n > 5) {
      // Outside the time WORK.TMP is open; the flush its close owes may keep a descriptor until paid.
      dos().settle();
      EXPECT_EQ(hostFdCount(), fds) << n;
    }
    // A journey that stopped early leaves one of its files on C:, which would change what the next
    // journey finds.
    for (const fs::path& leftover : {c() / "WORK.TMP", c() / "FINAL.DAT"}) fs::remove(leftover);
  }
}

// Each kind of call has its own count, so the reads do not bring the write faults closer. Only the
// second read fails; the third works again because a fault is used up when it fires.
TEST_F(DosDevices, FaultsByKindFireOnceAtTheirCount) {
  writeFile(c() / "F.TXT", "abcdef");
  dos().injectFault({"read", 2, false, dosErrors::accessDenied, false});
  // For a full disk the code member is the number of bytes that still fit, here 0 in the first
  // fault and 3 in the second.
  dos().injectFault({"write", 1, false, 0, true});  // disk full: 3 bytes and no more
  dos().injectFault({"write", 1, false, 3, true});
  FileHandle h = 0;
  ASSERT_TRUE(dos().open("F.TXT", OpenAccess::readWrite, h).ok());
  char c = 0;
  std::size_t done = 0;
  EXPECT_TRUE(dos().read(h, &c, 1, done).ok());
  EXPECT_EQ(dos().read(h, &c, 1, done).error, dosErrors::accessDenied);
  EXPECT_TRUE(dos().read(h, &c, 1, done).ok());
  // A full disk is not an error in DOS: the call succeeds and only the count in done tells how
  // much was written.
  ASSERT_TRUE(dos().write(h, "XYZW", 4, done).ok());
  EXPECT_EQ(done, 0u);  // the first fault due wins; the second for the same count never fires
  // All 4 bytes go through: the fault with 3 bytes was due at the first write, and that moment has
  // passed.
  ASSERT_TRUE(dos().write(h, "XYZW", 4, done).ok());
  EXPECT_EQ(done, 4u);
  dos().close(h);
}

// The form is kind, count and effect, with a number after some effects. The count starts at 1. A
// device error may omit its code and then gets 12, also the highest accepted; a DOS error must
// name its code. "full" goes with write alone, not with "any", and its byte count defaults to 0.
TEST(DosFaultOption, Syntax) {
  struct Case {
    const char* text;
    bool ok;
    InjectedFault expected;
  } cases[] = {
      {"read:3:device:11", true, {"read", 3, true, 11, false}},
      {"open:1:device", true, {"open", 1, true, 12, false}},
      {"open:2:dos:5", true, {"open", 2, false, 5, false}},
      {"write:4:full", true, {"write", 4, false, 0, true}},
      {"write:4:full:100", true, {"write", 4, false, 100, true}},
      {"any:10:device:2", true, {"any", 10, true, 2, false}},
      {"flush:1:device:10", true, {"flush", 1, true, 10, false}},
      {"flush:2:full", false, {}},
      {"read:0:device:11", false, {}},
      {"read:x:device:11", false, {}},
      {"reed:1:device:11", false, {}},
      {"read:1:crash", false, {}},
      {"read:1:device:13", false, {}},
      {"open:1:dos", false, {}},
      {"read:1", false, {}},
      {"read:1:device:2:9", false, {}},
      {"read:1:full", false, {}},
      {"any:3:full:10", false, {}},
  };
  for (const Case& c : cases) {
    InjectedFault fault;
    std::string error;
    EXPECT_EQ(platform::parseFaultOption(c.text, fault, error), c.ok) << c.text;
    if (!c.ok) {
      // A refusal must explain itself, but what it leaves in the fault record is not checked.
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(fault.kind, c.expected.kind) << c.text;
    EXPECT_EQ(fault.nth, c.expected.nth) << c.text;
    EXPECT_EQ(fault.deviceError, c.expected.deviceError) << c.text;
    EXPECT_EQ(fault.code, c.expected.code) << c.text;
    EXPECT_EQ(fault.diskFull, c.expected.diskFull) << c.text;
  }
}

TEST(DosConfigCheck, RefusesWhatCannotWork) {
  std::string error;
  platform::DosConfig missing;
  missing.drives.push_back({'C', {"/nonexistent/kfinstal"}, false, false, {}});
  EXPECT_FALSE(platform::checkDosConfig(missing, error));
  // The message has to name the directory, so that the user can tell which mapping is wrong.
  EXPECT_NE(error.find("/nonexistent/kfinstal"), std::string::npos);

  platform::DosConfig twice;
  twice.drives.push_back({'C', {"/"}, false, false, {}});
  twice.drives.push_back({'C', {"/"}, false, false, {}});
  EXPECT_FALSE(platform::checkDosConfig(twice, error));

  platform::DosConfig elsewhere;
  elsewhere.drives.push_back({'D', {"/"}, false, false, {}});
  EXPECT_FALSE(platform::checkDosConfig(elsewhere, error));  // C:\ is the default current directory
  // Building the DOS from a refused configuration throws instead of starting with a current
  // directory that does not exist.
  EXPECT_THROW(platform::makeVirtualDos(elsewhere), std::invalid_argument);

  platform::DosConfig nowhere;
  nowhere.drives.push_back({'C', {"/"}, false, false, {}});
  // The drive itself is valid here, so the missing directory is what causes the refusal.
  nowhere.currentDirectory = "C:\\NO\\SUCH\\DIR";
  EXPECT_FALSE(platform::checkDosConfig(nowhere, error));

  platform::DosConfig none;  // no mapping at all: C: is the working directory
  EXPECT_TRUE(platform::checkDosConfig(none, error)) << error;
}

}  // namespace
}  // namespace dostest

namespace dostest {
namespace {

TEST_F(DosDevices, TheTraceNamesEachCallWithItsResultOrDeviceError) {
  threeDiskettes();
  std::vector<std::string> lines;
  // Set before the first call, since the list is compared whole and in order. Changing diskettes
  // is not a DOS call and adds no line.
  dos().setTraceHook([&](const std::string& line) { lines.push_back(line); });
  FileHandle h = 0;
  ASSERT_TRUE(dos().open("A:\\DISK.TXT", OpenAccess::read, h).ok());
  dos().close(h);
  EXPECT_EQ(dos().open("A:\\NONE.TXT", OpenAccess::read, h).error, dosErrors::fileNotFound);
  dos().ejectDisk('A');
  // No handler is set yet, so the trace says "failed"; once the handler throws, the same call is
  // traced as "abandoned".
  EXPECT_EQ(dos().open("A:\\DISK.TXT", OpenAccess::read, h).error, dosErrors::failOnInt24);
  throwOnDeviceError();
  EXPECT_TRUE(deviceErrorOf([&] { dos().open("A:\\DISK.TXT", OpenAccess::read, h); }));
  // The calls that touch no disk are in the trace too.
  dos().version();
  dos().currentDrive();
  bool remote = true;
  dos().ioctlIsRemote(1, remote);
  // Drive 26 would be Z:, which is not mapped, so DOS answers with error 15, invalid drive.
  dos().ioctlIsRemote(26, remote);
  dos().verify();
  // The first handle is 5 because DOS reserves 0 to 4 for the standard devices.
  const std::vector<std::string> expected = {
      "open A:\\DISK.TXT read -> handle 5",
      "close 5 -> ok",
      "open A:\\NONE.TXT read -> error 2",
      "open A:\\DISK.TXT read -> device error 2 on A:, failed",
      "open A:\\DISK.TXT read -> device error 2 on A:, abandoned",
      "get-version -> 3.30",
      "current-drive -> C:",
      "ioctl-is-remote 1 -> local",
      "ioctl-is-remote 26 -> error 15",
      "get-verify -> off",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace dostest
