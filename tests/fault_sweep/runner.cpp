/*
 * Runs a journey in a forked child and rebuilds, in the parent, what happened. The parent copies a
 * cached fixture into the scratch directory, forks, waits, then reads the exit state, the child's
 * trace and counts files, and the fixture tree. In the child, an empty keyboard asks the user
 * policy for keys, and the DOS trace hook logs calls and delivers the planned kill. The counts are
 * written only after the installer returns, so a run cut short has no totals. Fixtures and their
 * snapshots are made once per journey behind a mutex and reused by later runs.
 */
#include "fault_sweep/runner.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "app/installer.h"
#include "platform/machine.h"
#include "support/machine/test_machine.h"

namespace sweep {

namespace fs = std::filesystem;

namespace {

// A child that neither ends nor waits for a key this long is hanging.
constexpr unsigned childSeconds = 60;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path pristineRoot(Journey journey) {
  static std::map<Journey, fs::path> roots;
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  auto found = roots.find(journey);
  if (found != roots.end()) return found->second;
  std::string pattern = (fs::temp_directory_path() / "kfsweep-fixture-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  makeFixture(journey, pattern);
  // Recorded only once the fixture is complete: if makeFixture throws, the next call starts over
  // in a new directory.
  roots[journey] = pattern;
  // Removed when the process ends; children leave through _exit and never get here.
  static struct Cleanup {
    // Static objects are destroyed in reverse order of construction, and the map was constructed
    // first, so it is still alive here.
    ~Cleanup() {
      std::error_code ignored;
      for (const auto& [j, root] : roots) fs::remove_all(root, ignored);
    }
  } cleanup;
  return pattern;
}

// The diskettes the user policy puts in, written down as key script steps.
class RecordingChanger final : public platform::DiskChanger {
 public:
  RecordingChanger(platform::DiskChanger& real, std::FILE* script) : real_(real), script_(script) {}
  int diskCount(char drive) const override { return real_.diskCount(drive); }
  int insertedDisk(char drive) const override { return real_.insertedDisk(drive); }
  void insertDisk(char drive, int disk) override {
    if (script_) std::fprintf(script_, "<Insert %c %d>\n", drive, disk);
    real_.insertDisk(drive, disk);
  }
  void ejectDisk(char drive) override {
    if (script_) std::fprintf(script_, "<Eject %c>\n", drive);
    real_.ejectDisk(drive);
  }
  void nextDisk(char drive) override {
    if (script_) std::fprintf(script_, "<Swap %c>\n", drive);
    real_.nextDisk(drive);
  }
  // An inserted disk goes out through ejectDisk above, which writes the step. With an empty drive
  // the real changer picks the disk, so its number can be written only after the call.
  void toggleEject(char drive) override {
    if (real_.insertedDisk(drive) != 0) return ejectDisk(drive);
    real_.toggleEject(drive);
    if (script_) std::fprintf(script_, "<Insert %c %d>\n", drive, real_.insertedDisk(drive));
  }
  std::string statusText() const override { return real_.statusText(); }

 private:
  platform::DiskChanger& real_;
  std::FILE* script_;
};

// The child's side: runs the installer and reports through files in `out`; never returns.
[[noreturn]] void runChild(const RunPlan& plan, const fs::path& fixture, const fs::path& out) {
  // Started once for the whole run: SIGALRM's default action ends the child, so the parent's
  // waitpid returns with a signal.
  alarm(childSeconds);
  std::FILE* trace = std::fopen((out / "trace").c_str(), "w");
  int status = 0;
  {
    platform::DosConfig config = fixtureDrives(plan.journey, fixture);
    if (plan.fault) config.faults.push_back(*plan.fault);
    platform::TestMachine pc(config);
    pc.install();
    std::FILE* keyScript = plan.keyScript.empty() ? nullptr : std::fopen(plan.keyScript.c_str(), "w");
    RecordingChanger disks(pc.dos(), keyScript);
    UserPolicy user(plan.journey, disks);
    // KF_SWEEP_SCREENS=FILE: every screen a key is asked on, with the keys given, for following a run.
    std::FILE* screens =
        std::getenv("KF_SWEEP_SCREENS") ? std::fopen(std::getenv("KF_SWEEP_SCREENS"), "a") : nullptr;
    // One key per wait, as a user types: commands that read a key throw type-ahead away.
    std::deque<platform::KeyCode> pending;
    unsigned bareMarks = 0;
    // Called when the installer wants a key and the buffer is empty. An answer of three keys is
    // handed out over three calls, and the screen is read again only when all three are gone.
    pc.keyboard().onEmpty = [&] {
      if (pending.empty()) {
        const std::string screen = screenText();
        if (screen.find("~~") != std::string::npos) ++bareMarks;
        // In the trace, so the checks know what the user was told after which call.
        if (trace && screen.find(writeErrorText) != std::string::npos)
          std::fprintf(trace, "%u %s\n", pc.dos().operationCount("any"), writeErrorMark);
        const std::vector<platform::KeyCode> keys = user.answer(screen);
        if (screens) {
          std::fprintf(screens, "%s--- keys:", screen.c_str());
          for (platform::KeyCode key : keys) std::fprintf(screens, " %04X", key);
          std::fprintf(screens, "\n");
          std::fflush(screens);
        }
        pending.assign(keys.begin(), keys.end());
      }
      if (!pending.empty()) {
        if (keyScript) std::fprintf(keyScript, "%s\n", keyScriptToken(pending.front()).c_str());
        pc.keyboard().push(pending.front());
        pending.pop_front();
      }
      // The policy gave no keys, so waiting would never end. _exit does not flush stdio, hence the
      // flush of the trace first.
      if (pc.keyboard().buffer().empty()) {
        if (trace) std::fflush(trace);
        _exit(runawayStatus);
      }
    };
    platform::VirtualDos& dos = pc.dos();
    dos.setTraceHook([&](const std::string& line) {
      if (trace) std::fprintf(trace, "%u %s\n", dos.operationCount("any"), line.c_str());
      // The line is already written, so the trace ends with the operation the kill follows. With
      // killAfter 5 the child dies at the first traced call whose count is 5 or more.
      if (plan.killAfter != 0 && dos.operationCount("any") >= plan.killAfter) {
        if (trace) std::fflush(trace);
        raise(SIGKILL);
      }
    });
    status = app::runInstaller().status;
    std::ofstream counts(out / "counts");
    for (std::string_view kind : platform::faultKinds)
      counts << kind << ' ' << dos.operationCount(kind) << '\n';
    counts << "answers " << user.answers() << "\nunknown " << user.unknownScreens() << "\nbare-marks "
           << bareMarks << '\n';
    if (keyScript) std::fclose(keyScript);
  }
  if (trace) std::fclose(trace);
  // _exit flushes nothing, so the block above had to end first, closing the counts file, and the
  // trace needed its own fclose.
  _exit(status);
}

// Without a counts file the outcome keeps its zeros. A name not matched below is taken for a DOS
// operation kind, so a new total of another sort needs its own branch.
void readCounts(const fs::path& file, RunOutcome& outcome) {
  std::ifstream in(file);
  std::string name;
  unsigned value = 0;
  while (in >> name >> value) {
    if (name == "answers")
      outcome.answers = value;
    else if (name == "unknown")
      outcome.unknownScreens = value;
    else if (name == "bare-marks")
      outcome.bareArgumentMarks = value;
    else
      outcome.operations[name] = value;
  }
}

}  // namespace

std::string keyScriptToken(platform::KeyCode key) {
  namespace k = platform::keys;
  switch (key) {
    case k::enter:
      return "<Enter>";
    case k::esc:
      return "<Esc>";
    case k::space:
      return "<Space>";
    case k::backspace:
      return "<Backspace>";
    case k::f1:
      return "<F1>";
    case k::f5:
      return "<F5>";
    case '<':
      return "<lt>";
    default:
      break;
  }
  // '#' and '[' mean something in a key script; the journeys never type them.
  if (key > 0x20 && key < 0x7F && key != '#' && key != '[') return std::string(1, static_cast<char>(key));
  throw std::runtime_error("no key script token for key " + std::to_string(key));
}

Snapshot snapshotTree(const fs::path& root) {
  Snapshot files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (!it->is_regular_file()) continue;
    // Forward slashes on every host, as the path checks in the sweep split on '/'.
    files[fs::relative(it->path(), root).generic_string()] = readFile(it->path());
  }
  return files;
}

const Snapshot& pristineFixture(Journey journey) {
  static std::map<Journey, Snapshot> snapshots;
  static std::mutex guard;
  const fs::path root = pristineRoot(journey);
  std::lock_guard<std::mutex> lock(guard);
  auto found = snapshots.find(journey);
  // Map entries never move and none is erased, so the reference returned stays valid while other
  // journeys are added.
  if (found == snapshots.end()) found = snapshots.emplace(journey, snapshotTree(root)).first;
  return found->second;
}

std::string RunOutcome::describe() const {
  if (exited) return "exit " + std::to_string(status);
  if (signal != 0)
    return std::string("killed by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "did not end";
}

RunOutcome runJourney(const RunPlan& plan, const fs::path& scratch) {
  const fs::path fixture = scratch / "machine", out = scratch / "out";
  fs::remove_all(scratch);
  fs::create_directories(out);
  // The child writes to this copy, so the cached fixture stays as it was made.
  fs::copy(pristineRoot(plan.journey), fixture, fs::copy_options::recursive);

  // Text still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) runChild(plan, fixture, out);

  int wait = 0;
  RunOutcome outcome;
  if (waitpid(child, &wait, 0) == child) {
    outcome.exited = WIFEXITED(wait);
    // Only the low eight bits of the status arrive: -1 is seen as 255.
    if (outcome.exited) outcome.status = WEXITSTATUS(wait);
    if (WIFSIGNALED(wait)) outcome.signal = WTERMSIG(wait);
  }
  readCounts(out / "counts", outcome);
  std::istringstream trace(readFile(out / "trace"));
  for (std::string line; std::getline(trace, line);) outcome.trace.push_back(line);
  outcome.files = snapshotTree(fixture);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return outcome;
}

}  // namespace sweep
