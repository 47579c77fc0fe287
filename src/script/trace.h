// The trace behind --trace: a line for every command the installer executes (line number, script
// position, the command as written and, for "G", the label it goes to), a line for the outcome of
// every built-in action ("succeeded" when the script went on after the command, "failed" when it went
// on at the alternate label) and for where every key-driven command went. The platform writes its DOS
// calls in between. It ends with the exit status and the command the run ended in.
//
//   command line 23 (pos 412): ##J 1 @@install_stopped
//   open A:\TFP.CFG read -> handle 5
//   action 1 failed: went on at @@install_stopped (line 40)
//   command line 41 (pos 760): ##O {
//   O went to @@menu (line 12)
//   end exit 255 after "##Q" at line 30
#pragma once

#include <functional>
#include <string_view>

namespace script {

// Receives each line, without its line end.
using TraceSink = std::function<void(std::string_view line)>;

// Starts tracing the commands of the next run (installs the engine's command observer).
void startTrace(TraceSink sink);
// The run has ended with `exitStatus`: the outcome still pending, the end line, and tracing stops.
void finishTrace(int exitStatus);
// Stops tracing without an end line (tests).
void stopTrace();

}  // namespace script
