// Running the real kfinstal for end-to-end tests.
//
//   runKfinstal({"--keys", keys, "--screen-log", log, "--drive", "C:=" + dir}) -> exit status, stderr
//   TmuxSession session({"--drive", "C:=" + dir});   // kfinstal in a fresh tmux server, 80 x 26
//   session.waitFor("Main Menu");                    // polls capture-pane
//   session.sendKeys({"Down", "Enter"});             // tmux key names
//   session.waitForExit() -> exit status; session.screen() -> the pane's rows
//
// Every session has its own tmux server (its own socket), killed when the session ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

std::filesystem::path kfinstalBinary();
std::filesystem::path sourceDir();
// The demo machine maker, or empty when the tools are not built.
std::filesystem::path mkdemoBinary();

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string standardError;
  std::string standardOutput;
};
// Runs kfinstal with `arguments`, standard input from /dev/null.
RunResult runKfinstal(const std::vector<std::string>& arguments);

// A temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& file, const std::string& text);

bool tmuxAvailable();

class TmuxSession {
 public:
  // Starts kfinstal with `arguments` in a detached tmux session of the given size. After kfinstal ends,
  // the pane prints "STTY=<same|changed> KF-EXIT=<status> MODES=<the terminal's icanon and echo settings>".
  explicit TmuxSession(const std::vector<std::string>& arguments, int columns = 80, int rows = 26,
                       const std::vector<std::string>& environment = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  void sendKeys(const std::vector<std::string>& keys);
  void resize(int columns, int rows);
  // The pane's rows as text (no attributes), and with -e escape sequences for colour checks.
  std::vector<std::string> screen() const;
  std::string screenText() const;  // rows joined by "\n"
  std::string screenWithEscapes() const;
  // The same with every row's trailing spaces kept, so that each row has all its cells.
  std::string screenWithEscapesWhole() const;
  // Waits until `text` is on the pane; false (the test should fail) after the timeout.
  bool waitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits for kfinstal to end: its exit status, or -1 after the timeout.
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The pane's line after the exit marker: the terminal modes kfinstal left ("icanon echo" when sane).
  std::string modesAfterExit() const;
  // The process id of kfinstal while it runs (0 when not found).
  int kfinstalPid() const;
  // A tmux format variable of the pane, for example "alternate_on" or "cursor_flag".
  std::string paneVariable(const std::string& name) const;
  // After kfinstal ended: true when every terminal setting (stty -g) is as it was before it started.
  bool terminalSettingsRestored() const;

 private:
  std::string tmux(const std::vector<std::string>& arguments) const;

  std::string socket_;
};

}  // namespace e2e
