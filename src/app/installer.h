// The installer as a whole: the table of its sixteen built-in actions, one reset of its state, and the
// run on the installed machine.
//
// The installer's state lives in its layers as plain globals: the screen's texts, message argument and
// list (screen/state.h, screen/list.h), the guard and the start-up directory (dosfile), the script, the
// loop's position, the input commands' buffers and the working directories (script/engine.h), the
// typeface table, the selection and drawing lists and the space estimate (install), the host font
// build (hostfont/writer.h) and the outline processor. `resetInstaller` is the one reset of all of it.
#pragma once

#include <string>

#include "script/trace.h"

namespace app {

// Every layer's state back to how the program starts, lowest layer first, with the sixteen built-in
// actions in the script engine's table: the start of every run, and of every test and fuzz input that runs
// installer code.
void resetInstaller();

// How a run ended: by the installer's quit sequence (exit code 255), or by the platform, which could
// not go on (a used-up key script, a lost terminal, Ctrl-C that broke the run off) and says why.
struct RunEnd {
  int status = 255;
  bool byPlatform = false;
  std::string message;  // the platform's reason
};

// Runs the installer on the installed machine until it ends, from a reset installer; `trace`, when
// given, receives the trace of the commands, ended with the status.
RunEnd runInstaller(script::TraceSink trace = nullptr);

}  // namespace app
