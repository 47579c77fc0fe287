// The journeys without faults leave exactly the files they should, and a thinned-out sweep (a few
// operations of each journey for each fault, and kills) passes its checks. `fault_sweep` runs the
// whole sweep.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "fault_sweep/sweep.h"

namespace sweep {

// For the test names ctest lists.
void PrintTo(Journey journey, std::ostream* out) {
  *out << journeyName(journey);
}
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of Fault
// itself and not in the unnamed one below.
void PrintTo(Fault fault, std::ostream* out) {
  *out << faultName(fault);
}

namespace {

std::filesystem::path scratchDirectory() {
  return std::filesystem::temp_directory_path() / ("kfsweep-test-" + std::to_string(getpid()));
}

// The fault-free run is made on first use and shared by all tests of the process, which must
// therefore leave it unchanged. The reference stays valid while other journeys are added, because
// a std::map does not move its elements.
const Baseline& baselineOf(Journey journey) {
  static std::map<Journey, Baseline> baselines;
  auto found = baselines.find(journey);
  if (found == baselines.end())
    found = baselines.emplace(journey, runBaseline(journey, scratchDirectory())).first;
  return found->second;
}

// A missing file gives a fixed marker of 9 characters and not an exception. A check for more than
// 100 bytes therefore also proves that the file exists. The marker is static, so the returned
// reference outlives the call.
const std::string& fileOf(const Snapshot& files, const std::string& path) {
  static const std::string missing = "(missing)";
  auto it = files.find(path);
  return it == files.end() ? missing : it->second;
}

class FaultFreeJourney : public ::testing::TestWithParam<Journey> {};

TEST_P(FaultFreeJourney, QuitsNormallyHavingMetOnlyScreensItKnows) {
  const Baseline& baseline = baselineOf(GetParam());
  // 255 is the status of a normal quit here; any other ending describes itself differently, and
  // the failure message then shows it.
  EXPECT_EQ(baseline.outcome.describe(), "exit 255");
  EXPECT_EQ(baseline.outcome.unknownScreens, 0u);
  EXPECT_EQ(baseline.outcome.bareArgumentMarks, 0u);
  // The sweeps plan their runs from these operations, so a journey that ended early would leave
  // them little to test.
  EXPECT_GT(baseline.operations.size(), 20u);
  for (const Operation& op : baseline.operations) EXPECT_FALSE(op.kind.empty()) << op.text;
}

INSTANTIATE_TEST_SUITE_P(Journeys, FaultFreeJourney, ::testing::ValuesIn(allJourneys),
                         [](const auto& param) { return std::string(journeyName(param.param)); });

TEST(FaultFreeInstall, ReplacesTheOldTypefaceAndInstallsTheOthersFromBothDiskettes) {
  const Baseline& baseline = baselineOf(Journey::install);
  const Snapshot& after = baseline.outcome.files;
  for (const char* file : {"DISK1/KF2001.TDF", "DISK1/QV002001.OLN", "DISK1/KF2002.TDF", "DISK2/QV002002.OLN",
                           "DISK2/KF2003.TDF", "DISK2/QV002003.OLN"}) {
    // Dropping the 6 characters of "DISK1/" turns "DISK1/KF2001.TDF" into "KF2001.TDF", the name
    // under which it is installed.
    const std::string name = std::string(file).substr(6);
    // Comparing inside EXPECT_TRUE keeps up to 20000 bytes of binary data out of the failure
    // message.
    EXPECT_TRUE(fileOf(after, "C/KFFONTS/" + name) == fileOf(after, file)) << name;
  }
  // The fixture already has a file of this name, so its presence alone proves nothing; the content
  // must have changed.
  EXPECT_TRUE(fileOf(pristineFixture(Journey::install), "C/KFFONTS/QV002001.OLN") !=
              fileOf(after, "C/KFFONTS/QV002001.OLN"));
  // No work file may stay behind once the run has ended normally.
  EXPECT_EQ(after.count("C/KFFONTS/KF0001XX.TMP") + after.count("C/KFFONTS/KF0002XX.TMP"), 0u);
}

TEST(FaultFreeBuild, WritesAHostFontFileForEachTypefaceInPlaceOfTheOldOne) {
  const Snapshot& after = baselineOf(Journey::build).outcome.files;
  const std::string& rebuilt = fileOf(after, "C/HV/FONTS/QV002001.OXF");
  // The old font file is a byte pattern of 700 bytes, so an untouched file fails here although it
  // would pass the size check below.
  EXPECT_TRUE(rebuilt != fileOf(pristineFixture(Journey::build), "C/HV/FONTS/QV002001.OXF"));
  EXPECT_GT(rebuilt.size(), 100u);
  EXPECT_GT(fileOf(after, "C/HV/FONTS/QV002002.OXF").size(), 100u);
  EXPECT_EQ(after.count("C/HV/FONTS/KF0001XX.TMP"), 0u);
}

TEST(FaultFreeConvert, CopiesEveryListedDrawingMarkedAsConverted) {
  const Snapshot& before = pristineFixture(Journey::convert);
  const Snapshot& after = baselineOf(Journey::convert).outcome.files;
  int copied = 0, converted = 0;
  for (const auto& [path, bytes] : after) {
    if (path.rfind("C/HV/", 0) != 0) continue;
    // Cutting the 5 characters of "C/HV/" gives the drawing's name, under which its source lies in
    // the typeface directory.
    const std::string source = fileOf(before, "C/KFFONTS/" + path.substr(5));
    // This has to stop the test for a short file, since bytes 13 and 14 are read next.
    ASSERT_GT(bytes.size(), 15u) << path;
    EXPECT_EQ(bytes[13], 3) << path;
    // An earlier copy left in place is 300 bytes of pattern, and this comparison with the source,
    // like the check of byte 13, guards against it.
    EXPECT_EQ(bytes.size(), source.size()) << path;
    ++copied;
    // Only a drawing whose typefaces the table changes is marked; the others are plain copies.
    if (bytes[14] == 4)
      ++converted;
    else
      EXPECT_TRUE(bytes == source) << path;
  }
  // The loop above also passes when it meets no file at all, so the number of copies is checked,
  // and one of them must really have been changed.
  EXPECT_GE(copied, 3);
  EXPECT_GE(converted, 1);
  EXPECT_EQ(after.count("C/HV/KF0001XX.TMP"), 0u);
}

// A few operations of each journey for each fault: the whole sweep takes minutes, this seconds.
class ThinSweep : public ::testing::TestWithParam<std::tuple<Journey, Fault>> {};

TEST_P(ThinSweep, EveryRunQuitsAndLeavesOnlyOldOrNewFiles) {
  const auto [journey, fault] = GetParam();
  const Baseline& baseline = baselineOf(journey);
  // The plan rests on the fault-free run, so a baseline that did not quit normally makes the runs
  // below meaningless.
  ASSERT_EQ(baseline.outcome.describe(), "exit 255");
  const std::vector<PlannedRun> all = planRuns(baseline, fault);
  ASSERT_FALSE(all.empty());
  // The step aims at five runs or a few more: 52 planned runs give a step of 10. With 3 planned
  // runs the division gives 0, raised to 1, so all 3 are made, and the minimum expected below is
  // then 3 and not 5.
  const unsigned every = std::max<unsigned>(1, static_cast<unsigned>(all.size() / 5));
  const Figures figures = sweepRuns(baseline, planRuns(baseline, fault, every), scratchDirectory());
  EXPECT_GE(figures.runs, std::min<unsigned>(5, static_cast<unsigned>(all.size())));
  for (const std::string& finding : figures.findings) ADD_FAILURE() << finding;
}

INSTANTIATE_TEST_SUITE_P(JourneysAndFaults, ThinSweep,
                         ::testing::Combine(::testing::ValuesIn(allJourneys), ::testing::ValuesIn(allFaults)),
                         [](const auto& param) {
                           // A fault name may contain a dash, which GoogleTest does not accept in
                           // a test name, so install with not-ready becomes install_not_ready.
                           std::string name = std::string(journeyName(std::get<0>(param.param))) + "_" +
                                              faultName(std::get<1>(param.param));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace sweep
