// The BIOS keystroke buffer behind every keyboard of the virtual PC, and the keyboard that serves the
// installer's three services from it. Where the keystrokes come from (the terminal, a key script, a
// test's queue) is the subclass's business; waiting, peeking and the shift flags behave the same for
// all of them, as on the PC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string>
#include <vector>

#include "platform/break_watch.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace platform {

class KeystrokeBuffer {
 public:
  // What the PC's buffer holds; keys typed at the terminal beyond it wait in the terminal keyboard.
  static constexpr std::size_t biosCapacity = 15;

  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  KeyCode front() const { return keys_.front(); }
  KeyCode at(std::size_t index) const { return keys_[index]; }
  void push(KeyCode key) { keys_.push_back(key); }
  KeyCode pop() {
    KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void clear() { keys_.clear(); }

 private:
  std::deque<KeyCode> keys_;
};

// What a keyboard tells its observers (the presenter, the screen log) before it serves a call.
enum class KeyboardEvent {
  read,  // readKeystroke with a keystroke already waiting
  wait,  // readKeystroke with an empty buffer: the installer waits for a key
  peek,  // keystrokeWaiting
};

// What a key recording (--record-keys) is told: each of the installer's looks at the keyboard with the
// buffer as that look finds it, each key taken, and the platform's own actions (in key-script words).
class KeyboardRecorder {
 public:
  virtual ~KeyboardRecorder() = default;
  virtual void waitStarts() = 0;                                   // a read finds the buffer empty
  virtual void waitEnds(const KeystrokeBuffer& buffer) = 0;        // ... and now it is not
  virtual void looked(const KeystrokeBuffer& buffer, bool peek) = 0;  // a peek, a read of type-ahead
  virtual void took(KeyCode key) = 0;
  virtual void acted(const std::string& action) = 0;  // "<Insert A 2>", "<Eject A>", "<ScrollLock>"
};

class BufferedKeyboard : public Keyboard {
 public:
  KeyCode readKeystroke() override;
  bool keystrokeWaiting(KeyCode& next) override;
  std::uint8_t shiftFlags() override { return shiftFlags_; }

  // Turns the break watch on (the machine `main` builds; tests' keyboards leave it off): the bells of
  // `video` tell it which Ctrl-Break the installer refused.
  void watchForBreaks(const Video& video) { bells_ = &video; }
  // Throws PlatformExit (status 130) when the user has broken the run off (see BreakWatch);
  // `waiting`: the installer waits for a key, so keys in the buffer are not counted as left there.
  void checkBreaks(bool waiting);

  void addObserver(std::function<void(KeyboardEvent)> observer) { observers_.push_back(std::move(observer)); }
  void toggleScrollLock() { shiftFlags_ ^= shiftFlags::scrollLock; }
  void setRecorder(KeyboardRecorder* recorder) { recorder_ = recorder; }
  KeystrokeBuffer& buffer() { return buffer_; }
  // Keystrokes readKeystroke has returned so far.
  unsigned long keysRead() const { return keysRead_; }

 protected:
  // Every keystroke goes into the buffer through here (or is noted as typed before it waits to go in).
  void noteTyped(KeyCode key) {
    if (key == keys::ctrlBreak) breaks_.typed(now());
  }
  void noteDropped(KeyCode key) {
    if (key == keys::ctrlBreak) breaks_.dropped(now());
  }
  virtual BreakWatch::Clock::time_point now() const { return BreakWatch::Clock::now(); }
  virtual std::string brokenOffMessage() const;
  // Blocks until at least one keystroke is in the buffer, or throws (PlatformExit) when none will come.
  virtual void waitForKeys() = 0;
  // Moves whatever input is already available into the buffer, without blocking.
  virtual void pollKeys() {}
  // Called as a read begins, before it looks whether a keystroke is waiting.
  virtual void beforeRead() {}
  void recordAction(const std::string& action) {
    if (recorder_) recorder_->acted(action);
  }

 private:
  void notify(KeyboardEvent event);

  unsigned bells() const { return bells_ ? bells_->bellCount() : 0; }

  KeystrokeBuffer buffer_;
  BreakWatch breaks_;
  const Video* bells_ = nullptr;
  bool peeked_ = false;  // the last call was a peek that saw a keystroke
  std::uint8_t shiftFlags_ = 0;
  unsigned long keysRead_ = 0;
  std::vector<std::function<void(KeyboardEvent)>> observers_;
  KeyboardRecorder* recorder_ = nullptr;
};

}  // namespace platform
