// The keyboard of interactive runs: raw bytes from the terminal through the key decoder into the BIOS
// buffer. Waiting sleeps in poll() (on the terminal and on the resize signal), with a timeout only while
// an Esc waits to be told from an escape sequence. The platform keys act here and never reach the
// installer; keys typed while the terminal is too small are dropped, but Ctrl-C leaves then.
#pragma once

#include <chrono>
#include <deque>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/keystroke_buffer.h"
#include "platform/terminal/terminal_presenter.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

class TerminalKeyboard : public BufferedKeyboard {
 public:
  TerminalKeyboard(TerminalPresenter& presenter, DiskChanger& changer, int inputFd, int escDelayMs);

  // Takes in whatever the terminal has sent, without waiting (also called while the installer is busy,
  // so that platform keys and Ctrl-L work then too).
  void absorbInput();

 protected:
  void waitForKeys() override;
  void pollKeys() override { absorbInput(); }

 private:
  // Reads what is there; false when the terminal has gone (end of file, hang-up).
  bool readInput();
  void deliver(const DecodedKey& key);
  void releaseHeldKeys();
  int escTimeoutMs() const;
  int waitTimeoutMs() const;

  TerminalPresenter& presenter_;
  DiskChanger& changer_;
  int fd_;
  std::chrono::milliseconds escDelay_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastInput_{};
  static constexpr std::size_t maxHeldKeys = 4096;
  // Keys the installer cannot take yet: the BIOS buffer is full.
  std::deque<KeyCode> held_;
  std::vector<DecodedKey> decoded_;
};

}  // namespace platform
