/*
 * Runs a script from start-up to the quit sequence. Each turn of the loop searches the next marker
 * from `currentPos`, picks a handler by the letter found there and calls it; the handler leaves
 * `currentPos` where the next search begins. Branching, go-to and a failed action are therefore
 * all plain assignments to `currentPos`. A `QuitRequest` unwinds to `runEngine`, which goes on to
 * `quitProgram`, while "Q" calls `quitProgram` directly and its `ProgramEnd` passes through the
 * loop uncaught.
 */
#include "script/engine.h"

#include <array>

#include "dosfile/drives.h"
#include "dosfile/guard.h"
#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/list.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/commands.h"
#include "script/trace.h"

namespace script {

ScriptPos currentPos = 0;
// Set by "J" before its action runs, so it is current only during that action.
ScriptPos alternateLabel = 0;

namespace {

ActionTable actionTable = {};

CommandObserver commandObserver = nullptr;
CommandTick commandTick = nullptr;

void commandQuit() {
  quitProgram();
}

// Letters match by exact case: "r" is a command, "R" ends the run as corrupted.
constexpr struct {
  char letter;
  void (*handler)();
} commandTable[] = {
    {'A', commandSettings},   {'D', commandDisplay},   {'G', commandGoTo},
    {'J', commandCallAction}, {'N', commandPathEntry}, {'O', commandOneKey},
    {'Q', commandQuit},       {'S', commandMenu},      {'r', commandDriveLetter},
};

void startUp(const std::vector<char>* bytes) {
  dosfile::criticalErrorCode = 0;
  // A run starts from a clean screen layer: its interface strings, help text and frame lines of an
  // earlier run in this process point into a script that the new one replaces.
  screen::resetScreenLayer();
  screen::initScreen();
  screen::hideCursor();
  if (bytes)
    setScriptBytes(*bytes);
  else
    loadScript();
  indexLabels();
  screen::setTextResolver(resolveScriptText);
  screen::listLeftColumn = (screen::screenState.columns - screen::listItemWidth) / 2 - 21;
  if (!dosfile::recordStartDirectory()) screen::showFatalCode(9);
  // This marker only sets the starting point: the loop searches again from here, so the first
  // command run is the one at the following marker.
  currentPos = findCommandMarker(0);
  if (currentPos == noPos) corrupted();
  loadUiStrings();
}

void runNextCommand() {
  currentPos = findCommandMarker(currentPos);
  if (currentPos == noPos) corrupted();
  if (commandObserver) commandObserver(currentPos);
  if (commandTick) commandTick();
  // Read after both hooks, so the letter is taken from wherever `currentPos` stands once they
  // return.
  const char letter = scriptChar(currentPos);
  for (const auto& command : commandTable) {
    if (command.letter == letter) {
      command.handler();
      return;
    }
  }
  corrupted();
}

// Null `bytes` means the script is loaded from its file. Start-up lies inside the `try` too, so a
// fatal error there ends through the same quit sequence.
[[noreturn]] void runEngine(const std::vector<char>* bytes) {
  try {
    startUp(bytes);
    for (;;) runNextCommand();
  } catch (const screen::QuitRequest&) {
    // A fatal message has been shown; the quit sequence ends the run.
  }
  quitProgram();
}

}  // namespace

void corrupted() {
  screen::failScript(screen::ScriptFault::Corrupted);
}

ScriptPos requireLabel(LabelKind kind, ScriptPos nameToken) {
  const ScriptPos label = findLabel(kind, nameToken);
  if (label == noPos) corrupted();
  return label;
}

void setActionTable(const ActionTable& actions) {
  actionTable = actions;
}

void registerAction(int number, Action action) {
  // A number outside 0 to 15 is silently ignored, leaving the table as it was.
  if (number < 0 || number >= actionCount) return;
  actionTable[number] = action;
}

void setCommandTick(CommandTick tick) {
  commandTick = tick;
}

void setCommandObserver(CommandObserver observer) {
  commandObserver = observer;
}

void runScript() {
  runEngine(nullptr);
}

void runScriptBytes(const std::vector<char>& bytes) {
  runEngine(&bytes);
}

void quitProgram() {
  try {
    dosfile::guardedAccess("COMMAND.COM", 0);
  } catch (const screen::QuitRequest&) {
    // Already on the way out: a fault inside the test must not start the quit sequence again.
  }
  screen::setColour(18);
  screen::moveTo(0, 0);
  screen::clearScreen();
  screen::showCursor();
  platform::dos().endProgram();
  // Reached only if `endProgram` returns; a `[[noreturn]]` function must not fall off its end.
  throw platform::ProgramEnd{255};
}

// Returns the character for 0x21 to 0x7E and 0 for every other key, which the caller tells apart
// by `lastEvent`. Space (0x20) lies just below the range and so gets its own event.
char readCommandKey() {
  screen::flushKeys();
  const screen::KeyCode key = screen::readKey();
  if (key >= 0x21 && key <= 0x7E) {
    screen::lastEvent = screen::EventChar;
    return static_cast<char>(key);
  }
  switch (key) {
    case platform::keys::space:
      screen::lastEvent = screen::EventSpace;
      break;
    case platform::keys::enter:
      screen::lastEvent = screen::EventEnter;
      break;
    case platform::keys::backspace:
      screen::lastEvent = screen::EventBackspace;
      break;
    case platform::keys::esc:
      screen::lastEvent = screen::EventEscape;
      break;
    default:
      screen::lastEvent = screen::EventOther;
      break;
  }
  return 0;
}

namespace {

// `lastEvent` decides what is compared; `keyText` counts only for a character key, and when it is
// null no line matches one.
bool branchLineMatches(ScriptPos line, const char* keyText) {
  switch (screen::lastEvent) {
    case screen::EventChar:
      return keyText && sameToken(scriptAt(line), keyText);
    case screen::EventEscape:
      return sameToken(scriptAt(line), "ESC");
    case screen::EventEnter:
      return sameToken(scriptAt(line), "CR");
    case screen::EventSpace:
      return sameToken(scriptAt(line), "SP");
    default:
      return false;
  }
}

}  // namespace

// The first matching line wins. False leaves `currentPos` untouched, so the caller chooses where
// to go on; a matching line whose label is missing ends the run instead of returning.
bool followBranch(ScriptPos from, const char* keyText) {
  for (ScriptPos line = nextLine(nextBrace(from)); line < scriptStore.commandEnd; line = nextLine(line)) {
    if (scriptChar(line) == '}') return false;
    if (branchLineMatches(line, keyText)) {
      currentPos = requireLabel(LabelKind::Jump, nextWord(line));
      return true;
    }
  }
  return false;
}

void commandGoTo() {
  currentPos = requireLabel(LabelKind::Jump, nextWord(currentPos));
}

void commandCallAction() {
  currentPos = nextWord(currentPos);
  // The conversion wraps negatives to large values: -1 becomes 65535, so the single upper-bound
  // test below rejects it too.
  const auto number = static_cast<std::uint16_t>(readNumber(currentPos));
  currentPos = nextWord(currentPos);
  const ScriptPos label = findLabel(LabelKind::Jump, currentPos);
  // With a placeholder word the alternate is that word's own position, so a failing action still
  // resumes at the next marker after it.
  alternateLabel = label != noPos ? label : currentPos;
  // Must precede the action call: `currentPos` already points past the operands, and an action
  // that fails overwrites it through `continueAtAlternate`.
  currentPos = nextWord(currentPos);
  // Sixteen actions exist; a number beyond them is a script fault, never a jump outside the table.
  if (number >= actionCount) corrupted();
  if (actionTable[number]) actionTable[number]();
}

// The command observer and tick are not touched here and stay installed.
void resetScriptLayer() {
  scriptStore = ScriptStore{};
  screen::setTextResolver(nullptr);
  stopTrace();
  currentPos = 0;
  alternateLabel = 0;
  proposedPath[0] = '\0';
  pathAnswer[0] = '\0';
  sourceDrive = 'A';
  typefaceDirectory[0] = '\0';
  hostDirectory[0] = '\0';
  actionTable = {};
}

}  // namespace script
