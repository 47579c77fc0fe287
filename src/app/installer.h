// The installer as a whole: every built-in action registered, run on the installed machine.
#pragma once

namespace app {

// Registers the built-in actions of every layer into the script engine's table.
void registerActions();

// Runs the installer on the installed machine until it ends; returns the exit code (always 255
// unless the platform ends the run).
int runInstaller();

}  // namespace app
