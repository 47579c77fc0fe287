#include "platform/keystroke_buffer.h"

#include "platform/machine.h"

namespace platform {

void BufferedKeyboard::notify(KeyboardEvent event) {
  for (auto& observer : observers_) observer(event);
}

std::string BufferedKeyboard::brokenOffMessage() const {
  return "broken off: Ctrl-C three times within two seconds, and the installer took none of them";
}

void BufferedKeyboard::checkBreaks(bool waiting) {
  if (bells_ != nullptr && breaks_.brokenOff(now(), !waiting)) throw PlatformExit{130, brokenOffMessage()};
}

KeyCode BufferedKeyboard::readKeystroke() {
  breaks_.nextCall(bells());
  checkBreaks(true);
  beforeRead();
  if (buffer_.empty()) {
    notify(KeyboardEvent::wait);
    if (recorder_) recorder_->waitStarts();
    while (buffer_.empty()) waitForKeys();
    if (recorder_) recorder_->waitEnds(buffer_);
  } else {
    notify(KeyboardEvent::read);
    if (recorder_) recorder_->looked(buffer_, false);
  }
  ++keysRead_;
  const KeyCode key = buffer_.pop();
  if (recorder_) recorder_->took(key);
  if (key == keys::ctrlBreak) breaks_.taken(peeked_, bells(), now());
  peeked_ = false;
  return key;
}

bool BufferedKeyboard::keystrokeWaiting(KeyCode& next) {
  breaks_.nextCall(bells());
  // Input first, then the screen: a key typed in answer to what this peek presents must not be taken
  // by the same peek (a flush would throw it away).
  pollKeys();
  checkBreaks(false);
  notify(KeyboardEvent::peek);
  if (recorder_) recorder_->looked(buffer_, true);
  peeked_ = !buffer_.empty();
  if (!peeked_) return false;
  next = buffer_.front();
  return true;
}

}  // namespace platform
