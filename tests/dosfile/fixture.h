// The file services' fixture: the test machine with the screen layer set up, a small table of message
// texts standing in for the script's (each shows its own name in brackets, then "~~"), and a record of
// which message box was on the screen each time a key was read.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/installer.h"
#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "platform/keystroke_buffer.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "support/machine_test.h"

namespace dosfile_test {

inline constexpr platform::KeyCode enter = platform::keys::enter;
inline constexpr platform::KeyCode esc = platform::keys::esc;

// The labels the file services show; a label missing here is a corrupted script.
inline constexpr const char* knownLabels[] = {
    "err_abort", "err_wprot", "err_invdr", "err_dnrdy", "err_inval", "err_nofil",
    "err_dkerr", "err_wrerr", "err_rderr", "err_ncdir", "err_fndir",
};

class FileServicesTest : public kftest::MachineTest {
 protected:
  FileServicesTest() {
    app::resetInstaller();
    screen::setTextResolver(&resolveLabel);
    screen::initScreen();
    keyboard().addObserver([this](platform::KeyboardEvent event) {
      if (event == platform::KeyboardEvent::peek) return;
      boxes.push_back(boxOnScreen());
      if (onBox) onBox(boxes.back());
    });
  }
  ~FileServicesTest() override {
    app::resetInstaller();
    missingLabel() = nullptr;
  }

  // The name of the message box on the screen ("err_dnrdy"), or "" when none is.
  static std::string boxOnScreen() {
    for (const char* name : knownLabels)
      if (kftest::findOnScreen(std::string("[") + name + "]")) return name;
    return "";
  }

  // The guard is only in force while an operation runs.
  void expectGuardRemoved() { EXPECT_FALSE(dos().criticalErrorHandler()) << "the guard is still installed"; }

 public:
  // The next operation of `kind` (or the one `later` operations after it) meets a device error with `code`,
  // or fails with DOS error `code`.
  void injectDeviceError(const char* kind, std::uint16_t code, unsigned later = 0) {
    inject(kind, code, true, later);
  }
  void injectDosError(const char* kind, std::uint16_t code, unsigned later = 0) {
    inject(kind, code, false, later);
  }
  // The next write of the disk comes back short, with at most `written` bytes.
  void injectDiskFull(std::uint16_t written = 0, unsigned later = 0) {
    platform::InjectedFault fault;
    fault.kind = "write";
    fault.nth = dos().operationCount("write") + 1 + later;
    fault.diskFull = true;
    fault.code = written;
    dos().injectFault(fault);
  }

 protected:
  // Makes `label` unknown, as in a script that lacks it.
  static void forgetLabel(const char* label) { missingLabel() = label; }

  // The message box on the screen at each key read, in order.
  std::vector<std::string> boxes;
  // Called with the box on the screen each time a key is read, before the key is taken.
  std::function<void(const std::string&)> onBox;

 private:
  void inject(const char* kind, std::uint16_t code, bool device, unsigned later) {
    platform::InjectedFault fault;
    fault.kind = kind;
    fault.nth = dos().operationCount(kind) + 1 + later;
    fault.deviceError = device;
    fault.code = code;
    dos().injectFault(fault);
  }

  static const char*& missingLabel() {
    static const char* label = nullptr;
    return label;
  }
  static const char* resolveLabel(const char* token) {
    static std::string texts[std::size(knownLabels)];
    if (std::strncmp(token, "&&", 2) != 0) return nullptr;
    if (missingLabel() && std::strcmp(token, missingLabel()) == 0) return nullptr;
    for (std::size_t i = 0; i < std::size(knownLabels); ++i) {
      if (std::strcmp(token + 2, knownLabels[i]) != 0) continue;
      texts[i] = std::string("[") + knownLabels[i] + "] ~~\r\n}";
      return texts[i].c_str();
    }
    return nullptr;
  }
};

}  // namespace dosfile_test
