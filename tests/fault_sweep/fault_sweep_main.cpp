// fault_sweep: the whole sweep, every journey against every fault at every DOS operation it can meet,
// with the figures and every finding printed. Exit status 0 when every run passed its checks.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "fault_sweep/sweep.h"

namespace {

// The fault names listed here are compared with faultName below, so the two have to stay in step.
constexpr const char* usage =
    "usage: fault_sweep [--journey install|build|convert] [--fault NAME] [--every N] [--quiet]\n"
    "Runs each journey once without faults, then once per DOS operation for each fault (not-ready,\n"
    "write-protect, general-failure, disk-full, host-io, access-denied, kill) and checks every run.\n"
    "--every N takes only every N-th operation; --quiet prints only the figures.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string onlyJourney, onlyFault;
  unsigned every = 1;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A value option that comes last has nothing to take and falls through to the usage text with
    // status 2.
    if ((arg == "--journey" || arg == "--fault" || arg == "--every") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--journey") onlyJourney = value;
      if (arg == "--fault") onlyFault = value;
      if (arg == "--every") every = static_cast<unsigned>(std::stoul(value));
    } else if (arg == "--quiet") {
      quiet = true;
    } else {
      std::fputs(usage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  // The process id in the name keeps sweeps that run at the same time out of each other's files.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("kfsweep-" + std::to_string(getpid()));
  unsigned runs = 0, faults = 0, kills = 0, failed = 0;
  for (sweep::Journey journey : sweep::allJourneys) {
    if (!onlyJourney.empty() && onlyJourney != sweep::journeyName(journey)) continue;
    // The fault-free run is made once for each journey. Its list of operations is what the runs
    // for every fault are planned from, so it has to come before the loop over the faults, even
    // when only one is asked for.
    const sweep::Baseline baseline = sweep::runBaseline(journey, scratch);
    std::printf("%s: fault-free run %s, %zu DOS operations, %u keys\n", sweep::journeyName(journey),
                baseline.outcome.describe().c_str(), baseline.operations.size(), baseline.outcome.answers);
    for (sweep::Fault fault : sweep::allFaults) {
      if (!onlyFault.empty() && onlyFault != sweep::faultName(fault)) continue;
      // The step thins the plan and not the baseline: planRuns still sees every operation and
      // picks from them.
      const sweep::Figures figures =
          sweep::sweepRuns(baseline, sweep::planRuns(baseline, fault, every), scratch);
      std::printf("  %-16s %5u runs, %4u failed\n", sweep::faultName(fault), figures.runs,
                  figures.failedRuns);
      // Quiet drops only the text of the findings; the failed runs are still counted and still
      // decide the exit status.
      if (!quiet)
        for (const std::string& finding : figures.findings) std::printf("    %s\n", finding.c_str());
      // The figures of each fault appear as soon as they are known, also when the output goes to a
      // pipe.
      std::fflush(stdout);
      runs += figures.runs;
      faults += figures.faultsInjected;
      kills += figures.kills;
      failed += figures.failedRuns;
    }
  }
  std::printf("total: %u runs, %u faults injected, %u kills, %u runs failed their checks\n", runs, faults,
              kills, failed);
  // Status 1 stands for failed runs alone, as a wrong command line has already returned 2.
  return failed == 0 ? 0 : 1;
}
