/*
 * Plans, runs and judges the faulted repeats of a journey. The baseline's trace is parsed into
 * numbered operations, each operation a fault can meet becomes one planned run, and the runs are
 * carried out in turn and totalled. After each run, the paths of the fixture, the run and the
 * baseline are merged, and every file is compared with its old and its fault-free content. An
 * operation's position in the baseline is also the count at which the fault or kill strikes in the
 * rerun, so the journey must repeat the same calls up to that point. The rules for leftover work
 * files read trace text and depend on its wording.
 */
#include "fault_sweep/sweep.h"

#include <signal.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace sweep {

namespace {

constexpr const char* workFileNames[] = {"KF0001XX.TMP", "KF0002XX.TMP"};

// The trace's call names and the fault kinds they are counted under.
struct CallKind {
  const char* call;
  const char* kind;
};
constexpr CallKind callKinds[] = {
    {"open", "open"},           {"create", "create"},        {"close", "close"},
    {"read", "read"},           {"write", "write"},          {"seek", "seek"},
    {"commit", "commit"},       {"get-time", "time"},        {"set-time", "time"},
    {"find-first", "find"},     {"find-next", "find"},       {"get-attributes", "attr"},
    {"set-attributes", "attr"}, {"make-directory", "mkdir"}, {"remove-directory", "rmdir"},
    {"delete", "delete"},       {"rename", "rename"},        {"chdir", "chdir"},
    {"free-space", "free"},
};

// The calls that change a disk, the only ones a write-protected disk refuses.
constexpr const char* changingCalls[] = {"create",   "write",          "close",          "commit",
                                         "set-time", "set-attributes", "make-directory", "remove-directory",
                                         "delete",   "rename"};

std::string callOf(const std::string& text) {
  return text.substr(0, text.find(' '));
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The fault a kind injects at one operation, or none when that operation cannot meet it.
std::optional<platform::InjectedFault> faultFor(Fault fault, const Operation& op) {
  const std::string call = callOf(op.text);
  platform::InjectedFault injected;
  // "any" counts all counted DOS operations together, as the trace does, so position 7 in the
  // baseline is the seventh operation of the rerun.
  injected.kind = "any";
  injected.nth = op.position;
  switch (fault) {
    case Fault::notReady:
      injected.code = 2;
      return injected;
    case Fault::writeProtect:
      if (std::find(std::begin(changingCalls), std::end(changingCalls), call) == std::end(changingCalls))
        return std::nullopt;
      injected.code = 0;
      return injected;
    case Fault::generalFailure:
      injected.code = 12;
      return injected;
    case Fault::diskFull:
      if (call != "write") return std::nullopt;
      injected.diskFull = true;
      injected.code = 7;  // a few bytes get through
      return injected;
    case Fault::hostIo:
      // What the platform raises for a host EIO: a read fault or a write fault by direction.
      if (call == "read") {
        injected.code = 11;
      } else if (call == "write" || call == "close" || call == "commit") {
        injected.code = 10;
      } else {
        return std::nullopt;
      }
      return injected;
    case Fault::accessDenied:
      injected.deviceError = false;
      injected.code = 5;
      return injected;
    // planRuns builds these two itself: a flush has its own count and a kill is no injected fault.
    case Fault::flushFailure:
    case Fault::kill:
      return std::nullopt;
  }
  return std::nullopt;
}

bool inDestination(const std::string& path, const std::vector<std::string>& destinations) {
  for (const std::string& directory : destinations)
    if (path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
        path[directory.size()] == '/' && path.find('/', directory.size() + 1) == std::string::npos)
      return true;
  return false;
}

bool isWorkFile(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return std::find(std::begin(workFileNames), std::end(workFileNames), name) != std::end(workFileNames);
}

// Where the program's rules keep a work file: a run cut short by a kill; a delete of the work file
// itself that failed; a delete or rename the disk refused (the work file stays beside the old file).
bool workFileMayStay(const PlannedRun& run) {
  if (run.fault == Fault::kill) return true;
  // Judged from the baseline's text of the targeted call, not from this run's trace. A flush
  // target reads "flush 3", so neither rule below excuses its work files.
  const std::string call = callOf(run.target.text);
  bool onWorkFile = false;
  for (const char* name : workFileNames) onWorkFile = onWorkFile || contains(run.target.text, name);
  if (call == "delete" && onWorkFile) return true;
  return run.fault == Fault::accessDenied && (call == "delete" || call == "rename");
}

// Null means the file is missing, which callers keep apart from an empty file.
const std::string* find(const Snapshot& files, const std::string& path) {
  auto it = files.find(path);
  return it == files.end() ? nullptr : &it->second;
}

// A final file may be missing with its new content under a work name only where the program said so:
// it deleted the file, a delete or rename of that item (the typeface's pair, the host font, the
// drawing) failed before the new copy got to the name, and "&&err_wrerr" was shown after that.
bool keptUnderWorkName(const std::string& path, const std::string& fresh, const RunOutcome& outcome) {
  const std::string directory = path.substr(0, path.rfind('/') + 1);
  // The trace has DOS paths where the snapshot has slashes: C/KF/A.FNT is searched for as \A.FNT,
  // and the leading backslash keeps XA.FNT from matching.
  const std::string name = "\\" + path.substr(path.rfind('/') + 1);
  bool held = false;
  for (const char* work : workFileNames) {
    const std::string* copy = find(outcome.files, directory + work);
    held = held || (copy && *copy == fresh);
  }
  if (!held) return false;
  bool deleted = false, failed = false;
  // Three events must come in this order: a delete of \A.FNT ending in "-> ok" sets deleted, a
  // later failed rename or delete sets failed, and only then does the error screen's line return
  // true. A screen shown before the failure does not count.
  for (const std::string& line : outcome.trace) {
    if (contains(line, " delete ") && contains(line, name + " -> ok")) {
      deleted = true;
      failed = false;
    } else if (deleted && (contains(line, " rename ") || contains(line, " delete "))) {
      // A failed call counts whichever file it names, since the item may be a pair; only a rename
      // onto this very name undoes the delete.
      if (contains(line, " rename ") && contains(line, name + " -> ok")) deleted = false;  // in place after all
      else if (!contains(line, "-> ok")) failed = true;
    } else if (failed && contains(line, writeErrorMark)) {
      return true;
    }
  }
  return false;
}

// The work file is the only copy of a final file that is gone.
bool onlyCopy(const std::string& workPath, const std::string& work, const RunOutcome& outcome,
              const Baseline& baseline) {
  const std::string directory = workPath.substr(0, workPath.rfind('/') + 1);
  // A work name does not tell which file it stands for, so the match is by content: a baseline
  // file of the same directory with the same bytes, now missing.
  for (const auto& [path, fresh] : baseline.outcome.files)
    if (path.compare(0, directory.size(), directory) == 0 && fresh == work && !outcome.files.count(path))
      return true;
  return false;
}

// Null among the three versions means absent. The order of the tests matters: paths outside the
// destinations must not change at all, then work files get their own rule, and the rest must be
// wholly old or wholly new.
void checkFile(const std::string& path, const PlannedRun& run, const RunOutcome& outcome,
               const Baseline& baseline, std::vector<std::string>& problems) {
  const std::string* before = find(pristineFixture(baseline.journey), path);
  const std::string* after = find(outcome.files, path);
  const std::string* fresh = find(baseline.outcome.files, path);
  if (!inDestination(path, destinationDirectories(baseline.journey))) {
    if ((before == nullptr) != (after == nullptr) || (before && *before != *after))
      problems.push_back(path + " changed outside the destination");
    return;
  }
  if (isWorkFile(path)) {
    if (after && !workFileMayStay(run) && !onlyCopy(path, *after, outcome, baseline))
      problems.push_back("work file " + path + " left behind");
    return;
  }
  // A file that is missing and was not there before draws no finding, as the fault may have kept
  // it from being installed.
  if (after) {
    if ((before && *after == *before) || (fresh && *after == *fresh)) return;
    std::ostringstream what;
    what << path << " holds neither its old nor its new content (" << after->size() << " bytes; old "
         << (before ? std::to_string(before->size()) : std::string("none")) << ", new "
         << (fresh ? std::to_string(fresh->size()) : std::string("none")) << ")";
    problems.push_back(what.str());
  } else if (before && !(fresh && keptUnderWorkName(path, *fresh, outcome))) {
    problems.push_back("previously installed " + path + " is gone");
  }
}

}  // namespace

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::notReady:
      return "not-ready";
    case Fault::writeProtect:
      return "write-protect";
    case Fault::generalFailure:
      return "general-failure";
    case Fault::diskFull:
      return "disk-full";
    case Fault::hostIo:
      return "host-io";
    case Fault::accessDenied:
      return "access-denied";
    case Fault::flushFailure:
      return "flush-failure";
    case Fault::kill:
      return "kill";
  }
  return "?";
}

