#include "platform/keystroke_buffer.h"

#include "platform/machine.h"

namespace platform {

void BufferedKeyboard::notify(KeyboardEvent event) {
  for (auto& observer : observers_) observer(event);
}

KeyCode BufferedKeyboard::readKeystroke() {
  if (buffer_.empty()) {
    notify(KeyboardEvent::wait);
    while (buffer_.empty()) waitForKeys();
  } else {
    notify(KeyboardEvent::read);
  }
  ++keysRead_;
  return buffer_.pop();
}

bool BufferedKeyboard::keystrokeWaiting(KeyCode& next) {
  // Input first, then the screen: a key typed in answer to what this peek presents must not be taken
  // by the same peek (a flush would throw it away).
  pollKeys();
  notify(KeyboardEvent::peek);
  if (buffer_.empty()) return false;
  next = buffer_.front();
  return true;
}

}  // namespace platform
