// Copying whole files: the bytes, the date and time, the verify flag, and what a failed copy leaves.
#include <filesystem>
#include <functional>

#include "dosfile/fixture.h"
#include "dosfile/recording_dos.h"

namespace dosfile_test {
namespace {

namespace fs = std::filesystem;

// 1994-05-17 10:20:30 in DOS's date and time words.
constexpr std::uint16_t sourceDate = (14 << 9) | (5 << 5) | 17;
// DOS counts seconds in steps of two, so 30 is stored as 15 and comes back unchanged; the word is
// 20480 + 640 + 15 = 21135.
constexpr std::uint16_t sourceTime = (10 << 11) | (20 << 5) | (30 / 2);

// Multiplying by 7 alone would repeat after 256 bytes, so i / 251 shifts the pattern slowly. Byte
// 0 is 0 while byte 16384 is 65, which makes a chunk that is repeated, lost or swapped show up in
// a comparison.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Starts each test with a stamped source file on a temporary drive C. The tests arm faults and
// queue keys first, run copyFile, then compare its status, the boxes shown and the host's copy,
// and mostly finish with expectCleanEnd.
class CopyTest : public FileServicesTest {
 protected:
  CopyTest() { writeSource(40000); }

  fs::path hostC() { return tempDrive('C'); }
  // Keeps the bytes in source as the expected contents of a copy. The stamp is set after the host
  // write, because writing the file would give it the present time.
  void writeSource(std::size_t size) {
    source = patterned(size);
    kftest::writeHostFile(hostC() / "SOURCE.OLN", source);
    platform::FileHandle handle = 0;
    ASSERT_TRUE(dos().open("C:\\SOURCE.OLN", platform::OpenAccess::readWrite, handle).ok());
    ASSERT_TRUE(dos().setFileTime(handle, sourceDate, sourceTime).ok());
    ASSERT_TRUE(dos().close(handle).ok());
  }
  std::pair<std::uint16_t, std::uint16_t> dateAndTime(const char* path) {
    platform::FindData found;
    EXPECT_TRUE(dos().findFirst(path, 0, found).ok()) << path;
    return {found.date, found.time};
  }
  // Gone for DOS at once, and from the host once the program has ended.
  bool destinationExists() {
    if (dos().hostPath("C:\\KF0002XX.TMP")) return true;
    dos().endProgram();
    return fs::exists(hostC() / "KF0002XX.TMP");
  }

  // Everything a copy must leave as it found it, whatever happened.
  void expectCleanEnd(bool verifyBefore) {
    EXPECT_EQ(dos().verify(), verifyBefore) << "the verify setting is not restored";
    EXPECT_EQ(dos().openFileCount(), 0) << "a stream was left open";
    expectGuardRemoved();
  }

  // The bytes last passed to the host by writeSource; a test that writes another source changes
  // what its later comparisons expect.
  std::string source;
};

// Both starting values are needed: a copy that simply switched verify off at its end would pass
// the first round and fail the second.
TEST_F(CopyTest, CopiesBytesDateAndTimeWithVerifyOn) {
  for (bool verifyBefore : {false, true}) {
    SCOPED_TRACE(verifyBefore ? "verify was on" : "verify was off");
    fs::remove(hostC() / "KF0002XX.TMP");
    dos().setVerify(verifyBefore);
    const unsigned syncedBefore = dos().durableSyncs().files;
    RecordingDos recording(dos());
    platform::Machine spied{video(), keyboard(), recording};
    platform::installMachine(&spied);
    const int status = dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP");
    machine().install();

    EXPECT_EQ(status, 0);
    EXPECT_EQ(recording.verifyAtClose, (std::vector<bool>{true, true})) << "both files closed with verify on";
    EXPECT_EQ(kftest::readHostFile(hostC() / "KF0002XX.TMP"), source);
    EXPECT_EQ(dateAndTime("C:\\KF0002XX.TMP"), dateAndTime("C:\\SOURCE.OLN"));
    // The fixed stamp is compared as well, since two equal stamps would also result if the copy
    // had changed the source's.
    EXPECT_EQ(dateAndTime("C:\\KF0002XX.TMP"), std::make_pair(sourceDate, sourceTime));
    dos().settle();
    EXPECT_GT(dos().durableSyncs().files, syncedBefore) << "the copy's flush was not owed";
    expectCleanEnd(verifyBefore);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CopyTest, ReadsInChunksOfSixteenKilobytes) {
  RecordingDos recording(dos());
  platform::Machine spied{video(), keyboard(), recording};
  platform::installMachine(&spied);
  const int status = dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP");
  machine().install();

  EXPECT_EQ(status, 0);
  // 40000 bytes are 16384 + 16384 + 7232, and no further read follows the short one.
  EXPECT_EQ(recording.readCounts, (std::vector<std::size_t>{16384, 16384, 7232}));
}

TEST_F(CopyTest, OverwritesAnOlderDestinationAndCopiesEmptyFiles) {
  // The old file is 10000 bytes longer than the source, so a destination that was not emptied
  // first would keep a tail of 'o'.
  kftest::writeHostFile(hostC() / "KF0002XX.TMP", std::string(50000, 'o'));
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), 0);
  EXPECT_EQ(kftest::readHostFile(hostC() / "KF0002XX.TMP"), source);

  writeSource(0);
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), 0);
  EXPECT_EQ(kftest::readHostFile(hostC() / "KF0002XX.TMP"), "");
  EXPECT_EQ(dateAndTime("C:\\KF0002XX.TMP"), std::make_pair(sourceDate, sourceTime));
}

