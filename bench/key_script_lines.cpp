// Reading a key script of a million keys written on one line against the same keys one a line: the
// reader's cost follows the keys, not the length of their lines. Prints the median times of the two
// readings and the median of the paired ratios; exits 1 if a reading fails or gives other keys.
//
//   key_script_lines [--runs N] [--keys K]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/unattended/key_script.h"
#include "run_support.h"

namespace {

// The time of one reading in ms, or a negative value when it fails or does not give `keys` keys.
double timeReading(const std::string& text, std::size_t keys) {
  platform::KeyScript script;
  std::string error;
  const auto start = bench::Clock::now();
  const bool ok = platform::parseKeyScript(text, script, error);
  const std::chrono::duration<double, std::milli> took = bench::Clock::now() - start;
  if (!ok) std::fprintf(stderr, "key script refused: %s\n", error.c_str());
  return ok && script.steps.size() == keys ? took.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::size_t keys = 1000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--keys") == 0) keys = std::strtoul(argv[i + 1], nullptr, 10);
  }
  const std::string token = "<Down>";
  std::string oneLine, onLines;
  for (std::size_t k = 0; k < keys; ++k) {
    oneLine += token;
    onLines += token + "\n";
  }
  std::vector<double> lineTimes, linesTimes, ratios;
  for (int run = 0; run < runs; ++run) {
    const double line = timeReading(oneLine, keys);
    const double lines = timeReading(onLines, keys);
    if (line < 0 || lines < 0) return 1;
    lineTimes.push_back(line);
    linesTimes.push_back(lines);
    ratios.push_back(line / lines);
  }
  std::printf("%zu keys on one line %.1f ms, one a line %.1f ms, ratio %.2f (median of %d)\n", keys,
              bench::median(lineTimes), bench::median(linesTimes), bench::median(ratios), runs);
  return 0;
}
