// The crash sweeps of the real program, built from its host system calls rather than from its own
// account of itself. A journey's fault-free run is recorded under strace, with the keys the user policy
// gave it in process. Then:
//   kill        the program is run again once per system call of that run, killed just before it;
//   power loss  every state a power cut could leave at every point of the recorded run is worked out
//               from its system calls: data not yet flushed is lost, and of the directory changes not
//               yet synced any first few may have been kept.
// Every final name (a file the journey replaces or makes in its destination, work files aside) must
// hold its complete old or its complete new content, and is never empty where an old file stood. At
// every key wait and at the end, nothing written or renamed may be left to sync.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fault_sweep/journeys.h"
#include "fault_sweep/runner.h"

namespace sweep {

struct CrashTools {
  std::filesystem::path program;  // kfinstal
  std::filesystem::path strace;
  std::filesystem::path work;  // a scratch directory of its own, made and removed by the caller
};

// strace on PATH, or empty.
std::filesystem::path findStrace();

// One host system call of the recorded run: its name, its arguments as strace prints them, its result.
struct SystemCall {
  std::string name;
  std::vector<std::string> arguments;
  long long result = 0;
  unsigned ordinal = 0;  // 1 = the first call of this name
};

// The calls of an strace log (the default format, one process); notes of signals and exits are left out.
std::vector<SystemCall> parseStraceLog(const std::string& text);

struct CrashJourney {
  Journey journey = Journey::install;
  std::filesystem::path pristine;  // the machine before the run
  std::string keyScript;
  Snapshot before;                      // the machine's files before the run
  Snapshot after;                       // and after the recorded run
  std::vector<std::string> finalNames;  // relative to the machine root
  std::filesystem::path recordedRoot;   // the machine root of the recorded run, as its calls name it
  std::filesystem::path recordedScreens;  // its screen log, whose writes mark the key waits
  std::vector<SystemCall> calls;          // of the recorded run, in order
  std::vector<std::string> problems;      // what went wrong preparing it; empty when it is usable
};

// Makes the journey's machine, records the user's keys in process, then records the real program's
// run of them under strace and checks it left what the in-process run left.
CrashJourney prepareCrashJourney(Journey journey, const CrashTools& tools);

struct KillFigures {
  unsigned points = 0;      // system calls of the recorded run that a kill was planned before
  unsigned killed = 0;      // runs that the kill ended
  unsigned notReached = 0;  // runs that ended before the planned call came (a violation too)
  unsigned violations = 0;  // runs that left a final name in any other state
  std::vector<std::string> findings;
};

// Kills before every `every`-th system call the program makes (the first and the last always), `jobs`
// runs at a time.
KillFigures killSweep(const CrashJourney& journey, const CrashTools& tools, unsigned every, unsigned jobs);

struct PowerLossFigures {
  unsigned points = 0;  // places in the run a power cut was considered at
  unsigned states = 0;  // disk states checked over all of them
  unsigned keyWaits = 0;  // key waits checked: screen-log writes with other calls between them
  unsigned violations = 0;
  std::vector<std::string> findings;
};

PowerLossFigures powerLossSweep(const CrashJourney& journey);

}  // namespace sweep
