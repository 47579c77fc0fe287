/*
 * Starts programs as child processes and collects what they print and how they end. The tmux
 * sessions are built on the same runner: each action or look at the screen is one short tmux
 * command sent to a server of the session's own. A session's shell prints a marker line when the
 * installer ends, and the exit status, the terminal check and the modes are all read from that
 * line on the screen. They therefore mean something only after waitForExit() has found it.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

fs::path kfinstalBinary() {
  return KF_KFINSTAL;
}
fs::path sourceDir() {
  return KF_SOURCE_DIR;
}
fs::path mkdemoBinary() {
  return KF_MKDEMO;
}

namespace {

// Runs a program; its standard output and error are collected. Standard input is /dev/null.
RunResult run(const std::vector<std::string>& argv) {
  // Close-on-exec, so that only the child's 1 and 2 hold the pipes: a daemon it starts (the tmux
  // server) must not keep them open, or reading would never end.
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    // The copies that dup2 makes do not carry close-on-exec, so descriptors 0, 1 and 2 live on in
    // the new program while the pipe ends themselves close.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    // The pointers lead into `argv`'s strings, which stay alive up to the exec; execvp needs the
    // null pointer at the end. If the program cannot be started, the child ends with 127.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  RunResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  // Both pipes are read as data comes. Reading one to its end first could hang: the child would
  // block on the other once that was full. The end is seen only because the parent has closed its
  // own write ends.
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too, since a pipe closed with nothing left in it may report only that; the
      // read then returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        // poll passes over negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.standardOutput : result.standardError).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A death by signal is given as a shell gives it: signal 9 becomes 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Inside single quotes only the quote itself is special; it is written by closing, escaping and
// reopening: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

RunResult runKfinstal(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{kfinstalBinary().string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv);
}

TempDir::TempDir() {
  // mkdtemp writes the final name over the X's, so the string must be modifiable, and it holds the
  // real path afterwards.
  std::string pattern = (fs::temp_directory_path() / "kf-e2e-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken permissions away, which would stop the removal. Each directory gets them
  // back before the iterator steps into it. Errors are ignored, as a destructor must not throw.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << text;
  // A file that could not be opened is caught here as well, since the stream stays failed.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Without tmux the exec fails and the status is 127, so this is false rather than an exception.
bool tmuxAvailable() {
  return run({"tmux", "-V"}).status == 0;
}

TmuxSession::TmuxSession(const std::vector<std::string>& arguments, int columns, int rows,
                         const std::vector<std::string>& environment) {
  // The process id keeps test programs running side by side apart, the counter the sessions within
  // one of them.
  static std::atomic<int> counter{0};
  socket_ = "kf-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  // The terminal settings are saved before the installer starts, to be compared once it has ended.
  std::string command = "b=$(stty -g); " + shellQuote(kfinstalBinary().string());
  for (const std::string& a : arguments) command += " " + shellQuote(a);
  // $? is saved first, as the next command would overwrite it. The marker then reads, for example,
  // "STTY=same KF-EXIT=130 MODES=icanon echo ". The sleep keeps the pane open, so that the last
  // screen can still be read.
  command +=
      "; s=$?; if [ \"$(stty -g)\" = \"$b\" ]; then t=same; else t=changed; fi; "
      "printf 'STTY=%s KF-EXIT=%s MODES=%s\\n' $t $s \"$(stty -a | tr ' ;' '\\n\\n' | "
      "grep -x -e icanon -e -icanon -e echo -e -echo | tr '\\n' ' ')\"; sleep 600";
  std::vector<std::string> args{"new-session",       "-d", "-s", "e2e", "-x", std::to_string(columns), "-y",
                                std::to_string(rows)};
  for (const std::string& variable : environment) {
    args.push_back("-e");
    args.push_back(variable);
  }
  // The shell command has to come last, after all of tmux's own options.
  args.push_back(command);
  tmux(args);
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
}

// The socket name keeps the user's own tmux server out of it, and /dev/null their configuration.
// The command's status is dropped, so a failure shows only as missing output.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"tmux", "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv).standardOutput;
}

// tmux takes names such as "Enter", "F12" or "C-c" as keys and types other text as it stands.
void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"send-keys", "-t", "e2e"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "e2e", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> TmuxSession::screen() const {
  std::vector<std::string> rows;
  std::istringstream in(tmux({"capture-pane", "-p", "-t", "e2e"}));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

std::string TmuxSession::screenText() const {
  return tmux({"capture-pane", "-p", "-t", "e2e"});
}

std::string TmuxSession::screenWithEscapes() const {
  return tmux({"capture-pane", "-e", "-p", "-t", "e2e"});
}

// With -N the trailing spaces of each row are kept, which the other captures lose.
std::string TmuxSession::screenWithEscapesWhole() const {
  return tmux({"capture-pane", "-e", "-N", "-p", "-t", "e2e"});
}

// Looks at least once, even with a timeout of zero. Only the screen of the moment is seen: a text
// that comes and goes between two looks is missed.
bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (screenText().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// -1 means that no marker came in time; it cannot be mistaken for an exit status, as the pattern
// takes digits only.
int TmuxSession::waitForExit(std::chrono::milliseconds timeout) {
  static const std::regex marker("KF-EXIT=([0-9]+)");
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    std::smatch match;
    const std::string text = screenText();
    if (std::regex_search(text, match, marker)) return std::stoi(match[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  } while (std::chrono::steady_clock::now() < end);
  return -1;
}

std::string TmuxSession::modesAfterExit() const {
  const std::string text = screenText();
  const auto at = text.find("MODES=");
  if (at == std::string::npos) return "";
  // Takes what follows the six characters of "MODES=" up to the end of the line.
  std::string modes = text.substr(at + 6, text.find('\n', at) - at - 6);
  while (!modes.empty() && modes.back() == ' ') modes.pop_back();
  return modes;
}

std::string TmuxSession::paneVariable(const std::string& name) const {
  std::string value = tmux({"display-message", "-p", "-t", "e2e", "#{" + name + "}"});
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

// Also false while the installer is still running, as the marker is not there yet.
bool TmuxSession::terminalSettingsRestored() const {
  return screenText().find("STTY=same KF-EXIT=") != std::string::npos;
}

// Looks for a process named kfinstal whose parent is the pane's shell, so installers of other
// sessions are not taken for this one. 0 means that none is running, either not yet or no longer.
int TmuxSession::kfinstalPid() const {
  const int shell = std::atoi(tmux({"list-panes", "-t", "e2e", "-F", "#{pane_pid}"}).c_str());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    int parent = 0;
    // The first four fields of a stat file are the process id, the name in brackets, the state and
    // the parent, as in "1234 (kfinstal) S 1200". Entries without such a file fail the read and
    // are passed over.
    if (stat >> pid >> comm >> state >> parent && parent == shell && comm == "(kfinstal)")
      return std::stoi(pid);
  }
  return 0;
}

}  // namespace e2e
