// The one line on standard error after a run that ended at a fatal box: which fault it was and, for a
// script that was not found, where the installer looked and which options change that. The box itself
// is gone with the terminal's screen by then, and a run with --keys never showed it.
#pragma once

#include <string>

#include "platform/dos/virtual_dos.h"

namespace app {

// The line (without "kfinstal: " and the line end) for the fatal end of the run just over, or "" when
// it did not end at a fatal box. Asks `dos` for the current directory and the host paths: call it once
// the installer is done, with the trace hook removed.
std::string fatalEndLine(platform::VirtualDos& dos);

}  // namespace app
