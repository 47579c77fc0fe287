/*
 * Reduces each keystroke to one code and builds the prompt reader on it: readKey loops over
 * waitKey, showing help on F1 until another key arrives, while peekKey reduces the waiting
 * keystroke without taking it.
 */
#include "screen/keys.h"

#include "platform/machine.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace screen {

namespace {
// A keystroke with a character code means that character alone; otherwise the scan code counts.
KeyCode keyOf(KeyCode keystroke) {
  // 0x1E61 has the low byte 0x61 and becomes 0x61; 0x4800 has a zero low byte and stays whole.
  return (keystroke & 0x00FF) ? (keystroke & 0x00FF) : keystroke;
}
}  // namespace

KeyCode waitKey() {
  return keyOf(platform::keyboard().readKeystroke());
}

void flushKeys() {
  KeyCode next = 0;
  while (platform::keyboard().keystrokeWaiting(next)) platform::keyboard().readKeystroke();
}

std::uint8_t lockState() {
  const std::uint8_t flags = platform::keyboard().shiftFlags();
  std::uint8_t state = 0;
  if (flags & platform::shiftFlags::capsLock) state |= 0x04;
  if (flags & platform::shiftFlags::numLock) state |= 0x02;
  if (flags & platform::shiftFlags::scrollLock) state |= 0x01;
  return state;
}

KeyCode readKey() {
  for (;;) {
    lastEvent = EventOther;
    const KeyCode key = waitKey();
    if (key != platform::keys::f1) return key;
    showHelp();
  }
}

KeyCode peekKey() {
  KeyCode next = 0;
  if (!platform::keyboard().keystrokeWaiting(next)) return 0;
  return keyOf(next);
}

}  // namespace screen
