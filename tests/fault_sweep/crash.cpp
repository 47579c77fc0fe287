/*
 * Checks what a sudden stop of the program would leave in its files, working from one run recorded
 * under strace. prepareCrashJourney makes that record and has to come first, as both sweeps take
 * its result. killSweep starts the program again for each chosen call with SIGKILL tied to that
 * call, and compares the files left with the snapshots. powerLossSweep starts nothing: it feeds
 * the recorded calls one by one to a PowerModel, which tracks what has been flushed, and checks
 * the names and data a power cut could leave. Problems found are collected as text for the caller.
 */
#include "fault_sweep/crash.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sweep {

namespace fs = std::filesystem;

namespace {

constexpr const char* workFileNames[] = {"KF0001XX.TMP", "KF0002XX.TMP"};
// A run of a small journey takes well under a second; one that takes this long hangs.
constexpr unsigned runSeconds = 60;

// A file that cannot be opened reads as an empty string. A missing strace log thus gives no calls,
// which the minimum count in prepareCrashJourney reports.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool isWorkFile(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken as the
  // name.
  const std::string name = path.substr(path.rfind('/') + 1);
  return std::find(std::begin(workFileNames), std::end(workFileNames), name) != std::end(workFileNames);
}

// True for a file one level below the directory. With directory "C/KF", "C/KF/A.DAT" passes,
// "C/KF/SUB/A.DAT" fails on its second slash, and "C/KFX/A.DAT" fails because the character after
// the prefix is not a slash.
bool directlyIn(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/' && path.find('/', directory.size() + 1) == std::string::npos;
}

// The program's command line over a machine at `root`: the journey's drives, its key script and a
// screen log, which it writes to at every key wait.
std::vector<std::string> programArguments(Journey journey, const fs::path& root, const fs::path& keys,
                                          const fs::path& screens) {
  const platform::DosConfig config = fixtureDrives(journey, root);
  std::vector<std::string> args;
  // A drive with several host directories gives one option for each, in their order: C with
  // directories a and b becomes "--drive=C:=a" and "--drive=C:=b".
  for (const platform::DriveMapping& drive : config.drives)
    for (const std::string& directory : drive.hostDirectories)
      args.push_back(std::string("--drive=") + drive.letter + ":=" + directory);
  args.push_back("--cwd=" + config.currentDirectory);
  args.push_back("--keys=" + keys.string());
  args.push_back("--screen-log=" + screens.string());
  return args;
}

