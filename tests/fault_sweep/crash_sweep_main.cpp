// crash_sweep: the kill and power-loss sweeps of the real program over every journey, with the
// figures and every finding printed. Exit status 0 when no run and no state broke the rules.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "fault_sweep/crash.h"

namespace {

// The text is one literal: the compiler joins the adjacent pieces, so each piece has to end in its
// own newline.
constexpr const char* usage =
    "usage: crash_sweep [--program KFINSTAL] [--journey install|build|convert] [--every N] [--jobs N]\n"
    "                   [--no-kill] [--no-power-loss] [--keep]\n"
    "Records each journey's run of the real program under strace, kills it before each of its system\n"
    "calls in turn (--every N: each N-th only), and works out every state a power cut could leave at\n"
    "each point of the recorded run. Every final name must hold its whole old or whole new content.\n"
    "--keep leaves the machines, key scripts and logs in the scratch directory.\n";

}  // namespace

int main(int argc, char** argv) {
  sweep::CrashTools tools;
  tools.program = KF_PROGRAM;
  std::string onlyJourney;
  unsigned every = 1;
  // hardware_concurrency may return 0 when the count is unknown, so at least one job is kept.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  bool kill = true, powerLoss = true, keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that takes a value counts only when another argument follows it. A trailing
    // "--every" fails this test, matches none of the switches below and ends in the usage text
    // with status 2.
    if ((arg == "--program" || arg == "--journey" || arg == "--every" || arg == "--jobs") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--program") tools.program = value;
      if (arg == "--journey") onlyJourney = value;
      if (arg == "--every") every = static_cast<unsigned>(std::stoul(value));
      if (arg == "--jobs") jobs = static_cast<unsigned>(std::stoul(value));
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--no-kill") {
      kill = false;
    } else if (arg == "--no-power-loss") {
      powerLoss = false;
    } else {
      // Asked-for help goes to stdout with status 0; a mistake goes to stderr with 2, which leaves
      // 1 to mean that a sweep found something.
      std::fputs(usage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  // Both sweeps work from a recording made under strace, so its absence ends the run before any
  // machine is built.
  tools.strace = sweep::findStrace();
  if (tools.strace.empty()) {
    std::fputs("crash_sweep: strace is not installed\n", stderr);
    return 2;
  }
  // An absolute path still names the same program if it is started from another working directory.
  tools.program = std::filesystem::absolute(tools.program);
  // The process id keeps the machines of two sweeps running at once apart.
  tools.work = std::filesystem::temp_directory_path() / ("kfcrash-" + std::to_string(getpid()));
  // Recording problems are counted apart from violations and joined to them only in the last line
  // and the exit status.
  unsigned runs = 0, points = 0, states = 0, violations = 0, problems = 0;
  for (sweep::Journey journey : sweep::allJourneys) {
    if (!onlyJourney.empty() && onlyJourney != sweep::journeyName(journey)) continue;
    const sweep::CrashJourney recorded = sweep::prepareCrashJourney(journey, tools);
    std::printf("%s: %zu system calls recorded, %zu final names\n", sweep::journeyName(journey),
                recorded.calls.size(), recorded.finalNames.size());
    for (const std::string& problem : recorded.problems) std::printf("  PROBLEM %s\n", problem.c_str());
    problems += static_cast<unsigned>(recorded.problems.size());
    // A journey whose recording had problems is not swept, because its call list is no sound base
    // for either sweep. Its problems still count, and the next journey goes on.
    if (!recorded.problems.empty()) continue;
    if (kill) {
      const sweep::KillFigures figures = sweep::killSweep(recorded, tools, every, jobs);
      std::printf("  kill:       %5u runs, %5u killed, %u ended before the call came, %u violations\n",
                  figures.points, figures.killed, figures.notReached, figures.violations);
      for (const std::string& finding : figures.findings) std::printf("    %s\n", finding.c_str());
      runs += figures.points;
      violations += figures.violations;
    }
    if (powerLoss) {
      const sweep::PowerLossFigures figures = sweep::powerLossSweep(recorded);
      std::printf("  power loss: %5u points, %6u states, %u key waits checked, %u violations\n", figures.points,
                  figures.states, figures.keyWaits, figures.violations);
      for (const std::string& finding : figures.findings) std::printf("    %s\n", finding.c_str());
      points += figures.points;
      states += figures.states;
      violations += figures.violations;
    }
    // Output to a pipe or file is buffered, so without the flush the figures of a finished journey
    // could stay hidden while the next one runs.
    std::fflush(stdout);
  }
  // The overload with an error code does not throw on a failed removal, so leftover files cannot
  // change the verdict.
  std::error_code ignored;
  if (keep)
    std::printf("kept %s\n", tools.work.c_str());
  else
    std::filesystem::remove_all(tools.work, ignored);
  // With 3 violations and 2 recording problems this prints 5 violations, and the status is 1.
  std::printf("total: %u kill runs, %u power-loss points, %u power-loss states, %u violations\n", runs, points,
              states, violations + problems);
  return violations + problems == 0 ? 0 : 1;
}
