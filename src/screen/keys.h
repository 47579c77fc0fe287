// Keyboard input: waiting for a key, discarding type-ahead, the lock state, and the key reader that
// opens the help box on F1 at every prompt.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace screen {

using platform::KeyCode;

KeyCode waitKey();
void flushKeys();
std::uint8_t lockState();  // bit 2 Caps Lock, bit 1 Num Lock, bit 0 Scroll Lock
KeyCode readKey();         // never F1: F1 shows the help text and reads again
KeyCode peekKey();         // the next waiting key without removing it, or 0

}  // namespace screen
