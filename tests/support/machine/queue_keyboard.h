#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/keystroke_buffer.h"

namespace platform {

// The tests' keyboard: keys are queued by the test, straight into the buffer. Waiting on an empty buffer
// first calls `onEmpty` (which may push more keys, e.g. after looking at the screen); if the buffer is
// still empty it throws PlatformExit with status 3, so a test fails instead of hanging.
class QueueKeyboard : public BufferedKeyboard {
 public:
  void push(KeyCode key) { buffer().push(key); }
  void push(std::initializer_list<KeyCode> keys);
  void push(const std::vector<KeyCode>& keys);
  // Each character as its own keystroke (the text is code page 437 bytes).
  void type(const char* text);

  std::function<void()> onEmpty;

 protected:
  void waitForKeys() override;
};

}  // namespace platform
