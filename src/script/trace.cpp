/*
 * Writes a readable line for each command the engine's observer reports, and later a line for
 * where it went. The outcome of some commands can be told only from the position of the next one,
 * so observeCommand keeps such a command pending and reports it on its following call. A command
 * still pending in finishTrace is the one that ended the run. All of this lives in the single
 * `trace` object, so one run can be traced at a time, between startTrace and finishTrace or
 * stopTrace.
 */
#include "script/trace.h"

#include <optional>
#include <string>

#include "script/checker.h"
#include "script/checker_commands.h"
#include "script/engine.h"

namespace script {

namespace {

struct TraceState {
  TraceSink sink;
  LineNumbers lines;
  const char* linesOf = nullptr;  // the script the line numbers were read from
  std::uint16_t linesSize = 0;
  bool haveLines = false;
  std::optional<CommandReading> pending;  // a command whose outcome shows only at the next command
  ScriptPos lastLetter = noPos;
};

TraceState trace;

void write(const std::string& line) {
  if (trace.sink) trace.sink(line);
}

// The script is loaded only once the run has started, so the line ends are read at its first command.
void readLinesOnce() {
  // Address and size together tell whether the line numbers still belong to the script in memory.
  if (trace.haveLines && trace.linesOf == scriptStore.text.data() && trace.linesSize == scriptStore.fileSize)
    return;
  trace.lines.rebuild();
  trace.linesOf = scriptStore.text.data();
  trace.linesSize = scriptStore.fileSize;
  trace.haveLines = true;
}

std::string lineOf(ScriptPos pos) {
  return "line " + std::to_string(trace.lines.lineAt(pos));
}

std::string labelAt(ScriptPos label) {
  return tokenAt(label) + " (" + lineOf(label) + ")";
}

// The command as written: from "##" to the end of its line.
std::string commandText(ScriptPos letter) {
  std::string text = "##";
  // The limit of 80 counts the leading "##". Those two characters also keep the trimming loop
  // below from emptying the string.
  for (ScriptPos at = letter; text.size() < 80; ++at) {
    const char c = scriptChar(at);
    if (c == '\r' || c == '\n' || c == '\0') break;
    text += c;
  }
  while (text.back() == ' ' || text.back() == '\t') text.pop_back();
  return text;
}

std::string actionOutcome(const CommandReading& command, ScriptPos next) {
  const std::string action = "action " + std::to_string(command.action);
  // The engine's choice is worked out backwards: the first command marker after the command, or
  // after the alternate label, is compared with the command that really came next.
  const bool wentOn = next == findCommandMarker(command.after);
  const bool wentAlternate = command.alternate != noPos && next == findCommandMarker(command.alternate);
  // With a placeholder word a failure goes on after the command too: the outcome cannot be told.
  if (wentOn && command.alternate == noPos && actionCanFail(command.action))
    return action + " ended: went on after the command (no alternate label)";
  if (wentOn && !wentAlternate) return action + " succeeded: went on after the command";
  if (wentAlternate && !wentOn) return action + " failed: went on at " + labelAt(command.alternate);
  // Both ways lead to the same command, for instance when the alternate label stands directly
  // behind this one, so neither success nor failure is claimed.
  if (wentOn)
    return action + " ended: went on at " + lineOf(next) + ", where " + tokenAt(command.alternate) +
           " leads as well";
  return action + " ended: went on at " + lineOf(next);
}

std::string commandOutcome(const CommandReading& command, ScriptPos next) {
  const std::string who(1, command.letter);
  for (const Continuation& way : command.next) {
    // The first way that leads to `next` is reported, even when a later one leads there as well. A
    // way without a label is the one straight on.
    if (findCommandMarker(way.from) != next) continue;
    if (way.label != noPos) return who + " went to " + labelAt(way.label);
    return who + " went on after the command";
  }
  return who + " went on at " + lineOf(next);
}

void reportPending(ScriptPos next) {
  if (!trace.pending) return;
  const CommandReading& command = *trace.pending;
  write(command.letter == 'J' ? actionOutcome(command, next) : commandOutcome(command, next));
  // Cleared last, because `command` refers to the value held inside `pending`.
  trace.pending.reset();
}

bool outcomeShowsLater(char letter) {
  return letter == 'J' || letter == 'O' || letter == 'N' || letter == 'r' || letter == 'S';
}

void observeCommand(ScriptPos letter) {
  readLinesOnce();
  // Comes before the new command's own line, so each outcome stands above the command that
  // revealed it. The line numbers must be read by then, as outcomes print them.
  reportPending(letter);
  trace.lastLetter = letter;
  CommandReading command = readCommand(letter);
  std::string line =
      "command " + lineOf(letter) + " (pos " + std::to_string(letter) + "): " + commandText(letter);
  // The target of a "G" is known at once from the reading, so nothing is left pending for it.
  if (command.letter == 'G' && !command.next.empty()) line += " -> " + labelAt(command.next.front().label);
  write(line);
  if (outcomeShowsLater(command.letter)) trace.pending = std::move(command);
}

}  // namespace

void startTrace(TraceSink sink) {
  // Starts from a blank state before the observer is installed, so nothing from an earlier run is
  // reported.
  trace = TraceState{};
  trace.sink = std::move(sink);
  setCommandObserver(observeCommand);
}

void finishTrace(int exitStatus) {
  if (!trace.sink) return;
  if (trace.pending) {
    const CommandReading& command = *trace.pending;
    write(command.letter == 'J' ? "action " + std::to_string(command.action) + " ended the run"
                                : std::string(1, command.letter) + " ended the run");
    trace.pending.reset();
  }
  std::string line = "end exit " + std::to_string(exitStatus);
  // No command was observed, so there is no letter to show and no line numbers have been read.
  if (trace.lastLetter == noPos)
    line += " before the first command";
  else
    line +=
        " after \"##" + std::string(1, scriptChar(trace.lastLetter)) + "\" at " + lineOf(trace.lastLetter);
  write(line);
  stopTrace();
}

void stopTrace() {
  // The observer goes first, so that no command is reported into the cleared state.
  setCommandObserver(nullptr);
  trace = TraceState{};
}

}  // namespace script