// Runs a command in `directory` with its output in `output`; the wait status.
int runCommand(const std::vector<std::string>& command, const fs::path& directory, const fs::path& output) {
  std::vector<char*> argv;
  // The pointers borrow from command's strings, so command must stay unchanged until execve. The
  // cast only meets execve's signature, which does not write to the arguments.
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Made before the fork, as other threads may be running: a sanitized build's leak check stops the
  // process with ptrace, which strace already holds, so it is off.
  std::vector<std::string> environment;
  // The inherited ASAN_OPTIONS is left out of the copy because it is added again below; two
  // entries of one name would leave it open which of them counts.
  for (char** entry = environ; *entry; ++entry)
    if (std::string_view(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
  const char* asan = std::getenv("ASAN_OPTIONS");
  // detect_leaks=0 goes last so that it overrides an earlier setting of the same option:
  // "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0".
  environment.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                        "detect_leaks=0");
  std::vector<char*> envp;
  // Pointers are taken only once environment is complete, since a later push_back could move its
  // strings and leave them dangling.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A pending alarm is kept across execve, so the time limit set here goes on counting for the
    // command itself.
    alarm(runSeconds);
    // Opened before the chdir, so a relative output path is still resolved from the caller's
    // directory. O_CLOEXEC closes these two descriptors at execve, while the copies made by dup2
    // on 0, 1 and 2 stay open.
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || none < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(none, 0);
    dup2(out, 1);
    dup2(out, 2);
    // There is no PATH search, and the chdir has already happened, so a relative argv[0] would be
    // looked up from the new directory.
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve failed. _exit leaves without flushing the stdio buffers or running
    // the exit handlers the child inherited from the parent.
    _exit(127);
  }
  int status = 0;
  // A signal that interrupts the wait does not mean the child has ended, so the wait is repeated.
  // The raw status is returned for the callers to take apart with WIFEXITED and WIFSIGNALED.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// ---- strace's log ----

// The arguments of "name(a, b, {c, d}, "e,f")": split at the commas outside quotes and brackets.
std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      // A backslash and the character after it are copied as a pair, so that an escaped quote does
      // not end the string and expose the commas behind it.
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '{' || c == '[' || c == '(') ++depth;
    if (c == '}' || c == ']' || c == ')') --depth;
    // Only a comma at depth 0 separates: 3, {a, b}, "x,y" gives three arguments. The spaces after
    // the comma are skipped, so no argument starts with one.
    if (c == ',' && depth == 0) {
      out.push_back(current);
      current.clear();
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  // A call without arguments gives an empty list, not a list with one empty string.
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

// Each line is cut at its first "(" and its last " = ", and lines that do not have this shape are
// skipped without being counted. The order of the log is kept, as PowerModel and the positions
// used by both sweeps depend on it.
std::vector<SystemCall> parseStraceLog(const std::string& text) {
  std::vector<SystemCall> calls;
  std::map<std::string, unsigned> ordinals;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '+' || line[0] == '-') continue;  // exit and signal notes
    // name(arguments) = result, the result padded to a column.
    const std::size_t open = line.find('(');
    // The last " = " is taken because the arguments may contain the same text, for example in a
    // path.
    const std::size_t equals = line.rfind(" = ");
    if (open == std::string::npos || open == 0 || equals == std::string::npos || equals < open) continue;
    // The search starts on the space before the equals sign and walks back over the padding. In
    // "close(3)      = 0" it stops at the ")", and a line where it stops at anything else is not a
    // finished call.
    const std::size_t close = line.find_last_not_of(' ', equals);
    if (close == std::string::npos || line[close] != ')' || close <= open) continue;
    SystemCall call;
    call.name = line.substr(0, open);
    call.arguments = splitArguments(std::string_view(line).substr(open + 1, close - open - 1));
    const std::string result = line.substr(equals + 3);
    // Base 0 reads decimal numbers as well as the 0x addresses of calls such as mmap, and strtoll
    // stops at the first character that does not fit: "-1 ENOENT (No such file or directory)"
    // gives -1. A "?" stands for a call that never returned, such as exit_group, and counts as 0.
    call.result = result[0] == '?' ? 0 : std::strtoll(result.c_str(), nullptr, 0);
    // Counted from 1 for each name on its own, which is how strace's when= counts, so killSweep
    // can pass the number on unchanged.
    call.ordinal = ++ordinals[call.name];
    calls.push_back(std::move(call));
  }
  return calls;
}

