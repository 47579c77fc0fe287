#include "platform/terminal/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine.h"
#include "platform/terminal/terminal_guard.h"

namespace platform {

TerminalKeyboard::TerminalKeyboard(TerminalPresenter& presenter, DiskChanger& changer, int inputFd,
                                   int escDelayMs)
    : presenter_(presenter),
      changer_(changer),
      fd_(inputFd),
      escDelay_(escDelayMs),
      decoder_(presenter.utf8()) {
  // The terminal follows the screen whenever the installer reads, waits for or looks at a key.
  addObserver([this](KeyboardEvent) { presenter_.present(); });
}

int TerminalKeyboard::escTimeoutMs() const {
  if (!decoder_.pending()) return -1;
  const auto left = escDelay_ - (std::chrono::steady_clock::now() - lastInput_);
  return std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// A wait wakes for the first of: the rest of an escape sequence, the end of the diskette notice.
int TerminalKeyboard::waitTimeoutMs() const {
  const int esc = escTimeoutMs(), notice = presenter_.disketteNoticeTimeoutMs();
  return esc < 0 ? notice : notice < 0 ? esc : std::min(esc, notice);
}

bool TerminalKeyboard::readInput() {
  char bytes[256];
  const ssize_t count = ::read(fd_, bytes, sizeof bytes);
  if (count == 0) return false;
  if (count < 0) return errno == EINTR || errno == EAGAIN;
  lastInput_ = std::chrono::steady_clock::now();
  decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(count)), decoded_);
  return true;
}

void TerminalKeyboard::deliver(const DecodedKey& key) {
  // Over the notice nothing of the screen is seen: keys are not kept for later, where they would act
  // on a screen the user never saw; only Ctrl-C (leave) and Ctrl-L (redraw) act.
  if (presenter_.tooSmall() && key.platform != PlatformKey::repaint) {
    if (key.platform == PlatformKey::none && key.code == keys::ctrlBreak)
      throw PlatformExit{130, "left at the notice that the terminal is too small"};
    return;
  }
  switch (key.platform) {
    case PlatformKey::nextDisk:
    case PlatformKey::toggleEject:
      if (key.platform == PlatformKey::nextDisk)
        changer_.nextDisk('A');
      else
        changer_.toggleEject('A');
      presenter_.showDiskettes();
      if (changer_.diskCount('A') > 0)
        recordAction(changer_.insertedDisk('A') == 0 ? std::string("<Eject A>")
                                                     : "<Insert A " + std::to_string(changer_.insertedDisk('A')) + ">");
      return;
    case PlatformKey::scrollLock:
      toggleScrollLock();
      recordAction("<ScrollLock>");
      presenter_.setScrollLock((shiftFlags() & shiftFlags::scrollLock) != 0);
      return;
    case PlatformKey::repaint:
      presenter_.repaint();
      return;
    case PlatformKey::none:
      break;
  }
  // Keys beyond the BIOS buffer (a paste into the path field, say) wait here and go in as the
  // installer takes keys out, so none is lost; only a flood beyond `maxHeldKeys` is refused.
  if (!held_.empty() || buffer().size() >= KeystrokeBuffer::biosCapacity) {
    if (held_.size() >= maxHeldKeys) {
      noteDropped(key.code);
      presenter_.bell();
      return;
    }
    noteTyped(key.code);
    held_.push_back(key.code);
  } else {
    noteTyped(key.code);
    buffer().push(key.code);
  }
}

void TerminalKeyboard::releaseHeldKeys() {
  if (presenter_.tooSmall()) return;
  while (!held_.empty() && buffer().size() < KeystrokeBuffer::biosCapacity) {
    buffer().push(held_.front());
    held_.pop_front();
  }
}

void TerminalKeyboard::absorbInput() {
  presenter_.checkResize();  // keys held back while the terminal was too small may go in now
  pollfd input{fd_, POLLIN, 0};
  while (::poll(&input, 1, 0) > 0) {
    if ((input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) break;
    if (!readInput()) throw PlatformExit{4, "the terminal has gone away"};
  }
  if (decoder_.pending() && escTimeoutMs() == 0) decoder_.timeout(decoded_);
  const bool any = !decoded_.empty();
  for (const DecodedKey& key : decoded_) deliver(key);
  decoded_.clear();
  if (any) presenter_.present();  // the status line or the notice may have changed
  releaseHeldKeys();
  // The installer is busy, or only looking: a Ctrl-C it has not taken by now was left in the buffer.
  checkBreaks(false);
}

void TerminalKeyboard::waitForKeys() {
  while (buffer().empty()) {
    presenter_.present();
    releaseHeldKeys();
    if (!buffer().empty()) return;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {terminalGuard::wakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, waitTimeoutMs());
    if (ready < 0 && errno != EINTR) throw PlatformExit{4, "cannot read the terminal"};
    // A resize signal is picked up by present() at the top of the loop.
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readInput())
      throw PlatformExit{4, "the terminal has gone away"};
    if (decoder_.pending() && escTimeoutMs() == 0) decoder_.timeout(decoded_);
    for (const DecodedKey& key : decoded_) deliver(key);
    decoded_.clear();
  }
}

}  // namespace platform
