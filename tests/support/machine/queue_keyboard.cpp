/*
 * Hands a test's keystrokes to the code under test by putting them in the keyboard's buffer.
 */
#include "support/machine/queue_keyboard.h"

#include "platform/machine.h"

namespace platform {

void QueueKeyboard::push(std::initializer_list<KeyCode> keys) {
  for (KeyCode key : keys) buffer().push(key);
}

void QueueKeyboard::push(const std::vector<KeyCode>& keys) {
  for (KeyCode key : keys) buffer().push(key);
}

void QueueKeyboard::type(const char* text) {
  // Where char is signed, the cast keeps code page bytes positive: 0x82 becomes 130, not -126.
  for (; *text; ++text) buffer().push(static_cast<unsigned char>(*text));
}

void QueueKeyboard::waitForKeys() {
  if (onEmpty) onEmpty();
  if (buffer().empty()) throw PlatformExit{3, "the installer waits for a key and the test queued none"};
}

}  // namespace platform