namespace {

// Text that does not begin with a quote is returned as it is. Otherwise the outer quotes go and an
// escaping backslash is dropped: "a\"b" becomes a"b.
std::string unquote(const std::string& text) {
  if (text.size() < 2 || text.front() != '"') return text;
  std::string out;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

bool hasFlag(const std::string& flags, const char* flag) {
  const std::string f(flag);
  // A match counts only when it fills a whole place between bars. O_DIRECT is not found in
  // "O_RDONLY|O_DIRECTORY", because the match there is followed by "O"; the search then goes on
  // behind it.
  for (std::size_t at = flags.find(f); at != std::string::npos; at = flags.find(f, at + 1)) {
    const bool startOk = at == 0 || flags[at - 1] == '|';
    const bool endOk = at + f.size() == flags.size() || flags[at + f.size()] == '|';
    if (startOk && endOk) return true;
  }
  return false;
}

// ---- what a power cut can leave ----

// The machine's files as the recorded calls change them: names lead to nodes (the host's inodes),
// whose data is flushed or not; directory changes are kept in order with the directories they touch.
class PowerModel {
 public:
  // The data is on the disk when both numbers are equal. Two writes and an fsync give 2 and 2, and
  // one more write gives 3 and 2, so the last change would be lost in a power cut.
  struct Node {
    unsigned version = 0;  // changes of its data so far
    unsigned synced = 0;   // the version on stable storage
  };
  struct Change {
    enum class Kind { create, remove, rename, makeDirectory, removeDirectory } kind;
    std::string from, to;  // to: the new name of a rename
    int node = -1;         // create: the node the name is given
    std::set<std::string> directories;
    std::set<std::string> syncedDirectories;
    // syncedDirectories only ever receives members of directories, so equal sizes mean equal sets.
    // A rename between two directories needs both synced; within one directory the set holds a
    // single entry and one sync is enough.
    bool durable() const { return syncedDirectories.size() == directories.size(); }
  };
  struct Namespace {
    std::map<std::string, int> files;
    std::set<std::string> directories;
  };

  // Takes the tree as it stands on disk at construction, so two models agree on their node numbers
  // only when built over the same unchanged tree. Each regular file gets a node of its own at
  // version 0.
  PowerModel(const fs::path& root, const fs::path& cwd) : root_(root.string()), cwd_(cwd) {
    initial_.directories.insert(root_);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      if (it->is_directory()) {
        initial_.directories.insert(path);
      } else if (it->is_regular_file()) {
        initial_.files[path] = newNode();
      }
    }
    current_ = initial_;
  }

  // Applies one recorded call; false with a reason for a call on the machine it cannot follow.
  bool apply(const SystemCall& call, std::string& unknown);

  const std::vector<Node>& nodes() const { return nodes_; }
  const Namespace& initial() const { return initial_; }
  const Namespace& current() const { return current_; }
  const std::vector<Change>& changes() const { return changes_; }
  bool isScreenLog(int fd, const std::string& screens) const {
    auto it = fds_.find(fd);
    return it != fds_.end() && it->second.path == screens;
  }

  // The names a power cut leaves when the durable changes and the first `kept` of the others are kept.
  Namespace afterPowerCut(std::size_t kept) const {
    // Rebuilds the names from the initial ones, replaying changes in recorded order. With changes
    // U1, D, U2, of which only D is durable, kept 0 gives D, kept 1 gives U1 and D, and kept 2
    // gives all three.
    Namespace state = initial_;
    std::size_t undurable = 0;
    for (const Change& change : changes_) {
      // The count goes up only for changes that are not durable, as the && stops before it
      // otherwise. Durable changes are replayed whatever kept is, even behind one that was
      // dropped.
      if (!change.durable() && undurable++ >= kept) continue;
      replay(change, state);
    }
    return state;
  }
  std::size_t undurableChanges() const {
    return static_cast<std::size_t>(
        std::count_if(changes_.begin(), changes_.end(), [](const Change& c) { return !c.durable(); }));
  }

 private:
  // Differs from -1 so that an fsync of a file outside the machine is not taken for the sync of a
  // directory.
  static constexpr int offMachine = -2;
  struct Open {
    std::string path;
    int node = -1;  // -1: a directory; offMachine: a file elsewhere
  };

  // Nodes are never removed, so an index stays valid for the life of the model even when its file
  // has lost its name. Keep indexes rather than references, since the vector may move as it grows.
  int newNode() {
    nodes_.push_back({});
    return static_cast<int>(nodes_.size() - 1);
  }
  bool onMachine(const std::string& path) const {
    // The slash test keeps a sibling such as "/w/machine2" from counting as part of "/w/machine".
    return path == root_ || (path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0 &&
                             path[root_.size()] == '/');
  }
  // Gives the absolute path that serves as key in the name maps. An absolute path ignores dirfd; a
  // relative one starts at the directory open on that descriptor, or at cwd_ for AT_FDCWD or a
  // descriptor not in fds_. The path is normalised as text only, because the file may no longer
  // exist on the disk when the calls are followed.
  std::string resolve(const std::string& dirfd, const std::string& quoted) const {
    const std::string path = unquote(quoted);
    if (!path.empty() && path[0] == '/') return fs::path(path).lexically_normal().string();
    fs::path base = cwd_;
    if (dirfd != "AT_FDCWD") {
      auto it = fds_.find(std::atoi(dirfd.c_str()));
      if (it != fds_.end()) base = it->second.path;
    }
    return (base / path).lexically_normal().string();
  }
  static std::string parent(const std::string& path) { return fs::path(path).parent_path().string(); }

  // Has to cope with gaps, because afterPowerCut may have left out an earlier change this one
  // builds on. A create or mkdir without its parent directory, or a rename without its source,
  // then changes nothing.
  static void replay(const Change& change, Namespace& state) {
    using Kind = Change::Kind;
    switch (change.kind) {
      case Kind::create:
        if (state.directories.count(parent(change.from))) state.files[change.from] = change.node;
        break;
      case Kind::remove:
        state.files.erase(change.from);
        break;
      case Kind::rename: {
        auto file = state.files.find(change.from);
        if (file != state.files.end()) {
          // Without the target's directory the file keeps its old name.
          if (!state.directories.count(parent(change.to))) break;
          // The node number is copied before the erase invalidates the iterator. Renaming a file
          // of node 7 over one of node 2 leaves the target name at 7, while node 2 lives on
          // without a name.
          const int node = file->second;
          state.files.erase(file);
          state.files[change.to] = node;
        } else if (state.directories.count(change.from)) {
          moveDirectory(state, change.from, change.to);
        }
        break;
      }
      case Kind::makeDirectory:
        if (state.directories.count(parent(change.from))) state.directories.insert(change.from);
        break;
      case Kind::removeDirectory:
        state.directories.erase(change.from);
        break;
    }
  }
  static void moveDirectory(Namespace& state, const std::string& from, const std::string& to) {
    // The slash keeps a rename of "/m/A" from touching "/m/AB". For a move to "/m/B", "/m/A/F"
    // becomes "/m/B" plus "/F". Both containers are built anew, as their keys cannot be changed in
    // place.
    const std::string prefix = from + "/";
    Namespace moved;
    for (const auto& [path, node] : state.files)
      moved.files[path.compare(0, prefix.size(), prefix) == 0 ? to + path.substr(from.size()) : path] = node;
    for (const std::string& path : state.directories)
      moved.directories.insert(path == from                                 ? to
                               : path.compare(0, prefix.size(), prefix) == 0 ? to + path.substr(from.size())
                                                                              : path);
    state = std::move(moved);
  }

  void record(Change change) {
    // Replayed before it is stored, because the move below empties the change.
    replay(change, current_);
    changes_.push_back(std::move(change));
  }
  void syncDirectory(const std::string& directory) {
    // Marks only the changes recorded so far; a later change in the same directory needs a sync of
    // its own.
    for (Change& change : changes_)
      if (change.directories.count(directory)) change.syncedDirectories.insert(directory);
  }
  void changeData(int fd) {
    auto it = fds_.find(fd);
    // Descriptors that are not known, directories and files outside the machine have no node to
    // count on and are passed over.
    if (it != fds_.end() && it->second.node >= 0) ++nodes_[static_cast<std::size_t>(it->second.node)].version;
  }

  std::string root_;
  fs::path cwd_;
  std::vector<Node> nodes_;
  Namespace initial_;
  Namespace current_;
  std::vector<Change> changes_;
  std::map<int, Open> fds_;
};

// Calls must come in recorded order, since descriptor numbers are reused and each one means what
// the last open or dup gave it. A failed call changes nothing. Data calls raise a node's version,
// name calls record a Change, and sync calls mark either as flushed; calls not named here are
// accepted without effect.
bool PowerModel::apply(const SystemCall& call, std::string& unknown) {
  const std::vector<std::string>& a = call.arguments;
  const std::string& name = call.name;
  const bool ok = call.result >= 0;
  using Kind = Change::Kind;
  auto fd = [&](std::size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : -1; };
  if (name == "open" || name == "openat" || name == "creat") {
    const bool at = name == "openat";
    const std::string path = at ? resolve(a[0], a[1]) : resolve("AT_FDCWD", a[0]);
    // The flags are openat's third argument and open's second. creat has none, so the set it
    // stands for is written out.
    const std::string flags = name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : a[at ? 2 : 1];
    if (!ok) return true;
    const int opened = static_cast<int>(call.result);
    if (!onMachine(path)) {
      fds_[opened] = {path, offMachine};  // the screen log's writes mark the key waits
      return true;
    }
    auto file = current_.files.find(path);
    if (file != current_.files.end()) {
      fds_[opened] = {path, file->second};
      // Truncating an existing file loses its content, so it counts as a change of data even
      // before the first write.
      if (hasFlag(flags, "O_TRUNC")) changeData(opened);
    } else if (current_.directories.count(path)) {
      fds_[opened] = {path, -1};
    } else if (hasFlag(flags, "O_CREAT")) {
      const int node = newNode();
      // A new file owes two separate things: its data through fsync, and its name through a sync
      // of the parent directory.
      record({Kind::create, path, "", node, {parent(path)}, {}});
      fds_[opened] = {path, node};
    }
    return true;
  }
  if (name == "close") {
    // Only the descriptor is forgotten. Closing does not flush, so the node keeps its versions and
    // unsynced data stays owed.
    if (ok) fds_.erase(fd(0));
    return true;
  }
  if (name == "dup" || name == "dup2" || name == "dup3" || (name == "fcntl" && a.size() > 1 && a[1].rfind("F_DUPFD", 0) == 0)) {
    auto it = fds_.find(fd(0));
    // The copy leads to the same node, so a write or fsync through either descriptor counts for
    // the same file.
    if (ok && it != fds_.end()) fds_[static_cast<int>(call.result)] = it->second;
    return true;
  }
  if (name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" || name == "pwritev2" ||
      name == "ftruncate" || name == "fallocate") {
    // One call is one version, whatever number of bytes it moved.
    if (ok) changeData(fd(0));
    return true;
  }
  if (name == "fsync" || name == "fdatasync") {
    auto it = fds_.find(fd(0));
    if (!ok || it == fds_.end()) return true;
    if (it->second.node >= 0) {
      Node& node = nodes_[static_cast<std::size_t>(it->second.node)];
      // Flushes the data only; the name of a newly created or renamed file still waits for its
      // directory to be synced.
      node.synced = node.version;
    } else if (it->second.node == -1) {
      syncDirectory(it->second.path);
    }
    return true;
  }
  if (name == "sync" || name == "syncfs") {
    // Both calls are taken to flush all data and every directory change recorded up to here.
    for (Node& node : nodes_) node.synced = node.version;
    for (Change& change : changes_) change.syncedDirectories = change.directories;
    return true;
  }
  if (name == "rename" || name == "renameat" || name == "renameat2") {
    const bool at = name != "rename";
    const std::string from = at ? resolve(a[0], a[1]) : resolve("AT_FDCWD", a[0]);
    const std::string to = at ? resolve(a[2], a[3]) : resolve("AT_FDCWD", a[1]);
    if (!ok || (!onMachine(from) && !onMachine(to))) return true;
    // Both parent directories go into the set, where equal ones fall together.
    record({Kind::rename, from, to, -1, {parent(from), parent(to)}, {}});
    return true;
  }
  if (name == "unlink" || name == "unlinkat" || name == "rmdir") {
    const bool at = name == "unlinkat";
    const std::string path = at ? resolve(a[0], a[1]) : resolve("AT_FDCWD", a[0]);
    if (!ok || !onMachine(path)) return true;
    // unlinkat removes a directory only when AT_REMOVEDIR is given; otherwise it removes a file.
    const bool directory = name == "rmdir" || (at && a.size() > 2 && hasFlag(a[2], "AT_REMOVEDIR"));
    record({directory ? Kind::removeDirectory : Kind::remove, path, "", -1, {parent(path)}, {}});
    return true;
  }
  if (name == "mkdir" || name == "mkdirat") {
    const bool at = name == "mkdirat";
    const std::string path = at ? resolve(a[0], a[1]) : resolve("AT_FDCWD", a[0]);
    if (!ok || !onMachine(path)) return true;
    record({Kind::makeDirectory, path, "", -1, {parent(path)}, {}});
    return true;
  }
  if (name == "link" || name == "linkat" || name == "symlink" || name == "symlinkat" ||
      name == "copy_file_range" || name == "sendfile" || name == "truncate") {
    for (const std::string& arg : a) {
      // Only quoted text that resolves to a path on the machine counts. powerLossSweep turns the
      // false into a finding and goes on with the next call.
      if (arg.size() > 1 && arg[0] == '"' && onMachine(resolve("AT_FDCWD", arg))) {
        unknown = name + " on the machine";
        return false;
      }
    }
  }
  return true;
}

std::string relative(const std::string& path, const std::string& root) {
  // Cuts off the root and the slash behind it: "/w/machine/C/A.DAT" becomes "C/A.DAT". The caller
  // must pass a path under root, as the prefix itself is not compared.
  return path.size() > root.size() ? path.substr(root.size() + 1) : path;
}

}  // namespace

