// One run of a journey in a child process: the installer in process on a machine over a fresh copy
// of the journey's fixture, with at most one injected fault or a SIGKILL after the N-th DOS operation,
// and what the parent sees afterwards: how the child ended and the files it left.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fault_sweep/journeys.h"
#include "platform/dos/virtual_dos.h"

namespace sweep {

struct RunPlan {
  Journey journey = Journey::install;
  std::optional<platform::InjectedFault> fault;
  unsigned killAfter = 0;  // 1 = right after the first counted DOS operation; 0 = never
  // Where to write the user's answers as a key script (one key or diskette change a line), so the
  // real program can be given the same run; empty: not written.
  std::filesystem::path keyScript;
};

// A key as a key script writes it.
std::string keyScriptToken(platform::KeyCode key);

// Every file under a directory, by path relative to it ('/' separated), with its bytes.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshotTree(const std::filesystem::path& root);

struct RunOutcome {
  bool exited = false;  // ended by itself, with `status`
  int status = -1;
  int signal = 0;                              // the signal that ended it otherwise
  std::map<std::string, unsigned> operations;  // DOS operations per kind (exited runs only)
  unsigned answers = 0;                        // keys the user policy gave
  unsigned unknownScreens = 0;
  // Screens that showed "~~": a message of the script that names its argument, shown without one.
  unsigned bareArgumentMarks = 0;
  Snapshot files;                  // the fixture tree afterwards
  std::vector<std::string> trace;  // the DOS calls, one a line, as the trace hook reports them
  std::string describe() const;    // "exit 255" / "killed by signal 9"
};

// The sample script's "&&err_wrerr" box, and the line the trace gets when the user is shown it.
inline constexpr const char* writeErrorText = "A file could not be written.";
inline constexpr const char* writeErrorMark = "screen err_wrerr";

// Status the child ends with when the user policy had no sensible answer left.
inline constexpr int runawayStatus = 70;

// Runs the journey once in a child under `scratch` (a directory of its own, made and removed here).
RunOutcome runJourney(const RunPlan& plan, const std::filesystem::path& scratch);

// The fixture of a journey as it is before any run.
const Snapshot& pristineFixture(Journey journey);

}  // namespace sweep
