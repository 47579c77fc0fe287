/*
 * Keeps the values that are set at one moment and read when a box is drawn later, as globals with
 * a few functions around them. The message argument is either copied or referred to, and the
 * choice between the two is made at reading time. Interface strings start from built-in defaults,
 * and label texts come through a resolver that must be installed first. One reset function returns
 * these values, the display state and the list state to their starting values together.
 */
#include "screen/state.h"

#include "screen/list.h"
#include "screen/screen.h"

namespace screen {

std::uint16_t lastEvent = EventOther;
const char* helpText = nullptr;
const char* headerText = nullptr;
const char* footerLines[3] = {};
int footerRow = 24;

namespace {

// Either a copy of a text (`kept` null) or a kept buffer; none when neither is set.
struct MessageArgument {
  // Kept apart from the text, so that an empty argument still counts as set and replaces "~~" with
  // nothing.
  bool set = false;
  std::string copy;
  const char* kept = nullptr;
};
MessageArgument argument;

// The built-in interface strings, replaced by the script's string tables at start-up.
constexpr const char* defaultUiStrings[uiStringCount + 1] = {
    "",                                               // 0 unused
    "SCROLL",                                         // 1
    "NUM",                                            // 2
    "CAPS",                                           // 3
    " Please Wait ",                                  // 4
    " Press ESC to quit, Press ENTER to try again ",  // 5
    " Press ENTER to continue ",                      // 6
    " Press ESC to leave Help ",                      // 7
    " Help ",                                         // 8
    " Press ESC to continue ",                        // 9
    " ERROR ",                                        // 10
    " Press ESC to leave Install ",                   // 11
    "None",                                           // 12
    "Use \x19 to see more selections below",          // 13
    " Press ESC to continue ",                        // 14
    " Current Selections ",                           // 15
    "Use \x18 to see more selections above",          // 16
    " REQUEST ",                                      // 17
    " USER TERMINATED OPERATION ",                    // 18
};

TextResolver textResolver = nullptr;

}  // namespace

const char* uiStrings[uiStringCount + 1] = {
    defaultUiStrings[0],  defaultUiStrings[1],  defaultUiStrings[2],  defaultUiStrings[3],
    defaultUiStrings[4],  defaultUiStrings[5],  defaultUiStrings[6],  defaultUiStrings[7],
    defaultUiStrings[8],  defaultUiStrings[9],  defaultUiStrings[10], defaultUiStrings[11],
    defaultUiStrings[12], defaultUiStrings[13], defaultUiStrings[14], defaultUiStrings[15],
    defaultUiStrings[16], defaultUiStrings[17], defaultUiStrings[18],
};

// A null text only clears `set`; the old copy stays in memory but is no longer returned.
void setMessageArgument(const char* text) {
  argument.set = text != nullptr;
  argument.kept = nullptr;
  if (text) argument.copy.assign(text);
}

void setMessageArgument(const std::string& text) {
  argument.set = true;
  argument.kept = nullptr;
  argument.copy.assign(text);
}

// Stores the pointer alone, so the buffer must outlive the argument.
void setMessageArgument(KeptText buffer) {
  argument.set = true;
  argument.kept = buffer.text();
}

// A pointer into the copy holds only until the argument is next set or reset.
const char* messageArgument() {
  if (!argument.set) return nullptr;
  return argument.kept ? argument.kept : argument.copy.c_str();
}

// Answers "" instead of a null pointer for a bad number, so callers can measure the result with
// strlen.
const char* uiString(int number) {
  if (number < 1 || number > uiStringCount || !uiStrings[number]) return "";
  return uiStrings[number];
}

void setTextResolver(TextResolver resolver) {
  textResolver = resolver;
}

const char* resolveText(const char* nameToken) {
  if (!nameToken || !textResolver) return nullptr;
  return textResolver(nameToken);
}

// Changes variables only and draws nothing. Until a resolver is set again, resolveText finds no
// label, and the label entry points of the boxes end in a script fault.
void resetScreenLayer() {
  screenState = ScreenState{};
  lastEvent = EventOther;
  helpText = nullptr;
  headerText = nullptr;
  for (auto& line : footerLines) line = nullptr;
  footerRow = 24;
  argument = MessageArgument{};
  for (int i = 0; i <= uiStringCount; ++i) uiStrings[i] = defaultUiStrings[i];
  textResolver = nullptr;
  listLeftColumn = 2;
  listState = ListState{};
  fatalEnd = FatalEnd{};
  userDeclined = false;
}

FatalEnd fatalEnd;
bool userDeclined = false;

// The label is kept as a pointer, not copied, so its characters must last until the end of the run
// is reported.
void noteFatalEnd(FatalCause cause, int scriptFault, const char* label) {
  if (fatalEnd.cause == FatalCause::None) fatalEnd = FatalEnd{cause, scriptFault, label};
}

}  // namespace screen