fs::path findStrace() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / "strace";
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Problems with the runs are gathered in problems instead of thrown, so the caller should look
// there before it uses the result. The in-process run has to precede the recorded one, which is
// played from its key script.
CrashJourney prepareCrashJourney(Journey journey, const CrashTools& tools) {
  CrashJourney j;
  j.journey = journey;
  // Has to exist before canonical is called, which throws for a missing path. The absolute paths
  // it gives are needed because runCommand starts the program in another directory.
  fs::create_directories(tools.work);
  j.pristine = fs::canonical(tools.work) / (std::string(journeyName(journey)) + "-pristine");
  fs::remove_all(j.pristine);
  makeFixture(journey, j.pristine);
  j.before = snapshotTree(j.pristine);

  // The keys the user policy gives in process, on a machine of its own.
  const fs::path keys = fs::canonical(tools.work) / (std::string(journeyName(journey)) + ".keys");
  RunPlan plan;
  plan.journey = journey;
  plan.keyScript = keys;
  const RunOutcome inProcess = runJourney(plan, tools.work / "in-process");
  if (inProcess.describe() != "exit 255") j.problems.push_back("the in-process run ended with " + inProcess.describe());
  j.keyScript = readFile(keys);

  // The real program's run of the same keys, recorded.
  const fs::path run = fs::canonical(tools.work) / (std::string(journeyName(journey)) + "-recorded");
  fs::remove_all(run);
  fs::create_directories(run);
  j.recordedRoot = run / "machine";
  // The program works on a copy, so the pristine tree stays as it is for killSweep to copy again.
  // Screens, log and output lie beside the machine and not in it, which keeps them out of its
  // snapshot.
  fs::copy(j.pristine, j.recordedRoot, fs::copy_options::recursive);
  j.recordedScreens = run / "screens";
  const fs::path log = run / "strace.log";
  // -s 0 keeps the bytes of written data out of the log, while file names are still printed whole.
  // -o keeps the log apart from the program's own output, and "--" ends strace's options.
  std::vector<std::string> command = {tools.strace.string(), "-q", "-s", "0", "-e", "signal=none",
                                      "-o", log.string(), "--", tools.program.string()};
  for (const std::string& arg : programArguments(journey, j.recordedRoot, keys, j.recordedScreens))
    command.push_back(arg);
  const int status = runCommand(command, run, run / "output");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 255)
    j.problems.push_back("the recorded run ended with status " + std::to_string(status) + ": " +
                         readFile(run / "output"));
  j.calls = parseStraceLog(readFile(log));
  j.after = snapshotTree(j.recordedRoot);
  // The in-process run and the real program must agree on what the journey leaves.
  for (const auto& [path, bytes] : inProcess.files)
    if (!j.after.count(path) || j.after.at(path) != bytes)
      j.problems.push_back(path + " differs between the in-process run and the program's");
  for (const auto& [path, bytes] : j.after)
    if (!inProcess.files.count(path)) j.problems.push_back(path + " is left only by the program's run");
  // Names are taken from both snapshots, so files the run removes and files it adds are both
  // watched. The set drops the duplicates.
  std::set<std::string> names;
  for (const std::string& directory : destinationDirectories(journey))
    for (const Snapshot* files : {&j.before, &j.after})
      for (const auto& [path, bytes] : *files)
        if (directlyIn(path, directory) && !isWorkFile(path)) names.insert(path);
  j.finalNames.assign(names.begin(), names.end());
  if (j.calls.size() < 50) j.problems.push_back("only " + std::to_string(j.calls.size()) + " calls recorded");
  return j;
}

