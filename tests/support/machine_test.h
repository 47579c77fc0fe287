// The fixture for tests that run installer code: a TestMachine installed for the test's lifetime, with
// drive C: on a fresh temporary directory and DOS's current directory C:\.
//
//   class MyTest : public kftest::MachineTest {};
//   TEST_F(MyTest, Something) {
//     writeHostFile(tempDrive('C') / "KFINSTAL.SCR", "...");
//     pushKeys({platform::keys::enter});
//     ...
//     EXPECT_EQ(screenRowTrimmed(3), "  Welcome");
//   }
//
// Drives are set up before the installer code runs: tempDrive, addDiskette and applyDos rebuild the
// virtual DOS, which forgets current directories, open handles and injected faults.
//
// When the installer waits for a key and none is queued, the test fails with the screen in the message
// and the wait throws platform::PlatformExit (status 3). A test that runs out of keys on purpose calls
// expectKeysToRunOut() first.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/machine/test_machine.h"
#include "support/screen_text.h"

namespace kftest {

class MachineTest : public ::testing::Test {
 protected:
  MachineTest();
  ~MachineTest() override;

  platform::TestMachine& machine() { return *machine_; }
  platform::Video& video() { return machine_->video(); }
  platform::QueueKeyboard& keyboard() { return machine_->keyboard(); }
  platform::VirtualDos& dos() { return machine_->dos(); }

  // The host directory behind drive `letter`; a new drive gets a fresh temporary directory. For A: and
  // B: it is the first diskette.
  std::filesystem::path tempDrive(char letter);
  // Adds one more diskette (a fresh temporary directory) to A: or B: and returns it.
  std::filesystem::path addDiskette(char letter);
  // The rest of the DOS set-up (current directory, PATH, write protection, free space, faults, an
  // empty drive at start); call applyDos() after changing it.
  platform::DosConfig& dosConfig() { return config_; }
  void applyDos();

  void pushKeys(std::initializer_list<platform::KeyCode> keys) { keyboard().push(keys); }
  void typeText(const char* text) { keyboard().type(text); }
  void expectKeysToRunOut() { keysMayRunOut_ = true; }

  // A fresh temporary directory that is removed with the fixture (not mapped to a drive).
  std::filesystem::path makeTempDir();

 private:
  platform::DriveMapping& mapping(char letter);

  platform::DosConfig config_;
  std::vector<std::filesystem::path> tempDirs_;
  std::unique_ptr<platform::TestMachine> machine_;
  bool keysMayRunOut_ = false;
};

// Host file helpers for building fixtures and checking what the installer wrote.
void writeHostFile(const std::filesystem::path& path, std::string_view bytes);
std::string readHostFile(const std::filesystem::path& path);

}  // namespace kftest
