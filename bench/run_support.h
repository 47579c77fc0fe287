// Whole-process timing for the ratio benchmarks: run a program, wait for it, time it; medians; a
// scratch directory that goes away.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `arguments` (the program looked up along PATH) with its output thrown away; its exit status,
// or -1 when it could not be started or was killed.
// Starts `arguments` (the program looked up along PATH) with its output thrown away, in `directory`
// when one is given; its process id, or -1 when it could not be started.
inline pid_t startQuiet(const std::vector<std::string>& arguments, const std::string& directory = {}) {
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

inline int runProcess(const std::vector<std::string>& arguments, const std::string& directory = {}) {
  const pid_t pid = startQuiet(arguments, directory);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

template <typename Work>
double seconds(Work&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program that must end with `expected`; its wall time in seconds. Throws otherwise.
inline double timeProcess(const std::vector<std::string>& arguments, int expected = 0) {
  int status = 0;
  const double time = seconds([&] { status = runProcess(arguments); });
  if (status != expected)
    throw std::runtime_error(arguments.front() + " ended with " + std::to_string(status) + ", not " +
                             std::to_string(expected));
  return time;
}

// Everything written so far on stable storage, so that no earlier work is flushed inside a timing.
inline void settle() {
  ::sync();
}

class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::filesystem::path& parent) {
    std::string pattern = (parent / "kf-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory in " + parent.string());
    path_ = pattern;
  }
  ~ScratchDirectory() {
    if (kept_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

}  // namespace bench