// Workers take their points from one shared counter, and each run starts from a fresh copy of the
// pristine machine. A kill is placed by call name and ordinal, so it hits the intended spot only
// if the program repeats the recorded order of calls.
KillFigures killSweep(const CrashJourney& journey, const CrashTools& tools, unsigned every, unsigned jobs) {
  // The first call is strace starting the program, before the program itself makes any.
  std::vector<std::size_t> points;
  // With 11 calls and every = 4 the indexes are 1, 5 and 9, plus 10 as the last. An every of 0 or
  // 1 takes them all, and 0 never reaches the modulo.
  for (std::size_t i = 1; i < journey.calls.size(); ++i)
    if (every <= 1 || i % every == 1 || i + 1 == journey.calls.size()) points.push_back(i);
  KillFigures figures;
  figures.points = static_cast<unsigned>(points.size());
  std::mutex guard;
  std::atomic<std::size_t> next{0};
  const fs::path keys = fs::canonical(tools.work) / (std::string(journeyName(journey.journey)) + "-kill.keys");
  // Written once before the threads start, as all runs read the same script.
  writeFile(keys, journey.keyScript);

  auto worker = [&](unsigned id) {
    // Each worker has a directory of its own, emptied before each point, so that runs neither meet
    // nor inherit what a killed one left behind.
    const fs::path run = fs::canonical(tools.work) / (std::string(journeyName(journey.journey)) + "-kill-" +
                                                      std::to_string(id));
    // The atomic increment gives each index to exactly one worker, and a worker ends when the
    // counter has passed the last point.
    for (std::size_t at; (at = next++) < points.size();) {
      const SystemCall& call = journey.calls[points[at]];
      fs::remove_all(run);
      fs::create_directories(run);
      const fs::path root = run / "machine";
      fs::copy(journey.pristine, root, fs::copy_options::recursive);
      const fs::path log = run / "strace.log";
      const std::string label = std::string(journeyName(journey.journey)) + " killed before call " +
                                std::to_string(points[at] + 1) + " (" + call.name + " #" +
                                std::to_string(call.ordinal) + ")";
      // The rule names the call by its ordinal: the third fsync becomes
      // "inject=fsync:signal=KILL:when=3". The trace filter keeps the log to calls of that one
      // name.
      std::vector<std::string> command = {tools.strace.string(),
                                          "-q",
                                          "-o",
                                          log.string(),
                                          "-e",
                                          "trace=" + call.name,
                                          "-e",
                                          "signal=none",
                                          "-e",
                                          "inject=" + call.name + ":signal=KILL:when=" + std::to_string(call.ordinal),
                                          "--",
                                          tools.program.string()};
      for (const std::string& arg : programArguments(journey.journey, root, keys, run / "screens"))
        command.push_back(arg);
      // strace ends the way its program ended: killed by the signal it was killed by.
      const int status = runCommand(command, run, run / "output");
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      const Snapshot files = snapshotTree(root);
      std::vector<std::string> problems;
      for (const std::string& name : journey.finalNames) {
        const auto old = journey.before.find(name);
        const auto fresh = journey.after.find(name);
        const auto now = files.find(name);
        // A missing name is a problem only where an old file stood; a file the journey would have
        // added may still be absent.
        if (now == files.end()) {
          if (old != journey.before.end()) problems.push_back(name + " is gone");
          continue;
        }
        const bool isOld = old != journey.before.end() && now->second == old->second;
        const bool isNew = fresh != journey.after.end() && now->second == fresh->second;
        if (!isOld && !isNew)
          problems.push_back(name + " holds neither its old nor its new content (" +
                             std::to_string(now->second.size()) + " bytes)");
      }
      for (const auto& [path, bytes] : journey.before) {
        bool destination = false;
        for (const std::string& directory : destinationDirectories(journey.journey))
          destination = destination || directlyIn(path, directory);
        if (!destination && (!files.count(path) || files.at(path) != bytes))
          problems.push_back(path + " changed outside the destination");
      }
      // Taken only after the run and the comparisons, so the slow part goes on in parallel and
      // only the shared figures are guarded.
      std::lock_guard<std::mutex> lock(guard);
      if (killed) {
        ++figures.killed;
      } else {
        ++figures.notReached;
        problems.push_back("the run was not killed");
      }
      if (!problems.empty()) {
        // Counts once for a run, however many problems it had. The findings stop at 40, but the
        // count goes on.
        ++figures.violations;
        for (const std::string& problem : problems)
          if (figures.findings.size() < 40) figures.findings.push_back(label + ": " + problem);
      }
    }
    // With an error_code remove_all does not throw; an exception that leaves a thread's function
    // would end the whole process.
    std::error_code ignored;
    fs::remove_all(run, ignored);
  };
  std::vector<std::thread> threads;
  // At least one worker is started, even for jobs = 0.
  for (unsigned id = 0; id < std::max(1u, jobs); ++id) threads.emplace_back(worker, id);
  // All threads must be joined before the return, because they hold references to locals of this
  // function.
  for (std::thread& thread : threads) thread.join();
  return figures;
}

