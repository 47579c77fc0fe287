// Key scripts (--keys FILE): the keys of an unattended run, and the keyboard that types them.
//
// The text: <Name> is a named key (<Enter>, <Esc>, <F1>, <ShiftTab>, <lt> <hash> <lb> <rb> for "<" "#"
// "[" "]", ...), with Shift-, Ctrl- or Alt- before it where the BIOS has a code for that (<Ctrl-Up>,
// <Alt-F4>, <Ctrl-A>, <Alt-X>), and <Code XXXX> is any key code in hex; <Swap A>, <Insert A 2>,
// <Eject A> and <ScrollLock> act on the virtual PC; [ ... ] is a group typed at once; # runs to the end
// of the line as a comment; line ends and tabs are ignored; every other character (space included) is
// typed as itself, UTF-8 in the file, its code page 437 code at the keyboard. <Later N> before a key, a
// group or an action types it while the installer works: at its N-th look at the keyboard (a peek or a
// read of type-ahead) since it last waited, or at its next wait should that come first.
//
// Keys are delivered one at a time, each only when the installer waits for a key with an empty buffer,
// so a flush never throws a scripted key away. A group is pushed whole when it is reached: the waiting
// read takes its first key and the rest stay as type-ahead. Actions take effect when reached, before the
// next key. Once the script is used up, a wait ends the run (PlatformExit, status 3).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/virtual_dos.h"
#include "platform/keystroke_buffer.h"

namespace platform {

struct KeyScriptStep {
  enum class Kind { keys, swap, insert, eject, scrollLock };
  Kind kind = Kind::keys;
  std::vector<KeyCode> keys;  // kind keys: one key, or a whole group
  char drive = 0;             // swap, insert, eject
  int disk = 0;               // insert: 1-based
  int line = 0;               // where it stands in the file, for messages
  int later = 0;              // <Later N>: typed at the installer's N-th look since its last wait

  bool operator==(const KeyScriptStep&) const = default;
};

struct KeyScript {
  std::vector<KeyScriptStep> steps;
};

// Parses a key script; false with "line N: what" in `error` on a mistake.
bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error);

// How a key is written in a key script: every code has a spelling that parses back to it.
std::string keySpelling(KeyCode key);

// False with a message when an action names a drive without diskettes or a disk it does not have.
bool checkKeyScript(const KeyScript& script, const DiskChanger& changer, std::string& error);

class ScriptKeyboard : public BufferedKeyboard {
 public:
  ScriptKeyboard(KeyScript script, DiskChanger& changer, std::string name);

  bool usedUp() const { return next_ >= script_.steps.size(); }

 protected:
  void waitForKeys() override;
  void pollKeys() override { lookedAt(); }
  void beforeRead() override { lookedAt(); }
  // A script types at the installer's pace, not the user's: its time stands still, so three
  // <CtrlBreak> that the installer takes none of break the run off however long it took.
  BreakWatch::Clock::time_point now() const override { return {}; }
  std::string brokenOffMessage() const override;

 private:
  void apply(const KeyScriptStep& step);
  void lookedAt();

  KeyScript script_;
  DiskChanger& changer_;
  std::string name_;  // the file, for the used-up message
  std::size_t next_ = 0;
  int looks_ = 0;  // the installer's looks at the keyboard since its last wait
};

}  // namespace platform