std::vector<Operation> countedOperations(const std::vector<std::string>& trace) {
  std::vector<Operation> operations;
  unsigned last = 0;
  for (const std::string& line : trace) {
    std::istringstream in(line);
    unsigned count = 0;
    // A line that repeats the last count adds nothing; the error-screen mark after call 12 carries
    // 12 again and is dropped here.
    if (!(in >> count) || count <= last) continue;  // calls DOS does not count (select drive, verify)
    last = count;
    std::string text;
    std::getline(in >> std::ws, text);
    // "12 open C:\X -> ok" becomes position 12 with text "open C:\X -> ok"; the kind is filled in
    // below.
    Operation op{count, "", text};
    const std::string call = callOf(text);
    for (const CallKind& k : callKinds)
      if (call == k.call) op.kind = k.kind;
    operations.push_back(op);
  }
  return operations;
}

Baseline runBaseline(Journey journey, const std::filesystem::path& scratch) {
  Baseline baseline;
  baseline.journey = journey;
  baseline.outcome = runJourney({journey, std::nullopt, 0, {}}, scratch);
  baseline.operations = countedOperations(baseline.outcome.trace);
  return baseline;
}

std::string PlannedRun::label() const {
  return std::string(journeyName(plan.journey)) + " " + faultName(fault) + " at operation " +
         std::to_string(target.position) + " (" + target.text + ")";
}

