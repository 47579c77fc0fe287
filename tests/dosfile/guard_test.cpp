// The critical-error guard: which box a device error brings up, what the keys in it do, and that DOS's
// own handling is back once the operation is over.
#include "dosfile/guard.h"

#include <algorithm>

#include "dosfile/fixture.h"
#include "dosfile/recording_dos.h"

namespace dosfile_test {
namespace {

using dosfile::FileStatus;

// Each test starts with a DATA.TXT on drive C, so that an access to it succeeds once an injected
// error is past.
class GuardTest : public FileServicesTest {
 protected:
  GuardTest() { kftest::writeHostFile(tempDrive('C') / "DATA.TXT", "payload"); }
};

// `keys` and `boxes` belong together: the fixture notes the box at each key read, so a case that
// takes two keys lists two boxes.
struct DeviceErrorCase {
  const char* name;
  std::uint16_t code;
  std::vector<platform::KeyCode> keys;
  std::vector<std::string> boxes;  // the box on the screen at each key
  FileStatus status;
};

// An injected error hits one operation, so a retry after Enter finds the file and gives 0. The
// case with code 1 shows a key that does not retry: Enter leaves err_invdr up for a second key,
// and only Esc ends it with -1.
TEST_F(GuardTest, DeviceErrorsBringUpTheirBoxAndTheKeysDecide) {
  const DeviceErrorCase cases[] = {
      {"write-protected, retried", 0, {enter}, {"err_wprot"}, 0},
      {"write-protected, given up", 0, {esc}, {"err_wprot"}, -1},
      {"not ready, retried", 2, {enter}, {"err_dnrdy"}, 0},
      {"not ready, given up", 2, {esc}, {"err_dnrdy"}, -1},
      {"not ready, Ctrl-Break", 2, {platform::keys::ctrlBreak}, {"err_dnrdy"}, -1},
      {"unrecognised unit", 1, {enter, esc}, {"err_invdr", "err_invdr"}, -1},
      {"write fault", 10, {esc}, {"err_wrerr"}, -1},
      {"read fault", 11, {esc}, {"err_dkerr"}, -1},
      {"general failure", 12, {esc}, {"err_dkerr"}, -1},
      {"seek error", 6, {esc}, {"err_dkerr"}, -1},
  };
  for (const DeviceErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one machine, so the boxes and faults of the case before must go first.
    boxes.clear();
    dos().clearFaults();
    injectDeviceError("attr", c.code);
    keyboard().push(c.keys);

    EXPECT_EQ(dosfile::guardedAccess("C:\\DATA.TXT", 0), c.status);
    EXPECT_EQ(boxes, c.boxes);
    // The code outlives the operation, even one that a retry brought to a good end: "not ready,
    // retried" returns 0 and still leaves 2 here.
    EXPECT_EQ(dosfile::criticalErrorCode, c.code);
    EXPECT_EQ(boxOnScreen(), "") << "the box must be gone";
    expectGuardRemoved();
  }
}

// The status comes from the stored code alone, with no DOS operation run. 0x1F02 must give -4 just
// as 2 does: what stands in the high byte must not matter.
TEST_F(GuardTest, StatusOfEachCode) {
  const std::pair<std::uint16_t, FileStatus> cases[] = {
      {0, -2}, {1, -3}, {2, -4}, {3, -12}, {9, -12}, {10, -13}, {11, -12}, {12, -12}, {0x1F02, -4},
  };
  for (const auto& [code, status] : cases) {
    dosfile::criticalErrorCode = code;
    EXPECT_EQ(dosfile::criticalErrorStatus(), status) << "code " << code;
  }
}

TEST_F(GuardTest, EmptyDriveAsksForTheDisketteAndGoesOnOnceItIsIn) {
  kftest::writeHostFile(tempDrive('A') / "DISK.DAT", "from the diskette");
  for (auto& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.startEmpty = true;
  applyDos();

  pushKeys({esc});
  dosfile::StreamPtr stream;
  EXPECT_EQ(dosfile::guardedOpen("A:\\DISK.DAT", dosfile::openFlags::read, stream), -1);
  EXPECT_FALSE(stream);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_dnrdy"});

  boxes.clear();
  // The fixture calls this before the key is taken, so the diskette is in by the time Enter brings
  // the retry.
  onBox = [this](const std::string& box) {
    if (box == "err_dnrdy") dos().insertDisk('A', 1);
  };
  pushKeys({enter});
  ASSERT_EQ(dosfile::guardedOpen("A:\\DISK.DAT", dosfile::openFlags::read, stream), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"err_dnrdy"});
  char text[32] = {};
  // The file is shorter than the buffer, so the count is its 17 characters; the zeroed array ends
  // the text for the comparison below.
  EXPECT_EQ(dosfile::guardedRead(*stream, text, sizeof text), 17);
  EXPECT_STREQ(text, "from the diskette");
  EXPECT_EQ(dosfile::guardedClose(stream), 0);
  expectGuardRemoved();
}

// Unlike an injected fault, write protection stays: both retries fail again, so three keys see
// three boxes, and no file may be left behind.
TEST_F(GuardTest, WriteProtectedDriveRetriesAsOftenAsEnterIsPressed) {
  for (auto& drive : dosConfig().drives)
    if (drive.letter == 'C') drive.writeProtected = true;
  applyDos();

  pushKeys({enter, enter, esc});
  dosfile::StreamPtr stream;
  EXPECT_EQ(dosfile::guardedOpen("C:\\NEW.DAT", dosfile::openFlags::write, stream), -1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"err_wprot", "err_wprot", "err_wprot"}));
  EXPECT_FALSE(std::filesystem::exists(tempDrive('C') / "NEW.DAT"));
  expectGuardRemoved();
}

