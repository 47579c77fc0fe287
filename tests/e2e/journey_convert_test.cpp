// Converting the demo machine's drawings for the drawing program: two of them, and the ways the
// conversion is stopped. The copies left in C:\HV are read back with drwdump and byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "binary/binary.h"
#include "journey_driver.h"
#include "journey_routes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using namespace routes;

// Reading ends at the first token that is not a whole number, and the rest of the line is dropped
// without an error; the caller therefore checks the count.
std::vector<int> words(const std::string& line) {
  std::vector<int> out;
  std::istringstream in(line);
  for (int w; in >> w;) out.push_back(w);
  return out;
}

// SetUp keeps the bytes of the drawings' directory before the journey runs, so that a test can
// show afterwards that converting wrote copies and left the sources alone.
class ConvertJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one has to leave by itself
    // before it lists the machine's directory.
    if (IsSkipped()) return;
    for (const auto& entry : fs::directory_iterator(machine_.typefaceDirectory()))
      sources_.emplace_back(entry.path(), readFile(entry.path()));
  }

  // Sorted because a directory is listed in no fixed order, and the tests compare the whole list.
  // HRXFL.OVL is passed over, so an empty result means that no other file was left there.
  std::vector<std::string> drawingsInTheHostDirectory() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(machine_.hostDirectory()))
      if (entry.is_regular_file() && entry.path().filename() != "HRXFL.OVL")
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The copy is the source with the kind word 4 at offset 14 and every typeface number of kind 4
  // (but 3) replaced through the conversion table; every other byte as it was.
  void expectConvertedCopy(const std::string& name) const {
    SCOPED_TRACE(name);
    const std::string source = readFile(machine_.typefaceDirectory() / name);
    const std::string copy = readFile(machine_.hostDirectory() / name);
    int status = -1;
    const std::string dump =
        runTool({drwdumpBinary().string(), (machine_.hostDirectory() / name).string()}, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(dump.find("header check: 4"), std::string::npos) << dump;
    std::smatch table;
    // The captured number is the record's offset in the file, and the typeface numbers start 6
    // bytes after it: a record at 100 puts the eight words at 106 to 121.
    ASSERT_TRUE(std::regex_search(dump, table, std::regex("record [0-9]+ at ([0-9]+): type 454"))) << dump;
    const std::size_t items = std::stoul(table[1]) + 6;
    std::smatch kinds;
    ASSERT_TRUE(std::regex_search(dump, kinds, std::regex("type 418 [^\n]*\n *words:([^\n]*)"))) << dump;
    const std::vector<int> kind = words(kinds[1]);
    // The loop below reads kind[0] to kind[7], so a shorter line has to end the check here.
    ASSERT_EQ(kind.size(), 8u);
    // The sizes must agree before the last loop, which uses one index for both files.
    ASSERT_EQ(copy.size(), source.size());
    const std::map<int, int> conversions = conversionTable(machine_.driveC() / "KFINSTAL.SCR");
    for (std::size_t i = 0; i < 8; ++i) {
      const int before = binary::Reader(source).word(items + 2 * i);
      int expected = before;
      // A number missing from the table stays as it is, and the count() test keeps at() from
      // throwing for it. With an entry 5 to 9, a 5 of kind 4 becomes 9, while a 5 of another kind
      // stays 5.
      if (kind[i] == 4 && before != 3 && conversions.count(before)) expected = conversions.at(before);
      EXPECT_EQ(binary::Reader(copy).word(items + 2 * i), expected)
          << "typeface number " << i << " (kind " << kind[i] << ")";
    }
    EXPECT_EQ(binary::Reader(copy).word(14), 4);
    // Leaves out the two places checked above, the word at 14 and the 16 bytes of typeface
    // numbers, and stops at the first difference so that one shift does not report every byte
    // after it.
    for (std::size_t at = 0; at < copy.size(); ++at)
      if (at != 14 && at != 15 && (at < items || at >= items + 16) && copy[at] != source[at]) {
        ADD_FAILURE() << "byte " << at << " changed";
        break;
      }
  }

  void expectSourcesUnchanged() const {
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps the binary contents out of the failure
    // message.
    for (const auto& [path, bytes] : sources_) EXPECT_TRUE(readFile(path) == bytes) << path << " was changed";
  }

  std::vector<std::pair<fs::path, std::string>> sources_;
};