std::vector<PlannedRun> planRuns(const Baseline& baseline, Fault fault, unsigned every) {
  std::vector<PlannedRun> all;
  // Flushes are no DOS calls of their own: each one the fault-free run paid, in turn.
  const auto flushes = baseline.outcome.operations.find("flush");
  const unsigned flushCount = flushes == baseline.outcome.operations.end() ? 0 : flushes->second;
  for (unsigned n = 1; fault == Fault::flushFailure && n <= flushCount; ++n) {
    PlannedRun run;
    run.plan.journey = baseline.journey;
    run.fault = fault;
    run.target = {0, "flush", "flush " + std::to_string(n)};
    // Here nth counts flushes only, not all operations, which is why the target's position is 0.
    run.plan.fault = platform::InjectedFault{"flush", n, true, 10, false};
    all.push_back(run);
  }
  for (const Operation& op : baseline.operations) {
    if (fault == Fault::flushFailure) break;
    PlannedRun run;
    run.plan.journey = baseline.journey;
    run.fault = fault;
    run.target = op;
    if (fault == Fault::kill) {
      run.plan.killAfter = op.position;
    } else if (auto injected = faultFor(fault, op)) {
      run.plan.fault = injected;
    } else {
      continue;
    }
    all.push_back(run);
  }
  if (every <= 1 || all.size() <= 2) return all;
  std::vector<PlannedRun> some;
  // With every = 3 and eight runs, indices 0, 3, 6 and 7 are kept. The step counts planned runs,
  // after operations the fault cannot meet were dropped.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i % every == 0 || i + 1 == all.size()) some.push_back(all[i]);
  return some;
}

std::vector<std::string> checkRun(const PlannedRun& run, const RunOutcome& outcome,
                                  const Baseline& baseline) {
  std::vector<std::string> problems;
  const bool quit = outcome.exited && outcome.status == 255;
  // A run planned for a kill may also end with 255, in case it finishes before its count reaches
  // the kill. A runaway child (70) or one stopped by the alarm is a problem under each kind of
  // fault.
  if (run.fault == Fault::kill ? !(quit || outcome.signal == SIGKILL) : !quit)
    problems.push_back("ended with " + outcome.describe());
  // The sample script writes "~~" only in messages whose every caller sets the argument.
  if (outcome.bareArgumentMarks != 0)
    problems.push_back(std::to_string(outcome.bareArgumentMarks) +
                       " screens showed \"~~\" for a missing argument");
  // The union is needed because a lost file is only in the fixture or baseline, and a stray one
  // only in the outcome.
  std::set<std::string> paths;
  for (const Snapshot* files : {&pristineFixture(baseline.journey), &outcome.files, &baseline.outcome.files})
    for (const auto& [path, bytes] : *files) paths.insert(path);
  for (const std::string& path : paths) checkFile(path, run, outcome, baseline, problems);
  return problems;
}

Figures sweepRuns(const Baseline& baseline, const std::vector<PlannedRun>& runs,
                  const std::filesystem::path& scratch,
                  const std::function<void(const PlannedRun&, const std::vector<std::string>&)>& progress) {
  Figures figures;
  for (const PlannedRun& run : runs) {
    // Runs go one after another because they share the scratch directory, which runJourney empties
    // and removes.
    const RunOutcome outcome = runJourney(run.plan, scratch);
    const std::vector<std::string> problems = checkRun(run, outcome, baseline);
    ++figures.runs;
    if (run.fault == Fault::kill)
      ++figures.kills;
    else
      ++figures.faultsInjected;
    if (!problems.empty()) {
      ++figures.failedRuns;
      for (const std::string& problem : problems) figures.findings.push_back(run.label() + ": " + problem);
    }
    if (progress) progress(run, problems);
  }
  return figures;
}

}  // namespace sweep
