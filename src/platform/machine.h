// The virtual PC as the installer sees it: one display, one keyboard, one DOS. The installer reaches
// them only through these accessors; `main` installs the terminal machine, tests a test machine.
#pragma once

#include <string>

#include "platform/diskettes.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/video.h"

namespace platform {

struct Machine {
  Video& video;
  Keyboard& keyboard;
  Dos& dos;
  DisketteFinder* disketteFinder = nullptr;  // only on a machine that finds diskettes itself
};

// The machine the installer runs on. Installing nullptr removes it.
void installMachine(Machine* machine);
Machine& machine();
inline Video& video() { return machine().video; }
inline Keyboard& keyboard() { return machine().keyboard; }
inline Dos& dos() { return machine().dos; }
inline DisketteFinder* disketteFinder() { return machine().disketteFinder; }

// Thrown by the installer's quit sequence; app::runInstaller turns it into the run's exit code.
struct ProgramEnd {
  int exitCode = 255;
};

// Thrown by the platform when it cannot go on (a key script used up: status 3; the terminal lost:
// status 4). The installer's layers never catch it; app::runInstaller ends the run with it, and `main`
// shows the message once the terminal is restored. docs/errors.md lists every such exit.
struct PlatformExit {
  int status = 0;
  std::string message;
};

}  // namespace platform
