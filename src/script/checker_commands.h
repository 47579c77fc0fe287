// Reading one command the way its handler reads it, without running it: which labels it names, which of
// them are missing or malformed, and every place the command loop can go on from afterwards. The
// script checker walks the whole command section with it; the trace uses it to say where a command went.
#pragma once

#include <string>
#include <vector>

#include "script/scripttext.h"

namespace script {

// A fault that would end a run as corrupted; `at` is where it stands in the script.
struct CommandFault {
  ScriptPos at = 0;
  std::string message;
};

// A place the loop can go on from: it searches the next "##" from `from`. `label` is the Jump label
// the command went to, or noPos when it simply went on after the command.
struct Continuation {
  ScriptPos from = 0;
  ScriptPos label = noPos;
};

struct CommandReading {
  char letter = 0;
  std::vector<CommandFault> faults;
  std::vector<Continuation> next;  // empty: the run ends with this command
  // "O" and "r": no branch line answers a key that can reach the block, so the command waits for
  // ever (every key beeps).
  bool noKeyLeaves = false;
  // "J" only.
  int action = -1;
  ScriptPos alternate = noPos;  // the alternate Jump label, or noPos for a placeholder word
  ScriptPos after = noPos;      // where the loop goes on after the command
};

// Reads the command whose letter stands at `letter` (the position `findCommandMarker` gave).
CommandReading readCommand(ScriptPos letter);

// Whether action `number` can continue the script at the alternate label.
bool actionCanFail(int number);

// The name token at `pos`, as the label lookups compare it, for messages (cut at 40 characters).
std::string tokenAt(ScriptPos pos);

}  // namespace script
