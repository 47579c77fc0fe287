// Whole runs of kfinstal with --keys, each timed in the same round as its floor and its references on the
// same data, over several rounds; prints one table row per figure with the median of the paired ratios to
// the floor (the same files made in the same order with the same durability by a bare program, bench/floor)
// and its aim, and the ratios to cp and cp + sync for context:
//   install   40 typefaces (about 10 MB) from a one-diskette set   floor install; cp, then sync of each copy
//   build     host fonts for the 40 installed typefaces           floor build; cp of the outline files
//   scaling   time per typeface building 40 against building 5
//   convert   300 drawings                                         floor convert; cp (+ sync) of the drawings
//   start     to the first key wait of a one-screen script         a bare process start (true)
//   start64k  the same with a 65,504-byte script                   the same with a 1 KB script
//   install10 ten sets of 40 typefaces installed in turn into one directory (400 in all)
//   build400  host fonts for those 400 typefaces
//   convert10 ten directories of 300 drawings converted in turn into one directory (3,000 in all)
// Each scale row ("scale" in --rows; it brings the install, build and convert rows with it) is timed
// against its floor doing the same ten runs (or the one build), and its cost per item against the
// 40-typeface or 300-drawing row of the same round (aim: within 1.2). "Per item" is the whole scale
// job's time over its 400 typefaces or 3,000 drawings: what ten times the data costs a user, whatever
// part of it grows; the tenth run against the first and the floor's own per-item ratio are printed
// beside it, to tell growth in the program from growth in the file system.
// Exits 1 when a run did not do its work (files missing, wrong exit status); a missed aim is reported
// in the table, not in the exit status.
//
//   whole_run [--runs N] [--scale-runs N] [--dir PARENT] [--rows install,build,scaling,convert,start,scale]
//             [--keep] [--kfinstal PATH] [--against OTHER]
//
// --scale-runs N measures the scale rows in the first N rounds only (default: every round).
// --against OTHER also runs another build on the same data in every round of install, build, convert,
// start (1 KB script) and the scale rows, either one first in turn, and prints the median of the paired
// ratios: the machine's speed drifts too much from one minute to the next for two tables to be compared.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_data.h"
#include "run_support.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::timeProcess;

constexpr int installCount = 40;
constexpr int smallBuildCount = 5;
constexpr int drawingCount = 300;
constexpr int startRepeats = 15;  // start-up runs per round and script: each lasts only milliseconds
constexpr int scaleSets = 10;     // ten sets of typefaces, ten directories of drawings

struct Options {
  int runs = 5;
  int scaleRuns = 0;  // rounds that measure the scale rows too; 0: all
  fs::path parent = fs::temp_directory_path();
  std::string rows = "install,build,scaling,convert,start,scale";
  bool keep = false;                   // leave the data behind, for profiling a row by hand
  std::string kfinstal = KF_KFINSTAL;  // another build, to compare before and after
  std::string against;                 // a build to time in alternation with it
  bool listed(const std::string& row) const {
    return ("," + rows + ",").find("," + row + ",") != std::string::npos;
  }
  // The scale rows are measured against the 40-typeface and 300-drawing rows of the same round.
  bool wants(const std::string& row) const {
    return listed(row) || (listed("scale") && (row == "install" || row == "build" || row == "convert"));
  }
  bool scaleRound(int round) const { return listed("scale") && (scaleRuns <= 0 || round < scaleRuns); }
};

struct Row {
  std::string name;
  std::string work;
  double workTime = 0;
  std::string reference;
  double referenceTime = 0;
  double ratio = 0;
  double aim = 0;
  std::string context;  // the ratios to cp and cp + sync, where there are such references
  int decimals = 1;     // of the times in ms
};

void printRow(const Row& row) {
  const char* verdict = row.ratio <= row.aim ? "met" : "MISSED";
  if (row.reference.empty())
    std::printf("%-9s %-44s %8.*f ms  %-34s %8s     %6.2f  <= %-4.2f %-6s %s\n", row.name.c_str(),
                row.work.c_str(), row.decimals, row.workTime * 1e3, "", "", row.ratio, row.aim, verdict,
                row.context.c_str());
  else
    std::printf("%-9s %-44s %8.*f ms  %-34s %8.*f ms  %6.2f  <= %-4.2f %-6s %s\n", row.name.c_str(),
                row.work.c_str(), row.decimals, row.workTime * 1e3, row.reference.c_str(), row.decimals,
                row.referenceTime * 1e3, row.ratio, row.aim, verdict, row.context.c_str());
  std::fflush(stdout);
}

