// Installing the bench's 40 typefaces (about 10 MB) from a diskette image against installing the same
// files from a directory: both with --keys, in alternation in every round (either one first in turn),
// the median of the paired ratios (image / directory) against its aim of 1.1. Also the read calls
// each install made, from /proc/PID/io: the image is read in few large reads, so the two differ by
// about the reads of its FAT and directory.
//
//   image_install [--runs N] [--dir PARENT] [--kfinstal PATH]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_data.h"
#include "forge/fat_image_writer.h"
#include "run_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int installCount = 40;

struct Timed {
  double seconds = 0;
  long readCalls = 0;
};

// Runs kfinstal to its end (status 255): its wall time and the read calls it made.
Timed runCounted(const std::vector<std::string>& arguments) {
  Timed timed;
  const auto start = bench::Clock::now();
  const pid_t pid = bench::startQuiet(arguments);
  if (pid < 0) throw std::runtime_error("cannot start " + arguments[0]);
  siginfo_t info{};
  // Waited for but not yet reaped, so that its counts can still be read.
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
    throw std::runtime_error("lost " + arguments[0]);
  timed.seconds = std::chrono::duration<double>(bench::Clock::now() - start).count();
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; io >> key;) {
    long value = 0;
    io >> value;
    if (key == "syscr:") timed.readCalls = value;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 255)
    throw std::runtime_error(arguments[0] + " did not end with 255");
  return timed;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  fs::path parent = fs::temp_directory_path();
  std::string kfinstal = KF_KFINSTAL;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (argument == "--dir" && i + 1 < argc) {
      parent = argv[++i];
    } else if (argument == "--kfinstal" && i + 1 < argc) {
      kfinstal = argv[++i];
    } else {
      std::fprintf(stderr, "usage: image_install [--runs N] [--dir PARENT] [--kfinstal PATH]\n");
      return 2;
    }
  }
  try {
    bench::ScratchDirectory scratch(parent);
    const fs::path dir = scratch.path();
    const fs::path disk = dir / "DISK1";
    const std::vector<bench::Typeface> typefaces = bench::writeDistributionDisk(disk, installCount);
    std::uint64_t bytes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(disk)) bytes += entry.file_size();
    const fs::path image = dir / "DISK1.img";
    std::string error;
    if (!forge::writeFatImage(disk, image, forge::fat16Disk(bytes), "BENCH SET", error))
      throw std::runtime_error(error);
    const fs::path c = dir / "C";
    fs::create_directories(c);
    fs::copy_file(fs::path(KF_SOURCE_DIR) / "examples" / "KFINSTAL.SCR", c / "KFINSTAL.SCR");
    const fs::path keys = dir / "install.keys";
    std::ofstream(keys) << "<Enter><Enter><Enter><Enter><F5><Enter><Enter><Esc>Y";
    int retired = 0;
    auto installFrom = [&](const fs::path& source) {
      const fs::path installed = c / "KFFONTS";
      if (fs::exists(installed)) fs::rename(installed, dir / ("retired" + std::to_string(retired++)));
      bench::settle();
      const Timed timed = runCounted({kfinstal, "--drive", "A:=" + source.string(), "--drive",
                                      "C:=" + c.string(), "--cwd", "C:\\", "--keys", keys.string()});
      for (const bench::Typeface& t : typefaces)
        for (const std::string& name : {t.description, t.outline})
          if (!fs::exists(installed / name) || fs::file_size(installed / name) != fs::file_size(disk / name))
            throw std::runtime_error(name + " was not installed whole from " + source.string());
      return timed;
    };
    std::vector<double> imageTimes, directoryTimes, ratios;
    Timed fromImage, fromDirectory;
    for (int round = 0; round < runs; ++round) {
      if (round % 2 == 0) fromImage = installFrom(image);
      fromDirectory = installFrom(disk);
      if (round % 2 == 1) fromImage = installFrom(image);
      imageTimes.push_back(fromImage.seconds);
      directoryTimes.push_back(fromDirectory.seconds);
      ratios.push_back(fromImage.seconds / fromDirectory.seconds);
    }
    const double ratio = bench::median(ratios);
    std::printf(
        "%-9s %-44s %8.1f ms  %-34s %8.1f ms  %6.2f  <= %-4.2f %-6s read calls %ld, from a directory %ld\n",
        "image", "40 typefaces (10 MB) from a FAT16 image", bench::median(imageTimes) * 1e3,
        "the same from a directory", bench::median(directoryTimes) * 1e3, ratio, 1.10,
        ratio <= 1.10 ? "met" : "MISSED", fromImage.readCalls, fromDirectory.readCalls);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "image_install: %s\n", failure.what());
    return 1;
  }
  return 0;
}
