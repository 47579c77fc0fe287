// copyFile of a 20 MB file against its floor, in the same run, with DOS's verify flag off and on before
// the copy. copyFile itself switches verify on while it copies, so its copy is always flushed to stable
// storage (the flush is owed at the close and paid when the copy is published or at the next key read:
// the timing includes paying it, as settle() does at a key read); the floor is therefore a plain loop of 16 KiB reads and writes followed by one flush, the same
// durable work with nothing else; cp, cp followed by a sync of the copy, and the loop without the flush
// are printed for context. Prints the median times and the median of the paired ratios; exits 1 if a
// copy failed or differs.
//
//   copyfile_ratio [--runs N] [--megabytes M] [--dir HOSTDIR]
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/installer.h"
#include "dosfile/guard.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "support/machine/test_machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool runProcess(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void rawCopy(const std::string& from, const std::string& to, bool flush = false) {
  std::vector<char> buffer(16384);
  int in = ::open(from.c_str(), O_RDONLY);
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ssize_t n = 0;
  while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
  if (flush) ::fsync(out);
  ::close(in);
  ::close(out);
}

template <typename Work>
double seconds(Work&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  std::size_t megabytes = 20;
  fs::path parent = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--dir") == 0) parent = argv[i + 1];
  }

  std::string pattern = (parent / "kfbench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  {
    std::vector<char> bytes(megabytes << 20);
    std::mt19937 random(1994);
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(dir / "SOURCE.BIN", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  platform::DosConfig config;
  config.drives.push_back(platform::DriveMapping{'C', {dir.string()}, false, false, std::nullopt});
  platform::TestMachine machine(config);
  machine.install();
  app::resetInstaller();
  screen::initScreen();

  const std::string source = (dir / "SOURCE.BIN").string();
  const std::string reference = (dir / "CP.BIN").string();
  const std::string copied = (dir / "COPY.BIN").string();
  const std::string raw = (dir / "RAW.BIN").string();
  int failures = 0;
  std::vector<double> copyTimes[2], floorRatios[2], cpTimes, cpSyncTimes, rawTimes, floorTimes;
  for (int run = 0; run < runs; ++run) {
    for (bool verify : {false, true}) {
      fs::remove(raw);
      ::sync();
      const double floor = seconds([&] { rawCopy(source, raw, true); });
      floorTimes.push_back(floor);
      fs::remove(copied);
      ::sync();
      machine.dos().setVerify(verify);
      copyTimes[verify].push_back(seconds([&] {
        if (dosfile::copyFile("C:\\SOURCE.BIN", "C:\\COPY.BIN") != 0) ++failures;
        machine.dos().settle();
      }));
      floorRatios[verify].push_back(copyTimes[verify].back() / floor);
      if (machine.dos().verify() != verify) ++failures;
      if (!runProcess({"cmp", "-s", source, copied})) ++failures;
    }
    fs::remove(reference);
    cpTimes.push_back(seconds([&] {
      if (!runProcess({"cp", source, reference})) ++failures;
    }));
    fs::remove(reference);
    cpSyncTimes.push_back(seconds([&] {
      if (!runProcess({"cp", source, reference}) || !runProcess({"sync", reference})) ++failures;
    }));
    fs::remove(raw);
    rawTimes.push_back(seconds([&] { rawCopy(source, raw); }));
  }
  const double cp = median(cpTimes);
  const double cpSync = median(cpSyncTimes);
  std::printf("copyFile of %zu MB, median of %d runs, in %s\n", megabytes, runs, parent.c_str());
  std::printf("floor (16 KiB read/write loop, one flush) %.2f ms; cp %.2f ms, cp + sync %.2f ms, the loop "
              "without the flush %.2f ms\n",
              median(floorTimes) * 1e3, cp * 1e3, cpSync * 1e3, median(rawTimes) * 1e3);
  for (bool verify : {false, true}) {
    const double copy = median(copyTimes[verify]);
    std::printf("verify %-3s  copyFile %8.2f ms   ratio to floor %.2f   ratio to cp %.2f   ratio to cp + sync %.2f\n",
                verify ? "on" : "off", copy * 1e3, median(floorRatios[verify]), copy / cp, copy / cpSync);
  }
  machine.dos().setVerify(false);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (failures) std::fprintf(stderr, "%d copies failed or differ\n", failures);
  return failures ? 1 : 0;
}
