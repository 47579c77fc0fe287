/*
 * Runs mtools commands as child processes and turns their failures into test failures. MtoolsImage
 * puts its image path into each command and passes it to mtools::run, which calls spawn and
 * returns the standard output. Since a failure is only recorded, callers go on with whatever
 * output there was.
 */
#include "support/mtools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace mtools {

namespace {

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `argv` with standard output and error in files; the exit status.
int spawn(const std::vector<std::string>& argv, std::string& out, std::string& err) {
  // With files instead of pipes, the child can write any amount to both streams without blocking
  // on a reader.
  char outName[] = "/tmp/kf-mtools-out-XXXXXX";
  char errName[] = "/tmp/kf-mtools-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A command that asks a question reads end of file instead of waiting for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The geometry checks of mtools refuse some of the shapes the tests want; no user configuration.
  std::vector<std::string> env = {"MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null", "PATH=/usr/bin:/bin",
                                  "TZ=UTC"};
  // envp and args hold bare pointers into env and argv, which must stay unchanged until the child
  // is started.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Stays -1 when the program cannot be started. WIFEXITED is false for that value, so the result
  // is -1, as it is for a child killed by a signal.
  int status = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  close(errFd);
  out = slurp(outName);
  err = slurp(errName);
  unlink(outName);
  unlink(errName);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool available() {
  // The static makes the probe run once per process; later calls reuse its answer.
  static const bool found = [] {
    std::string out, err;
    return spawn({"mformat", "--version"}, out, err) == 0;
  }();
  return found;
}

std::string run(const std::vector<std::string>& argv) {
  std::string out, err;
  const int status = spawn(argv, out, err);
  if (status != 0) {
    std::string line;
    for (const std::string& a : argv) line += a + " ";
    ADD_FAILURE() << line << "failed (" << status << "): " << err
                  << (available() ? "" : "\nmtools is not installed: apt-get install mtools");
  }
  return out;
}

MtoolsImage::MtoolsImage(std::filesystem::path path, const std::vector<std::string>& formatArguments)
    : path_(std::move(path)) {
  std::filesystem::remove(path_);
  std::vector<std::string> argv = {"mformat", "-C", "-i", path_.string()};
  argv.insert(argv.end(), formatArguments.begin(), formatArguments.end());
  argv.push_back("::");
  mtools::run(argv);
}

MtoolsImage MtoolsImage::existing(std::filesystem::path path) {
  // Picks the private constructor, which only stores the path and formats nothing.
  return MtoolsImage(std::move(path));
}

std::string MtoolsImage::run(std::vector<std::string> command) const {
  // The command must hold at least its name: {"mdir", "-a", "::/"} becomes {"mdir", "-i", path,
  // "-a", "::/"}.
  command.insert(command.begin() + 1, {"-i", path_.string()});
  return mtools::run(command);
}

void MtoolsImage::copyIn(const std::filesystem::path& hostFile, const std::string& target) const {
  run({"mcopy", "-m", "-o", hostFile.string(), target});
}

std::string MtoolsImage::readBack(const std::string& source) const {
  char name[] = "/tmp/kf-mtools-copy-XXXXXX";
  // mkstemp leaves an empty file to reserve the name, so mcopy needs -n to overwrite it without
  // asking.
  close(mkstemp(name));
  run({"mcopy", "-n", "-o", source, name});
  std::string bytes = slurp(name);
  unlink(name);
  return bytes;
}

std::uint64_t MtoolsImage::bytesFree() const {
  const std::string listing = run({"mdir", "-a", "::/"});
  const std::size_t at = listing.rfind(" bytes free");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no free space in mdir's listing:\n" << listing;
    return 0;
  }
  // Only digits between the line's start and the phrase count, so grouping blanks drop out: "1 457
  // 664 bytes free" gives 1457664. Without an earlier newline, npos + 1 wraps to 0, the start of
  // the listing.
  std::size_t start = listing.rfind('\n', at);
  std::string digits;
  for (std::size_t i = start + 1; i < at; ++i)
    if (listing[i] >= '0' && listing[i] <= '9') digits += listing[i];
  return std::stoull(digits);
}

}  // namespace mtools
