// The sweep: a journey's fault-free run lists its DOS operations; then the journey is run again once
// per operation and fault (or killed after that operation), and every run is checked: how it ended,
// and that each file is as it was or as the fault-free run left it, with no work file left behind
// where the program's rules do not keep one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fault_sweep/runner.h"

namespace sweep {

// flushFailure: the N-th flush of a file's data that a DOS call pays fails with a write fault.
enum class Fault { notReady, writeProtect, generalFailure, diskFull, hostIo, accessDenied, flushFailure, kill };

inline constexpr Fault allFaults[] = {Fault::notReady,     Fault::writeProtect, Fault::generalFailure,
                                      Fault::diskFull,     Fault::hostIo,       Fault::accessDenied,
                                      Fault::flushFailure, Fault::kill};

const char* faultName(Fault fault);

// One counted DOS operation of the fault-free run: its position (1 = first), kind and trace text.
struct Operation {
  unsigned position = 0;
  std::string kind;
  std::string text;
};
std::vector<Operation> countedOperations(const std::vector<std::string>& trace);

// The fault-free run of a journey, checked for the files it must leave.
struct Baseline {
  Journey journey = Journey::install;
  RunOutcome outcome;
  std::vector<Operation> operations;
};
Baseline runBaseline(Journey journey, const std::filesystem::path& scratch);

struct PlannedRun {
  RunPlan plan;
  Fault fault = Fault::kill;
  Operation target;  // the operation that fails, or after which the run is killed
  std::string label() const;
};

// The runs of a fault kind over a journey's operations: every operation the fault can meet, or, with
// `every` > 1, only each `every`-th of them (the first and the last always).
std::vector<PlannedRun> planRuns(const Baseline& baseline, Fault fault, unsigned every = 1);

// What is wrong after a run; empty when every check holds.
std::vector<std::string> checkRun(const PlannedRun& run, const RunOutcome& outcome, const Baseline& baseline);

struct Figures {
  unsigned runs = 0;
  unsigned faultsInjected = 0;
  unsigned kills = 0;
  unsigned failedRuns = 0;
  std::vector<std::string> findings;  // "label: what", at most a few per kind of finding
};

// Runs every planned run, checking each; `progress` is told after each run.
Figures sweepRuns(
    const Baseline& baseline, const std::vector<PlannedRun>& runs, const std::filesystem::path& scratch,
    const std::function<void(const PlannedRun&, const std::vector<std::string>&)>& progress = {});

}  // namespace sweep