TEST_F(CopyTest, AFailedCopyLeavesNoDestination) {
  struct Case {
    const char* name;
    std::function<void(CopyTest&)> fault;
    std::vector<platform::KeyCode> keys;
    std::vector<std::string> boxes;
  };
  // The last number of a fault, where given, is how many operations pass before it strikes: 1 lets
  // the first chunk through, and 2 lets two writes through so that the third and last fails.
  const Case cases[] = {
      {"disk full", [](CopyTest& t) { t.injectDiskFull(100); }, {esc}, {"err_wrerr"}},
      {"disk full at the last write", [](CopyTest& t) { t.injectDiskFull(0, 2); }, {esc}, {"err_wrerr"}},
      {"write-protected, given up",
       [](CopyTest& t) { t.injectDeviceError("write", 0); },
       {esc},
       {"err_wprot"}},
      {"read fault on the second chunk",
       [](CopyTest& t) { t.injectDeviceError("read", 11, 1); },
       {esc},
       {"err_dkerr"}},
      {"read refused", [](CopyTest& t) { t.injectDosError("read", 5, 1); }, {esc}, {"err_inval"}},
      {"last write refused", [](CopyTest& t) { t.injectDosError("write", 5, 2); }, {esc}, {"err_wrerr"}},
  };
  for (bool verifyBefore : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (verifyBefore ? ", verify was on" : ", verify was off"));
      boxes.clear();
      dos().clearFaults();
      dos().setVerify(verifyBefore);
      c.fault(*this);
      // The key must be waiting before the copy starts, because the box asks for it while copyFile
      // is still running.
      keyboard().push(c.keys);

      EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), -1);
      EXPECT_EQ(boxes, c.boxes);
      EXPECT_FALSE(destinationExists());
      expectCleanEnd(verifyBefore);
    }
  }
}

// A small file goes to the disk only when the copy is finished: that last write failing is a failed
// copy too, not a finished one with a short file.
TEST_F(CopyTest, AFileThatCannotBeWrittenOutAtTheEndIsNoCopy) {
  writeSource(100);
  injectDiskFull(10);
  pushKeys({esc});
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_wrerr"});
  EXPECT_FALSE(destinationExists());
  expectCleanEnd(false);
}

TEST_F(CopyTest, ARetriedWriteFinishesTheCopy) {
  // The second write fails once and Enter repeats it. A chunk is already in the file by then, so
  // the comparison below catches a retry that skips or doubles data.
  injectDeviceError("write", 0, 1);
  pushKeys({enter});
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_wprot"});
  EXPECT_EQ(kftest::readHostFile(hostC() / "KF0002XX.TMP"), source);
}

TEST_F(CopyTest, FindingTheSourceShowsNoBox) {
  kftest::writeHostFile(tempDrive('A') / "ON_DISK.OLN", "x");
  for (auto& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.startEmpty = true;
  applyDos();
  struct Case {
    const char* source;
    std::function<void(CopyTest&)> fault;
    int status;
  };
  // A missing file and a missing directory share -8. Device error 12 comes back as -12 but 0 as
  // -2, so the status is not just the negated code.
  const Case cases[] = {
      {"C:\\MISSING.OLN", nullptr, -8},
      {"C:\\NO\\SOURCE.OLN", nullptr, -8},
      {"A:\\ON_DISK.OLN", nullptr, -4},
      {"C:\\SOURCE.OLN", [](CopyTest& t) { t.injectDeviceError("find", 12); }, -12},
      {"C:\\SOURCE.OLN", [](CopyTest& t) { t.injectDeviceError("find", 0); }, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    dos().clearFaults();
    // Calling an empty std::function throws, so the cases without a fault must skip this.
    if (c.fault) c.fault(*this);
    EXPECT_EQ(dosfile::copyFile(c.source, "C:\\KF0002XX.TMP"), c.status);
    EXPECT_FALSE(destinationExists());
    expectCleanEnd(false);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CopyTest, ADestinationThatCannotBeOpenedClosesTheSource) {
  pushKeys({esc});
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\NO\\KF0002XX.TMP"), -1);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_wrerr"});
  expectCleanEnd(false);
}

// Two failures meet here: the full disk stops the copy, then removing the partial file fails as
// well. The delete's -12 replaces the usual -1, and the single key suffices because the second
// failure shows no box.
TEST_F(CopyTest, ADeviceErrorWhileDeletingTheDestinationGivesItsStatus) {
  injectDiskFull(100);
  injectDeviceError("delete", 12);
  pushKeys({esc});
  EXPECT_EQ(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), -12);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_wrerr"}) << "no box for the delete";
  expectCleanEnd(false);
}

// With its label forgotten the write-protect message cannot be shown, and the copy is left by an
// exception instead of a return. Restoring verify, closing both streams and deleting the
// destination must therefore also happen during unwinding.
TEST_F(CopyTest, AQuitPassingThroughStillCleansUp) {
  for (bool verifyBefore : {false, true}) {
    SCOPED_TRACE(verifyBefore ? "verify was on" : "verify was off");
    dos().setVerify(verifyBefore);
    forgetLabel("&&err_wprot");
    injectDeviceError("write", 0, 1);
    pushKeys({esc});  // closes the corrupted-script box
    EXPECT_THROW(dosfile::copyFile("C:\\SOURCE.OLN", "C:\\KF0002XX.TMP"), screen::QuitRequest);
    EXPECT_FALSE(destinationExists());
    expectCleanEnd(verifyBefore);
  }
}

}  // namespace
}  // namespace dosfile_test
