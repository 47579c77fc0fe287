// kfinstal on a pseudo-terminal, for the terminal benchmarks: started with the sample script on a
// scratch drive C: (and an empty diskette in A:), every byte it sends to the terminal readable here.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

class PtySession {
 public:
  PtySession() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "C");
    std::filesystem::create_directories(dir_ / "A");
    std::filesystem::copy_file(std::filesystem::path(KF_SOURCE_DIR) / "examples" / "KFINSTAL.SCR",
                               dir_ / "C" / "KFINSTAL.SCR");
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("pty");
    const std::string slave = ::ptsname(master_);
    winsize size{};
    size.ws_row = 26;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int fd = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("TERM", "xterm-256color", 1);
      const std::string c = "C:=" + (dir_ / "C").string(), a = "A:=" + (dir_ / "A").string();
      ::execl(KF_KFINSTAL, "kfinstal", "--cwd", "C:\\", "--drive", c.c_str(), "--drive", a.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~PtySession() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    std::filesystem::remove_all(dir_);
  }

  // The host directory of drive C:, for a benchmark that puts files there before it needs them.
  std::filesystem::path driveC() const { return dir_ / "C"; }

  void type(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write to the terminal");
  }

  // Everything sent until the terminal has been quiet for `quiet`.
  std::string readUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(200)) {
    std::string bytes;
    pollfd fd{master_, POLLIN, 0};
    while (::poll(&fd, 1, static_cast<int>(quiet.count())) > 0) {
      char buffer[8192];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  // Reads until `text` has been sent (or the timeout); everything read.
  std::string readUntil(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + timeout;
    pollfd fd{master_, POLLIN, 0};
    while (bytes.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[8192];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.find(text) == std::string::npos) throw std::runtime_error("the terminal never showed: " + text);
    return bytes;
  }

  // CPU time (user + system) the program has used so far.
  std::chrono::duration<double> cpuTime() const {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!stat) throw std::runtime_error("no /proc stat");
    char line[1024];
    const bool ok = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    if (!ok) throw std::runtime_error("cannot read /proc stat");
    // Fields 14 and 15 (utime, stime) follow the ")" that ends the command name.
    const char* p = std::strrchr(line, ')');
    unsigned long user = 0, system = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
      throw std::runtime_error("cannot parse /proc stat");
    return std::chrono::duration<double>(static_cast<double>(user + system) / ::sysconf(_SC_CLK_TCK));
  }

  // Waits for the program to end; its exit status. The terminal is drained meanwhile: the program's last
  // output must not block on a full pseudo-terminal.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) readUntilQuiet(std::chrono::milliseconds(20));
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::filesystem::path dir_;
  int master_ = -1;
  pid_t pid_ = 0;
};

}  // namespace bench