std::string context(std::map<std::string, std::vector<double>>& times, const std::string& row) {
  std::string text;
  char part[48];
  if (times.count(row + " cp ratio")) {
    std::snprintf(part, sizeof part, "x cp %.2f", median(times[row + " cp ratio"]));
    text += part;
  }
  if (times.count(row + " cp sync ratio")) {
    std::snprintf(part, sizeof part, "%sx cp + sync %.2f", text.empty() ? "" : ", ",
                  median(times[row + " cp sync ratio"]));
    text += part;
  }
  return text;
}

std::vector<std::string> pathsIn(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back((dir / name).string());
  return paths;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

double sum(const std::vector<double>& values) {
  return std::accumulate(values.begin(), values.end(), 0.0);
}

std::string twoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

void require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

std::size_t fileCount(const fs::path& dir, const std::string& extension) {
  std::size_t n = 0;
  if (fs::is_directory(dir))
    for (const fs::directory_entry& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == extension) ++n;
  return n;
}

// One drive C: for kfinstal: the sample script, and the host directory when it is needed.
fs::path makeDriveC(const fs::path& root, const std::string& script) {
  fs::create_directories(root);
  std::ofstream(root / "KFINSTAL.SCR", std::ios::binary) << script;
  return root;
}

std::string sampleScript() {
  std::ifstream in(fs::path(KF_SOURCE_DIR) / "examples" / "KFINSTAL.SCR", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WholeRun {
 public:
  WholeRun(const Options& options, const fs::path& scratch) : options_(options), dir_(scratch) {}

  void run() {
    const bool typefaces = options_.wants("install") || options_.wants("build") || options_.wants("scaling");
    if (typefaces) prepareTypefaces();
    if (options_.wants("convert")) prepareDrawings();
    if (options_.listed("scale")) prepareScale();
    if (options_.wants("start")) prepareStart();
    bench::settle();

    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < options_.runs; ++round) {
      if (options_.wants("install")) installRound(round, times);
      if (options_.wants("build") || options_.wants("scaling")) buildRound(round, times);
      if (options_.wants("convert")) convertRound(round, times);
      if (options_.scaleRound(round)) {
        installTenRound(round, times);
        build400Round(round, times);
        convertTenRound(round, times);
      }
      if (options_.wants("start")) startRound(times);
    }
    report(times);
  }

 private:
  std::string keysFile(const std::string& name, const std::string& keys) {
    const fs::path file = dir_ / (name + ".keys");
    std::ofstream(file) << keys;
    return file.string();
  }

  std::vector<std::string> kfinstal(const fs::path& c, const std::string& keys,
                                    const std::vector<std::string>& more = {}) {
    return run(options_.kfinstal, c, keys, more);
  }

  static std::vector<std::string> run(const std::string& binary, const fs::path& c, const std::string& keys,
                                      const std::vector<std::string>& more = {}) {
    return concat({binary, "--drive", "C:=" + c.string(), "--cwd", "C:\\", "--keys", keys}, more);
  }

  void prepareTypefaces() {
    std::printf("making %d typefaces of %zu KB ...\n", installCount, bench::outlineFileSize / 1024);
    std::fflush(stdout);
    disk_ = dir_ / "DISK1";
    typefaces_ = bench::writeDistributionDisk(disk_, installCount);
    for (const bench::Typeface& t : typefaces_) {
      installedNames_.push_back(t.description);
      installedNames_.push_back(t.outline);
      outlineNames_.push_back(t.outline);
    }
    installC_ = makeDriveC(dir_ / "INSTALL", sampleScript());
    // Start screen, install, drive A:, the proposed directory, mark all, copy; back in the menu, leave.
    installKeys_ = keysFile("install", "<Enter><Enter><Enter><Enter><F5><Enter><Enter><Esc>Y");
    for (auto [drive, count] : {std::pair{&build40C_, installCount}, std::pair{&build5C_, smallBuildCount}}) {
      *drive = makeDriveC(dir_ / ("BUILD" + std::to_string(count)), sampleScript());
      fs::create_directories(*drive / "KFFONTS");
      for (int k = 0; k < count; ++k)
        for (const std::string& name : {typefaces_[k].description, typefaces_[k].outline})
          fs::copy_file(disk_ / name, *drive / "KFFONTS" / name);
      bench::writeHostDirectory(*drive / "HV");
    }
    // Start screen, build, the typeface directory, the program's directory, mark all, build; leave.
    buildKeys_ = keysFile("build", "<Enter>b<Enter><Enter><Enter><F5><Enter><Enter><Esc>Y");
  }

  void prepareDrawings() {
    convertC_ = makeDriveC(dir_ / "CONVERT", sampleScript());
    drawings_ = bench::writeDrawings(convertC_ / "KFFONTS", drawingCount);
    bench::writeHostDirectory(convertC_ / "HV");
    std::uintmax_t bytes = 0;
    for (const std::string& name : drawings_) bytes += fs::file_size(convertC_ / "KFFONTS" / name);
    drawingMegabytes_ = static_cast<double>(bytes) / (1 << 20);
    // Start screen, convert, the drawings' directory, the program's directory, mark all, convert; leave.
    convertKeys_ = keysFile("convert", "<Enter>c<Enter><Enter><Enter><F5><Enter><Enter><Esc>Y");
  }

  void prepareStart() {
    smallStartC_ = makeDriveC(dir_ / "START1K", bench::startScript(1024));
    largeStartC_ = makeDriveC(dir_ / "START64K", bench::startScript(bench::largestScript));
    startKeys_ = keysFile("start", "<Esc>");
  }

  // Each reference writes where the work wrote, into a directory made afresh the same way, and an
  // earlier output is moved aside, not deleted, until the end: ext4 without a journal passes over
  // inodes freed in the last 30 seconds when it allocates new ones, and how many it meets depends on
  // where the directory lies, so either side could otherwise pay for the other's deletions.
  void retire(const fs::path& path) {
    if (!fs::exists(path)) return;
    const fs::path retired = dir_ / "retired";
    fs::create_directories(retired);
    fs::rename(path, retired / std::to_string(retiredCount_++));
  }

  void freshDirectory(const fs::path& dir) {
    retire(dir);
    fs::create_directories(dir);
  }

  double installOnce(const std::string& binary) {
    const fs::path installed = installC_ / "KFFONTS";
    retire(installed);
    bench::settle();
    const double time =
        timeProcess(run(binary, installC_, installKeys_, {"--drive", "A:=" + disk_.string()}), 255);
    require(fileCount(installed, ".OLN") == installCount && fileCount(installed, ".TDF") == installCount,
            "the install did not install every typeface");
    for (const std::string& name : installedNames_)
      require(fs::file_size(installed / name) == fs::file_size(disk_ / name), name + " was not copied whole");
    return time;
  }

  // The program's runs and the floor's in a round, the floor after them in two rounds of four and
  // before them in the other two: a run's place in the round (after which deletions, with what in the
  // page cache) must not count for one side.
  static void inTurn(int round, const std::function<void()>& program, const std::function<void()>& floor) {
    if (round % 4 >= 2) {
      floor();
      program();
    } else {
      program();
      floor();
    }
  }

  // This build's time, and, with --against, its ratio to the other build's on the same data.
  double paired(int round, const std::string& row, std::map<std::string, std::vector<double>>& times,
                const std::function<double(const std::string&)>& once) {
    return pairedRuns(round, row, times, [&](const std::string& b) { return std::vector<double>{once(b)}; })
        .front();
  }

  void installRound(int round, std::map<std::string, std::vector<double>>& times) {
    const fs::path copy = installC_ / "KFFONTS";
    double work = 0, floor = 0;
    inTurn(
        round,
        [&] { work = paired(round, "install", times, [&](const std::string& b) { return installOnce(b); }); },
        [&] {
          retire(copy);
          bench::settle();
          floor = timeProcess(concat({KF_FLOOR, "install", disk_.string(), copy.string()}, installedNames_));
          for (const std::string& name : installedNames_)
            require(fs::file_size(copy / name) == fs::file_size(disk_ / name),
                    name + ": the floor did not copy it");
        });
    freshDirectory(copy);
    bench::settle();
    const double reference = bench::seconds([&] {
      timeProcess(concat({"cp"}, concat(pathsIn(disk_, installedNames_), {copy.string()})));
      timeProcess(concat({"sync"}, pathsIn(copy, installedNames_)));
    });
    times["install"].push_back(work);
    times["install floor"].push_back(floor);
    times["install ratio"].push_back(work / floor);
    times["install cp sync ratio"].push_back(work / reference);
  }

  double buildOnce(const fs::path& c, int count, const std::string& binary) {
    return buildOnce(c, std::vector<bench::Typeface>(typefaces_.begin(), typefaces_.begin() + count), binary);
  }

  double buildOnce(const fs::path& c, const std::vector<bench::Typeface>& built, const std::string& binary) {
    const fs::path fonts = c / "HV" / "FONTS";
    retire(fonts);
    bench::settle();
    const double time = timeProcess(run(binary, c, buildKeys_), 255);
    require(fileCount(fonts, ".OXF") == built.size(), "the build did not write every font");
    for (const bench::Typeface& typeface : built) {
      fs::path oxf = fonts / typeface.outline;
      oxf.replace_extension(".OXF");
      require(fs::file_size(oxf) > bench::outlineFileSize, oxf.string() + " is too short");
    }
    return time;
  }

  void buildRound(int round, std::map<std::string, std::vector<double>>& times) {
    const fs::path copy = build40C_ / "HV" / "FONTS";
    const fs::path sizes = dir_ / "OXF";  // what the real build wrote, whose sizes the floor writes
    // The floor writes the sizes the real build wrote, so the first round's build comes first.
    double work = 0, floor = 0;
    inTurn(
        fs::exists(sizes) ? round : 0,
        [&] {
          work = paired(round, "build", times,
                        [&](const std::string& b) { return buildOnce(build40C_, installCount, b); });
          if (!fs::exists(sizes)) fs::copy(copy, sizes);
        },
        [&] {
          retire(copy);
          bench::settle();
          floor = timeProcess(
              concat({KF_FLOOR, "build", (build40C_ / "KFFONTS").string(), copy.string(), sizes.string()},
                     outlineNames_));
          require(fileCount(copy, ".OXF") == static_cast<std::size_t>(installCount),
                  "the floor did not build");
        });
    freshDirectory(copy);
    bench::settle();
    const double reference =
        timeProcess(concat({"cp"}, concat(pathsIn(build40C_ / "KFFONTS", outlineNames_), {copy.string()})));
    const double small = buildOnce(build5C_, smallBuildCount, options_.kfinstal);
    times["build"].push_back(work);
    times["build floor"].push_back(floor);
    times["build ratio"].push_back(work / floor);
    times["build cp ratio"].push_back(work / reference);
    times["build 5"].push_back(small);
    times["scaling ratio"].push_back((work / installCount) / (small / smallBuildCount));
  }

  // Whether a drawing carries the mark of a converted one in its header.
  static bool converted(const fs::path& drawing) {
    std::ifstream in(drawing, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    return header[14] == 4;
  }

  double convertOnce(const std::string& binary) {
    const fs::path host = convertC_ / "HV";
    freshDirectory(host);
    bench::writeHostDirectory(host);
    bench::settle();
    const double time = timeProcess(run(binary, convertC_, convertKeys_), 255);
    require(fileCount(host, ".DRW") == drawingCount, "the conversion did not write every drawing");
    require(converted(host / drawings_.front()), "the first drawing was not converted");
    return time;
  }

  void convertRound(int round, std::map<std::string, std::vector<double>>& times) {
    const fs::path copy = convertC_ / "HV";
    double work = 0, floor = 0;
    inTurn(
        round,
        [&] { work = paired(round, "convert", times, [&](const std::string& b) { return convertOnce(b); }); },
        [&] {
          freshDirectory(copy);
          bench::writeHostDirectory(copy);
          bench::settle();
          floor = timeProcess(
              concat({KF_FLOOR, "convert", (convertC_ / "KFFONTS").string(), copy.string()}, drawings_));
          require(fileCount(copy, ".DRW") == drawingCount, "the floor did not convert every drawing");
        });
    freshDirectory(copy);
    bench::settle();
    const std::vector<std::string> sources = pathsIn(convertC_ / "KFFONTS", drawings_);
    const double reference = timeProcess(concat({"cp"}, concat(sources, {copy.string()})));
    freshDirectory(copy);
    bench::settle();
    const double durable = bench::seconds([&] {
      timeProcess(concat({"cp"}, concat(sources, {copy.string()})));
      timeProcess(concat({"sync"}, pathsIn(copy, drawings_)));
    });
    times["convert"].push_back(work);
    times["convert floor"].push_back(floor);
    times["convert ratio"].push_back(work / floor);
    times["convert cp ratio"].push_back(work / reference);
    times["convert cp sync ratio"].push_back(work / durable);
  }

  // Many short runs, each 64 KB run next to a 1 KB one, and each 1 KB run next to a bare process
  // start: the ratios are the medians over the pairs.
  void startRound(std::map<std::string, std::vector<double>>& times) {
    for (int i = 0; i < startRepeats; ++i) {
      const double bare = timeProcess({"true"});
      const auto once = [&](const fs::path& c) { return timeProcess(kfinstal(c, startKeys_), 255); };
      // With --against, the other build on the 1 KB script, right before or right after this one.
      const bool pairing = !options_.against.empty();
      const auto other = [&] { return timeProcess(run(options_.against, smallStartC_, startKeys_), 255); };
      double small = 0, large = 0, against = 0;
      if (i % 2) {  // either one first in turn, so that neither gains from going second
        if (pairing) against = other();
        small = once(smallStartC_);
        large = once(largeStartC_);
      } else {
        large = once(largeStartC_);
        small = once(smallStartC_);
        if (pairing) against = other();
      }
      if (pairing) times["start against"].push_back(small / against);
      times["start 1k"].push_back(small);
      times["start 64k"].push_back(large);
      times["start64k ratio"].push_back(large / small);
      times["start bare"].push_back(bare);
      times["start ratio"].push_back(small / bare);
    }
  }

  // Ten times the data: nine more distribution sets of 40 (the first set is the install row's own), a
  // drive whose typeface directory holds all 400, and ten directories of 300 drawings.
  void prepareScale() {
    std::printf("making %d more typefaces and %d drawings for the scale rows ...\n",
                installCount * (scaleSets - 1), drawingCount * scaleSets);
    std::fflush(stdout);
    scaleDisks_ = {disk_};
    allTypefaces_ = typefaces_;
    for (int set = 1; set < scaleSets; ++set) {
      scaleDisks_.push_back(dir_ / ("SET" + twoDigits(set + 1)));
      const std::vector<bench::Typeface> made =
          bench::writeDistributionDisk(scaleDisks_.back(), installCount, installCount * set + 1);
      allTypefaces_.insert(allTypefaces_.end(), made.begin(), made.end());
    }
    for (int set = 0; set < scaleSets; ++set) {
      std::vector<std::string> names;
      for (int k = 0; k < installCount; ++k) {
        const bench::Typeface& t = allTypefaces_[installCount * set + k];
        names.push_back(t.description);
        names.push_back(t.outline);
      }
      setNames_.push_back(names);
    }
    for (const bench::Typeface& t : allTypefaces_) allOutlineNames_.push_back(t.outline);
    scaleInstallC_ = makeDriveC(dir_ / "INSTALL10", sampleScript());

    build400C_ = makeDriveC(dir_ / "BUILD400", sampleScript());
    fs::create_directories(build400C_ / "KFFONTS");
    for (int set = 0; set < scaleSets; ++set)
      for (const std::string& name : setNames_[set])
        fs::copy_file(scaleDisks_[set] / name, build400C_ / "KFFONTS" / name);
    bench::writeHostDirectory(build400C_ / "HV");

    convert10C_ = makeDriveC(dir_ / "CONVERT10", sampleScript());
    bench::writeHostDirectory(convert10C_ / "HV");
    std::uintmax_t bytes = 0;
    for (int set = 0; set < scaleSets; ++set) {
      const std::string directory = "DRAW" + twoDigits(set + 1);
      drawingSets_.push_back(
          bench::writeDrawings(convert10C_ / directory, drawingCount, drawingCount * set + 1));
      for (const std::string& name : drawingSets_.back())
        bytes += fs::file_size(convert10C_ / directory / name);
      // As the convert row's keys, with the drawings' directory typed over the proposed one.
      convertTenKeys_.push_back(
          keysFile("convert" + twoDigits(set + 1),
                   "<Enter>c<Enter><Esc>C:\\" + directory + "<Enter><Enter><F5><Enter><Enter><Esc>Y"));
    }
    scaleDrawingMegabytes_ = static_cast<double>(bytes) / (1 << 20);
  }

  // As paired(), for the scale rows: each side is a series of runs; returns this build's runs.
  std::vector<double> pairedRuns(int round, const std::string& row,
                                 std::map<std::string, std::vector<double>>& times,
                                 const std::function<std::vector<double>(const std::string&)>& once) {
    if (options_.against.empty()) return once(options_.kfinstal);
    std::vector<double> work, other;
    if (round % 2) {
      other = once(options_.against);
      work = once(options_.kfinstal);
    } else {
      work = once(options_.kfinstal);
      other = once(options_.against);
    }
    times[row + " against"].push_back(sum(work) / sum(other));
    return work;
  }

  // The figures of a scale row that are ten runs, against the one run of its 40-typeface or
  // 300-drawing row in the same round (`base` and `baseFloor`).
  static void recordTen(const std::string& row, const std::vector<double>& work,
                        const std::vector<double>& floor, double base, double baseFloor,
                        std::map<std::string, std::vector<double>>& times) {
    times[row].push_back(sum(work));
    times[row + " floor"].push_back(sum(floor));
    times[row + " ratio"].push_back(sum(work) / sum(floor));
    times[row + " per item"].push_back(sum(work) / scaleSets);
    times[row + " base"].push_back(base);
    times[row + " per item ratio"].push_back(sum(work) / (scaleSets * base));
    times[row + " tenth"].push_back(work.back() / work.front());
    times[row + " floor per item ratio"].push_back(sum(floor) / (scaleSets * baseFloor));
    times[row + " floor tenth"].push_back(floor.back() / floor.front());
    for (int set = 0; set < scaleSets; ++set) {
      times[row + " run " + std::to_string(set)].push_back(work[set]);
      times[row + " floor run " + std::to_string(set)].push_back(floor[set]);
    }
  }

  std::vector<double> installTenOnce(const std::string& binary) {
    const fs::path installed = scaleInstallC_ / "KFFONTS";
    retire(installed);
    std::vector<double> runs;
    for (int set = 0; set < scaleSets; ++set) {
      bench::settle();
      const std::vector<std::string> disk = {"--drive", "A:=" + scaleDisks_[set].string()};
      runs.push_back(timeProcess(run(binary, scaleInstallC_, installKeys_, disk), 255));
      const std::size_t count = static_cast<std::size_t>(installCount * (set + 1));
      require(fileCount(installed, ".OLN") == count && fileCount(installed, ".TDF") == count,
              "install " + std::to_string(set + 1) + " of the scale row did not install every typeface");
    }
    for (int set = 0; set < scaleSets; ++set)
      for (const std::string& name : setNames_[set])
        require(fs::file_size(installed / name) == fs::file_size(scaleDisks_[set] / name),
                name + " was not copied whole");
    return runs;
  }

  void installTenRound(int round, std::map<std::string, std::vector<double>>& times) {
    const std::vector<double> work =
        pairedRuns(round, "install10", times, [&](const std::string& b) { return installTenOnce(b); });
    const fs::path copy = scaleInstallC_ / "KFFONTS";
    retire(copy);
    std::vector<double> floor;
    for (int set = 0; set < scaleSets; ++set) {
      bench::settle();
      floor.push_back(timeProcess(
          concat({KF_FLOOR, "install", scaleDisks_[set].string(), copy.string()}, setNames_[set])));
    }
    require(fileCount(copy, ".OLN") == allTypefaces_.size(), "the floor did not install every typeface");
    recordTen("install10", work, floor, times["install"].back(), times["install floor"].back(), times);
  }

  void build400Round(int round, std::map<std::string, std::vector<double>>& times) {
    const double work = paired(round, "build400", times,
                               [&](const std::string& b) { return buildOnce(build400C_, allTypefaces_, b); });
    const fs::path copy = build400C_ / "HV" / "FONTS";
    const fs::path sizes = dir_ / "OXF400";
    if (!fs::exists(sizes)) fs::copy(copy, sizes);
    retire(copy);
    bench::settle();
    const double floor = timeProcess(
        concat({KF_FLOOR, "build", (build400C_ / "KFFONTS").string(), copy.string(), sizes.string()},
               allOutlineNames_));
    require(fileCount(copy, ".OXF") == allTypefaces_.size(), "the floor did not build every font");
    const double base = times["build"].back(), baseFloor = times["build floor"].back();
    const double perBase = static_cast<double>(allTypefaces_.size()) / installCount;
    times["build400"].push_back(work);
    times["build400 floor"].push_back(floor);
    times["build400 ratio"].push_back(work / floor);
    times["build400 per item"].push_back(work / perBase);
    times["build400 base"].push_back(base);
    times["build400 per item ratio"].push_back(work / (perBase * base));
    times["build400 floor per item ratio"].push_back(floor / (perBase * baseFloor));
  }

  std::vector<double> convertTenOnce(const std::string& binary) {
    const fs::path host = convert10C_ / "HV";
    freshDirectory(host);
    bench::writeHostDirectory(host);
    std::vector<double> runs;
    for (int set = 0; set < scaleSets; ++set) {
      bench::settle();
      runs.push_back(timeProcess(run(binary, convert10C_, convertTenKeys_[set]), 255));
      require(fileCount(host, ".DRW") == static_cast<std::size_t>(drawingCount * (set + 1)),
              "conversion " + std::to_string(set + 1) + " of the scale row did not write every drawing");
      require(converted(host / drawingSets_[set].front()),
              "conversion " + std::to_string(set + 1) + " of the scale row did not convert");
    }
    return runs;
  }

  void convertTenRound(int round, std::map<std::string, std::vector<double>>& times) {
    const std::vector<double> work =
        pairedRuns(round, "convert10", times, [&](const std::string& b) { return convertTenOnce(b); });
    const fs::path copy = convert10C_ / "HV";
    freshDirectory(copy);
    bench::writeHostDirectory(copy);
    std::vector<double> floor;
    for (int set = 0; set < scaleSets; ++set) {
      bench::settle();
      const std::string source = (convert10C_ / ("DRAW" + twoDigits(set + 1))).string();
      floor.push_back(timeProcess(concat({KF_FLOOR, "convert", source, copy.string()}, drawingSets_[set])));
    }
    require(fileCount(copy, ".DRW") == static_cast<std::size_t>(drawingCount * scaleSets),
            "the floor did not convert every drawing");
    recordTen("convert10", work, floor, times["convert"].back(), times["convert floor"].back(), times);
  }

  // A scale row and its per-item line.
  void printScaleRows(std::map<std::string, std::vector<double>>& times, const std::string& row,
                      const std::string& work, const std::string& floor, double aim, const std::string& item,
                      double items) {
    char context[96] = "";
    if (times.count(row + " tenth"))
      std::snprintf(context, sizeof context, "tenth run x first %.2f, the floor's %.2f",
                    median(times[row + " tenth"]), median(times[row + " floor tenth"]));
    printRow({row, work, median(times[row]), floor, median(times[row + " floor"]),
              median(times[row + " ratio"]), aim, context});
    std::snprintf(context, sizeof context, "the floor's own %.2f",
                  median(times[row + " floor per item ratio"]));
    printRow({"", "per " + item + " against the row of " + std::to_string(static_cast<int>(items)),
              median(times[row + " per item"]) / items, "per " + item + " of that row",
              median(times[row + " base"]) / items, median(times[row + " per item ratio"]), 1.2, context, 2});
    if (!times.count(row + " run 0")) return;
    for (const char* side : {" run ", " floor run "}) {
      std::printf("%-9s %-44s", "", side[1] == 'r' ? "runs 1 to 10 (ms)" : "the floor's runs 1 to 10 (ms)");
      for (int set = 0; set < scaleSets; ++set)
        std::printf(" %6.1f", median(times[row + side + std::to_string(set)]) * 1e3);
      std::printf("\n");
    }
  }

  void report(std::map<std::string, std::vector<double>>& times) {
    std::printf("\n(ratio: the median of the ratios of work to floor measured side by side)\n");
    std::printf("%-9s %-44s %11s  %-34s %11s  %6s  %s\n", "row", "work", "median", "floor", "median", "ratio",
                "aim");
    if (options_.wants("install"))
      printRow({"install", "40 typefaces (10 MB), one diskette, --keys", median(times["install"]),
                "the same files, flushed and renamed", median(times["install floor"]),
                median(times["install ratio"]), 1.10, context(times, "install")});
    if (options_.wants("build"))
      printRow({"build", "host fonts for 40 typefaces, --keys", median(times["build"]),
                "outlines read, fonts written, flushed", median(times["build floor"]),
                median(times["build ratio"]), 1.25, context(times, "build")});
    if (options_.wants("scaling")) {
      char work[64];
      std::snprintf(work, sizeof work, "per typeface: 40 at %.1f ms, 5 at %.1f ms",
                    median(times["build"]) / installCount * 1e3,
                    median(times["build 5"]) / smallBuildCount * 1e3);
      printRow({"scaling", work, median(times["build"]) / installCount, "", 0, median(times["scaling ratio"]),
                1.2, ""});
    }
    if (options_.wants("convert")) {
      char work[64];
      std::snprintf(work, sizeof work, "%d drawings (%.1f MB), --keys", drawingCount, drawingMegabytes_);
      printRow({"convert", work, median(times["convert"]), "copied, patched, flushed, renamed",
                median(times["convert floor"]), median(times["convert ratio"]), 1.10,
                context(times, "convert")});
    }
    if (options_.wants("start")) {
      printRow({"start", "to the first key wait, 1 KB script, --keys", median(times["start 1k"]),
                "a bare process start (true)", median(times["start bare"]), median(times["start ratio"]), 1.6,
                ""});
      printRow({"start64k", "the same with a 65,504-byte script", median(times["start 64k"]),
                "the same with a 1 KB script", median(times["start 1k"]), median(times["start64k ratio"]),
                1.2, ""});
    }
    if (options_.listed("scale")) {
      char work[64];
      printScaleRows(times, "install10", "400 typefaces: ten sets of 40 in turn", "the same ten installs",
                     1.10, "typeface", installCount);
      printScaleRows(times, "build400", "host fonts for the 400 typefaces", "the same build of 400", 1.25,
                     "typeface", installCount);
      std::snprintf(work, sizeof work, "3,000 drawings (%.0f MB): ten runs of 300", scaleDrawingMegabytes_);
      printScaleRows(times, "convert10", work, "the same ten conversions", 1.10, "drawing", drawingCount);
      const int scaleRounds =
          options_.scaleRuns > 0 ? std::min(options_.scaleRuns, options_.runs) : options_.runs;
      if (scaleRounds == 1 && options_.runs > 1)
        std::printf("(install10, build400, convert10: the first round only)\n");
      else if (scaleRounds < options_.runs)
        std::printf("(install10, build400, convert10: the median of the first %d rounds)\n", scaleRounds);
    }
    if (options_.against.empty()) return;
    std::printf("\nagainst %s (the median of the paired ratios; below 1: this build is faster)\n",
                options_.against.c_str());
    for (const char* row : {"install", "build", "convert", "start", "install10", "build400", "convert10"})
      if (times.count(std::string(row) + " against"))
        std::printf("%-9s %6.3f\n", row, median(times[std::string(row) + " against"]));
  }

  Options options_;
  fs::path dir_;
  int retiredCount_ = 0;
  fs::path disk_, installC_, build40C_, build5C_, convertC_, smallStartC_, largeStartC_;
  std::vector<bench::Typeface> typefaces_;
  std::vector<std::string> installedNames_, outlineNames_, drawings_;
  std::string installKeys_, buildKeys_, convertKeys_, startKeys_;
  double drawingMegabytes_ = 0;
  // The scale rows' data.
  std::vector<fs::path> scaleDisks_;
  std::vector<bench::Typeface> allTypefaces_;
  std::vector<std::vector<std::string>> setNames_, drawingSets_;
  std::vector<std::string> allOutlineNames_, convertTenKeys_;
  fs::path scaleInstallC_, build400C_, convert10C_;
  double scaleDrawingMegabytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const bool valued = i + 1 < argc;
    if (std::strcmp(argv[i], "--keep") == 0) {
      options.keep = true;
    } else if (valued && std::strcmp(argv[i], "--runs") == 0) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (valued && std::strcmp(argv[i], "--scale-runs") == 0) {
      options.scaleRuns = std::max(1, std::atoi(argv[++i]));
    } else if (valued && std::strcmp(argv[i], "--dir") == 0) {
      options.parent = argv[++i];
    } else if (valued && std::strcmp(argv[i], "--rows") == 0) {
      options.rows = argv[++i];
    } else if (valued && std::strcmp(argv[i], "--kfinstal") == 0) {
      options.kfinstal = argv[++i];
    } else if (valued && std::strcmp(argv[i], "--against") == 0) {
      options.against = argv[++i];
    } else {
      std::fprintf(stderr, "whole_run: unknown or incomplete option %s\n", argv[i]);
      return 2;
    }
  }
  try {
    bench::ScratchDirectory scratch(options.parent);
    if (options.keep) scratch.keep();
    std::printf("whole runs of %s, median of %d rounds, %u cores, data in %s\n", options.kfinstal.c_str(),
                options.runs, std::thread::hardware_concurrency(), options.parent.c_str());
    WholeRun(options, scratch.path()).run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "whole_run: %s\n", error.what());
    return 1;
  }
  return 0;
}
