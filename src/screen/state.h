// State that the script commands set and the screen layer reads: the last input event, the help text,
// the form's header and footer lines, the substitution text of messages, and the eighteen interface
// strings. Plain globals, reset by `resetScreenLayer` so a test starts from a clean machine.
#pragma once

#include <cstdint>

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
extern const char* messageArgument;  // NUL-terminated; replaces "~~"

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

void resetScreenLayer();

}  // namespace screen
