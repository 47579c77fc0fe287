// State that the script commands set and the screen layer reads: the last input event, the help text,
// the form's header and footer lines, the substitution text of messages, and the eighteen interface
// strings. Plain globals, reset with the rest of the installer by app::resetInstaller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace screen {

enum InputEvent : std::uint16_t {
  EventOther = 0,
  EventChar = 1,
  EventEscape = 2,
  EventEnter = 4,
  EventSpace = 5,
  EventBackspace = 7,
};

extern std::uint16_t lastEvent;

// Text pointers into the script (or into memory the actions built); nullptr is "none".
extern const char* helpText;
extern const char* headerText;
extern const char* footerLines[3];
extern int footerRow;

// A text buffer the installer keeps for the whole run under a name (a working directory such as
// `hostDirectory`). Only a fixed buffer can be kept: a message argument refers to it, not to a copy.
class KeptText {
 public:
  template <std::size_t N>
  explicit constexpr KeptText(const char (&buffer)[N]) : text_(buffer) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

// The message argument, which replaces "~~" in the next message. Set to a text, it holds a copy, so the
// caller's string may change or go; set to a kept buffer, it shows the buffer as it is when the message
// is shown. nullptr sets none.
void setMessageArgument(const char* text);
void setMessageArgument(const std::string& text);
void setMessageArgument(KeptText buffer);
// The text that replaces "~~" now, NUL-terminated; nullptr when none is set.
const char* messageArgument();

// UiStrings entries 1..18 (index 0 unused); each a NUL-terminated text.
inline constexpr int uiStringCount = 18;
extern const char* uiStrings[uiStringCount + 1];
const char* uiString(int number);

// How the screen layer reaches the script's texts: the resolver returns the first text line of the
// "&&" label whose name token starts at `nameToken`, or nullptr. The script engine installs it once the
// labels are indexed.
using TextResolver = const char* (*)(const char* nameToken);
void setTextResolver(TextResolver resolver);
const char* resolveText(const char* nameToken);  // nullptr when unknown or no resolver

// Thrown by the fatal entry points after their box has closed; the command loop turns it into the
// quit sequence. Never caught elsewhere.
struct QuitRequest {};

// What ended the run at a fatal box, kept for the platform to name once the run is over: a script
// fault, running out of memory, or another fatal message (by its label).
enum class FatalCause { None, ScriptFault, OutOfMemory, Message };
struct FatalEnd {
  FatalCause cause = FatalCause::None;
  int scriptFault = 0;           // the ScriptFault (textbox.h) when the cause is ScriptFault
  const char* label = nullptr;   // the fatal message's label when the cause is Message
};
// Set when the user answers a question with anything but Enter, or leaves a list or a long action
// with Esc: what tells an action given up from one that failed, for the report. Cleared by its reader.
extern bool userDeclined;

// The first fatal end of the run; later ones (a fault inside the fatal box) do not replace it.
extern FatalEnd fatalEnd;
void noteFatalEnd(FatalCause cause, int scriptFault = 0, const char* label = nullptr);

// The screen layer back to how the program starts: these texts, the screen state and the list's. The
// command loop's start-up calls it, so a second run in one process never shows the texts of the
// first run's script; otherwise only app::resetInstaller does.
void resetScreenLayer();

}  // namespace screen