TEST_P(ConvertJourney, ConvertsTwoDrawingsAndTheSecondTimeGivesTheSameCopies) {
  // Marks the first entry and the last one; the second mark is the text that shows the keys were
  // read.
  const std::vector<Step> chooseTwo{{"<Space><End><Space>", "* SITEPLAN.DRW"},
                                    {"<Enter>", "The converted drawings are in C:\\HV."}};
  // The four steps without keys all look at the screen the list route ended on. The second pass
  // takes that route without its first step, because the program is already running.
  run({{},
       drawingList() +
           std::vector<Step>{
               // Only drawings of the kind the list takes: not the converted copy, the other kinds
               // or the file that is no drawing.
               {"", "LETTERS.DRW", "COPIED.DRW"},
               {"", "LOGO.DRW", "OLDPLAN.DRW"},
               {"", "NOTES.DRW", "README.DRW"},
               {"", "SITEPLAN.DRW", "SKETCH.DRW"},
           } +
           chooseTwo + part(drawingList(), 1) + chooseTwo + backToTheMenuAndLeave()});
  ASSERT_EQ(drawingsInTheHostDirectory(), (std::vector<std::string>{"LETTERS.DRW", "SITEPLAN.DRW"}));
  expectConvertedCopy("LETTERS.DRW");
  expectConvertedCopy("SITEPLAN.DRW");
  expectSourcesUnchanged();
}

TEST_P(ConvertJourney, EscInTheListConvertsNothing) {
  run({{},
       drawingList() + std::vector<Step>{{"<F5><Esc>", "Not finished"}, {"", "Convert drawings"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(drawingsInTheHostDirectory(), std::vector<std::string>{});
}

TEST_P(ConvertJourney, EnterWithNothingMarkedAsksForAMark) {
  // The second Enter closes the message: the list's heading must be back and the message gone.
  run({{},
       drawingList() +
           std::vector<Step>{{"<Enter>", "No drawing is marked."},
                             {"<Enter>", "Choose the drawings to convert", "No drawing is marked."},
                             {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(drawingsInTheHostDirectory(), std::vector<std::string>{});
}

// The message asks for 512 bytes beyond the 1024 free, so both drawings together take 1536. End
// and Space then take the mark off SITEPLAN.DRW, and LETTERS.DRW alone fits.
TEST_P(ConvertJourney, NotEnoughSpaceReturnsToTheListWithTheMarksKept) {
  // Two clusters of 512 bytes: one drawing and its directory entry fit, two drawings do not.
  run({{"--free", "C:=1024"},
       drawingList() +
           std::vector<Step>{{"<Space><End><Space><Enter>", "512 more bytes are needed."},
                             {"<Enter>", "* SITEPLAN.DRW", "more bytes are needed."},
                             // The list starts again at its first entry.
                             {"<End><Space>", "* LETTERS.DRW", "* SITEPLAN.DRW"},
                             {"<Enter>", "The converted drawings are in C:\\HV."}} +
           backToTheMenuAndLeave()});
  ASSERT_EQ(drawingsInTheHostDirectory(), std::vector<std::string>{"LETTERS.DRW"});
  expectConvertedCopy("LETTERS.DRW");
}

TEST_P(ConvertJourney, AWriteProtectedDiskAsksAndGivingUpConvertsNothing) {
  run({{"--write-protect", "C:"},
       drawingList() +
           std::vector<Step>{{"<F5><Enter>", "The disk is write-protected."},
                             {"", "Step 3 of 3: converting the drawings"},
                             {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(drawingsInTheHostDirectory(), std::vector<std::string>{});
  expectSourcesUnchanged();
}

INSTANTIATE_TEST_SUITE_P(Ways, ConvertJourney, everyWay(), wayName);

// Runs as a key script only, so it is a plain TEST that makes its own machine and looks through
// the directory without the fixture's helpers.
TEST(ConvertJourneyTypedAhead, EscWithTheEnterStopsBeforeTheFirstDrawing) {
  DemoMachine machine;
  KF_NEEDS_DEMO(machine);
  const JourneyResult result = runJourney(
      machine,
      {{},
       drawingList() +
           std::vector<Step>{{"<F5>[<Enter><Esc>]", "The work was stopped."}, {"<Enter>", "Not finished"}} +
           backToTheMenuAndLeave()},
      Way::keyScript);
  EXPECT_TRUE(result.completed);
  for (const auto& entry : fs::directory_iterator(machine.hostDirectory()))
    EXPECT_NE(entry.path().extension(), ".DRW") << entry.path();
}

}  // namespace
}  // namespace e2e