PowerLossFigures powerLossSweep(const CrashJourney& journey) {
  PowerLossFigures figures;
  // The directory runCommand started the recorded program in, from which the relative paths in its
  // calls are resolved.
  const fs::path cwd = journey.recordedRoot.parent_path();
  PowerModel model(journey.recordedRoot, cwd);
  const std::string root = journey.recordedRoot.string();
  // The nodes the final names start and end at; the data each has at the end.
  std::map<std::string, int> oldNode, newNode;
  for (const std::string& name : journey.finalNames) {
    auto found = model.initial().files.find(root + "/" + name);
    if (found != model.initial().files.end()) oldNode[name] = found->second;
  }
  {
    // A first pass through all the calls finds where each name ends and how many versions each
    // node reaches. Its node numbers can be compared with model's because both walk the same tree
    // and then create nodes in the same order of calls.
    PowerModel end(journey.recordedRoot, cwd);
    std::string unknown;
    for (const SystemCall& call : journey.calls) end.apply(call, unknown);
    for (const std::string& name : journey.finalNames) {
      auto found = end.current().files.find(root + "/" + name);
      if (found != end.current().files.end()) newNode[name] = found->second;
    }
    // Check the model against the machine itself: it must end with the names the run left.
    std::set<std::string> modelled, real;
    for (const auto& [path, node] : end.current().files) modelled.insert(path.substr(root.size() + 1));
    for (const auto& [path, bytes] : journey.after) real.insert(path);
    if (modelled != real) {
      ++figures.violations;
      figures.findings.push_back(std::string(journeyName(journey.journey)) +
                                 ": the calls followed do not end with the files the run left");
    }
    // Indexed by node number, as checkState uses it.
    std::vector<unsigned> finalVersions;
    for (const PowerModel::Node& node : end.nodes()) finalVersions.push_back(node.version);

    const std::string label = journeyName(journey.journey);
    unsigned stateFindings = 0, settleFindings = 0;  // a few of each kind are shown
    auto checkState = [&](const PowerModel::Namespace& state, const std::vector<PowerModel::Node>& nodes,
                          std::size_t point, std::size_t kept) {
      ++figures.states;
      for (const std::string& name : journey.finalNames) {
        auto found = state.files.find(root + "/" + name);
        std::string problem;
        if (found == state.files.end()) {
          if (oldNode.count(name)) problem = name + " is gone";
        } else {
          const int node = found->second;
          const PowerModel::Node& n = nodes[static_cast<std::size_t>(node)];
          // Old means the name's first node with no later version flushed to it. New means its
          // last node flushed up to the final version: a file that ends at version 3 with only 2
          // synced fails.
          const bool isOld = oldNode.count(name) && oldNode[name] == node && n.synced == 0;
          const bool isNew = newNode.count(name) && newNode[name] == node &&
                             n.synced == finalVersions[static_cast<std::size_t>(node)];
          if (!isOld && !isNew) problem = name + " would hold data not yet on the disk";
        }
        if (!problem.empty()) {
          // Every problem is counted, but only the first 20 are put into words.
          ++figures.violations;
          if (++stateFindings <= 20)
            figures.findings.push_back(label + ": power cut before call " + std::to_string(point + 1) +
                                       " keeping " + std::to_string(kept) + " unsynced changes: " + problem);
        }
      }
    };
    // Lists what would still be lost at a moment when nothing may be owed: name changes that are
    // not durable, and data of files that still have a name. A place counts as one violation, and
    // its finding names only the first debt.
    auto checkSettled = [&](const PowerModel& m, std::size_t point, const char* where) {
      std::vector<std::string> owed;
      for (const PowerModel::Change& change : m.changes())
        if (!change.durable()) owed.push_back("a change of " + relative(change.from, root));
      for (const auto& [path, node] : m.current().files) {
        const PowerModel::Node& n = m.nodes()[static_cast<std::size_t>(node)];
        if (n.synced != n.version) owed.push_back("the data of " + relative(path, root));
      }
      if (owed.empty()) return;
      ++figures.violations;
      if (++settleFindings <= 20)
        figures.findings.push_back(label + ": " + where + " (call " + std::to_string(point + 1) + ") with " +
                                   owed.front() + (owed.size() > 1 ? " and more" : "") + " not yet synced");
    };

    std::string unknownCall;
    bool inScreenLog = false;
    // Runs one step past the last call, so n calls give n + 1 points: one before each call and one
    // after the last. The checks at a point see the model before that point's call is applied.
    for (std::size_t i = 0; i <= journey.calls.size(); ++i) {
      ++figures.points;
      const std::size_t undurable = model.undurableChanges();
      // Two unsynced changes give three states: none kept, the first kept, both kept.
      for (std::size_t kept = 0; kept <= undurable; ++kept) checkState(model.afterPowerCut(kept), model.nodes(), i, kept);
      if (i == journey.calls.size()) {
        checkSettled(model, i, "the end");
        break;
      }
      const SystemCall& call = journey.calls[i];
      // One screen-log entry may take several writes: one key wait.
      const bool screenLog = (call.name == "write" || call.name == "writev") && !call.arguments.empty() &&
                             model.isScreenLog(std::atoi(call.arguments[0].c_str()), journey.recordedScreens.string());
      // Only the first of several writes in a row counts: write, write, read, write on the screen
      // log makes two key waits.
      if (screenLog && !inScreenLog) {
        ++figures.keyWaits;
        checkSettled(model, i, "a key wait");
      }
      // Any other call in between resets this, so the next screen-log write starts a new key wait.
      inScreenLog = screenLog;
      if (call.name == "exit_group") {
        checkSettled(model, i, "the exit");
      }
      // A call that cannot be followed is reported and the sweep goes on, with the model left as
      // it was before that call.
      if (!model.apply(call, unknownCall)) {
        ++figures.violations;
        figures.findings.push_back(label + ": call " + std::to_string(i + 1) + ": cannot follow " + unknownCall);
      }
    }
  }
  return figures;
}

}  // namespace sweep
