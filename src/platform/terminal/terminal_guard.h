// Leaving the terminal as we found it on every way out: the normal end, a fatal signal (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT, and the crash signals), an uncaught exception, exit() from anywhere. Also
// the signals that only ask for attention (SIGWINCH, SIGCONT), turned into a readable file descriptor so
// a keyboard wait wakes up for them.
#pragma once

#include <termios.h>

#include <functional>
#include <string>

namespace platform::terminalGuard {

// Installs the signal handlers, the terminate handler and the exit hook. Idempotent.
void install();

// The terminal is ours from now on: `restore` undoes it on the normal paths (it may use the terminal
// library); from a signal handler, where nothing else is safe, `emergencyBytes` are written and
// `modes` (the terminal's modes before we changed them) are put back.
void arm(std::function<void()> restore, std::string emergencyBytes, int terminalFd, const termios& modes);
// Restores now if armed (idempotent); after this the guard does nothing until armed again.
void restore();
bool armed();

// Readable after SIGWINCH or SIGCONT; drain() empties it and says whether a resize (or a return from
// being stopped, which may have left the screen in any state) happened since the last call.
int wakeFd();
bool drain();

}  // namespace platform::terminalGuard
