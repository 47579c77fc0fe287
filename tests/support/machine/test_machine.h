// The machine the unit tests run the installer on: a memory-only display, a queued keyboard whose empty
// wait throws instead of hanging, and the virtual DOS over the drives the test describes (usually
// temporary directories made by the test fixture in tests/support).
#pragma once

#include <memory>

#include "support/machine/queue_keyboard.h"
#include "platform/machine.h"
#include "platform/video.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

class TestMachine {
 public:
  explicit TestMachine(const DosConfig& config, DisplayKind kind = DisplayKind::Colour);
  ~TestMachine();  // uninstalls itself if it is the installed machine
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  // Makes this the machine the installer reaches through platform::video() and friends.
  void install();

  // Replaces the DOS by a fresh one over `config` (display and keyboard stay).
  void reconfigureDos(const DosConfig& config);

  Video& video() { return video_; }
  QueueKeyboard& keyboard() { return keyboard_; }
  VirtualDos& dos() { return *dos_; }
  Machine& machine() { return *machine_; }

 private:
  Video video_;
  QueueKeyboard keyboard_;
  std::unique_ptr<VirtualDos> dos_;
  std::unique_ptr<Machine> machine_;
  bool installed_ = false;
};

}  // namespace platform