TEST_F(GuardTest, GetVersionIsTheFirstDosCallAfterTheError) {
  RecordingDos recording(dos());
  // The recorder wraps the test's own DOS, so the fault injected there still strikes.
  platform::Machine spied{video(), keyboard(), recording};
  platform::installMachine(&spied);
  injectDeviceError("attr", 2);
  pushKeys({enter});

  EXPECT_EQ(dosfile::guardedAccess("C:\\DATA.TXT", 0), 0);
  // The spied machine is a local, so the fixture's machine must be back before the test returns.
  machine().install();
  EXPECT_EQ(recording.calls, (std::vector<std::string>{"getAttributes", "version", "getAttributes"}));
}

TEST_F(GuardTest, TheHandlerInstalledBeforeIsBackAfterwards) {
  int calledOutside = 0;
  dos().setCriticalErrorHandler([&](const platform::CriticalError&) { ++calledOutside; });
  injectDeviceError("attr", 12);
  pushKeys({esc});

  EXPECT_EQ(dosfile::guardedAccess("C:\\DATA.TXT", 0), -1);
  EXPECT_EQ(calledOutside, 0) << "the installer's handler was not the one in force";
  ASSERT_TRUE(dos().criticalErrorHandler());
  // Calling the handler shows that it is the earlier one, not just that some handler is set.
  dos().criticalErrorHandler()(platform::CriticalError{});
  EXPECT_EQ(calledOutside, 1);
}

// With its text unknown the box cannot be shown, and the request to quit leaves guardedAccess as
// an exception. The guard must come off on that way out too.
TEST_F(GuardTest, AQuitRequestFromTheBoxLeavesWithTheGuardRemoved) {
  forgetLabel("&&err_dnrdy");
  injectDeviceError("attr", 2);
  pushKeys({esc});  // closes the corrupted-script box

  EXPECT_THROW(dosfile::guardedAccess("C:\\DATA.TXT", 0), screen::QuitRequest);
  expectGuardRemoved();
}

}  // namespace
}  // namespace dosfile_test
