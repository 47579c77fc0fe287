// Building host font files for the typefaces installed on the demo machine: all of them, and the ways
// the build is stopped or refused. The files left in the fonts directory are read back with oxfdump.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "journey_driver.h"
#include "journey_routes.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using namespace routes;

// What oxfdump says of a host font file.
struct HostFont {
  // The exit status of oxfdump; 0 means it accepted the file.
  int status = -1;
  // A number stays -1 when its line is missing from the output, so it cannot pass for a real size
  // or offset. outlineAt is the offset given in the list of fields, outlineCopyAt the one on the
  // line about the copy itself.
  long size = -1, outlineAt = -1, outlineCopyAt = -1, outlineLength = -1;
  std::string signature, faceName;
  int faceNumber = -1, capHeight = -1, xHeight = -1;
};

// Runs oxfdump once and picks the values out of its text with one pattern each. Nothing is
// asserted here: missing lines leave -1 or an empty string, and expectHostFonts judges them.
HostFont dumpHostFont(const fs::path& file) {
  HostFont font;
  const std::string out = runTool({oxfdumpBinary().string(), file.string()}, font.status);
  std::smatch m;
  // Gives the first group of the pattern as a number, or -1 without a match. The leading line
  // break in most patterns ties them to the start of a line, so the same words elsewhere do not
  // match.
  auto number = [&](const char* pattern) {
    return std::regex_search(out, m, std::regex(pattern)) ? std::stol(m[1]) : -1L;
  };
  font.size = number("^([0-9]+) bytes");
  font.faceNumber = static_cast<int>(number("\n  face number +([0-9]+)"));
  font.capHeight = static_cast<int>(number("\n  cap height +([0-9]+)"));
  font.xHeight = static_cast<int>(number("\n  x height +([0-9]+)"));
  font.outlineAt = number("\n  outline data at +([0-9]+)");
  // Length and offset stand on one line: "outline copy: 5000 bytes at 300" gives outlineLength
  // 5000 here and outlineCopyAt 300 below.
  font.outlineLength = number("\noutline copy: ([0-9]+) bytes");
  font.outlineCopyAt = number("\noutline copy: [0-9]+ bytes at ([0-9]+)");
  if (std::regex_search(out, m, std::regex("\n  signature +\"([^\"]*)\""))) font.signature = m[1];
  if (std::regex_search(out, m, std::regex("\nface name \"([^\"]*)\""))) font.faceName = m[1];
  return font;
}

// "key=value" of a typeface description file.
std::string descriptionValue(const fs::path& file, const std::string& key) {
  std::smatch m;
  // The text needs a variable of its own because the match results point into it.
  const std::string text = readFile(file);
  // The key must start a line, and the value ends before a carriage return or line feed:
  // "msshortface=DejaVu Sans\r\n" gives "DejaVu Sans". A missing key and an empty value both give
  // "". The key goes into the pattern unescaped, so it must hold no regex characters.
  return std::regex_search(text, m, std::regex("(^|\n)" + key + "=([^\r\n]*)")) ? std::string(m[2]) : "";
}

// Drives the font building through the menus and then looks at which host font files lie in the
// fonts directory. The typefaces are installed before a test starts, so its steps begin at the
// start screen with a machine ready to build. A test joins shared routes with its own steps, each
// giving keys and the text expected on the screen, and every route ends by leaving through the
// menu. Files are read after that, when the run is over. The tests of this fixture run once for
// every way of driving kfinstal; the last test stands apart and uses the key script alone.
class BuildJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    // A skip in the base SetUp returns from that method only, so control still comes here; without
    // the check the install would be tried on a machine that is not there.
    if (!IsSkipped()) machine_.installTypefaces();
  }

  // A missing directory gives the same empty list as an empty one, so the tests that expect
  // nothing built do not depend on whether the directory was made. The names are sorted because
  // the iterator's order is not fixed.
  std::vector<std::string> filesIn(const fs::path& directory) const {
    std::vector<std::string> names;
    if (fs::is_directory(directory))
      for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // One sound host font file per typeface number, nothing else in the directory.
  void expectHostFonts(const fs::path& fonts, const std::vector<int>& numbers) const {
    std::vector<std::string> expected;
    // Number 1002 gives QV001002.OXF. The list is not sorted here, so the numbers must be passed
    // in ascending order to match filesIn.
    for (int n : numbers) expected.push_back("QV00" + std::to_string(n) + ".OXF");
    // Fatal, so that no missing file is dumped below; it also catches any extra file in the
    // directory.
    ASSERT_EQ(filesIn(fonts), expected);
    const std::map<int, int> conversions = conversionTable(machine_.driveC() / "KFINSTAL.SCR");
    for (int n : numbers) {
      SCOPED_TRACE("typeface " + std::to_string(n));
      const HostFont font = dumpHostFont(fonts / ("QV00" + std::to_string(n) + ".OXF"));
      const fs::path outline = machine_.typefaceDirectory() / ("QV00" + std::to_string(n) + ".OLN");
      const fs::path description = machine_.typefaceDirectory() / ("KF" + std::to_string(n) + ".TDF");
      EXPECT_EQ(font.status, 0) << "oxfdump refused the file";
      EXPECT_EQ(font.signature, "ORVEX FONT");
      // Must be fatal and come first, since at() throws for a number the table lacks.
      ASSERT_TRUE(conversions.count(n));
      EXPECT_EQ(font.faceNumber, conversions.at(n)) << "the face number goes through the conversion table";
      // The name inside the font comes from the typeface's own description, KF1002.TDF for number
      // 1002.
      EXPECT_EQ(font.faceName, descriptionValue(description, "msshortface"));
      EXPECT_EQ(font.outlineLength, static_cast<long>(fs::file_size(outline)))
          << "the outline font is copied whole";
      EXPECT_EQ(font.outlineCopyAt, font.outlineAt);
      // With a copy of 5000 bytes at 300 the file must be 5300 bytes long: nothing may follow the
      // copy.
      EXPECT_EQ(font.outlineAt + font.outlineLength, font.size) << "the outline copy ends the file";
      // Also rejects the -1 of a missing line; the next check then holds the cap height above a
      // positive x height.
      EXPECT_GT(font.xHeight, 0);
      EXPECT_GT(font.capHeight, font.xHeight);
    }
  }
};

TEST_P(BuildJourney, BuildsAHostFontForEveryInstalledTypeface) {
  // The empty first list means no extra options for kfinstal. F5 marks the whole list, which is
  // why all six numbers are expected below.
  run({{},
       buildList() +
           std::vector<Step>{{"<F5>", "* DejaVu Serif Book"},
                             {"<Enter>", "The font files are in C:\\HV\\FONTS."}} +
           backToTheMenuAndLeave()});
  expectHostFonts(machine_.hostDirectory() / "FONTS", {1001, 1002, 1003, 1004, 1005, 1006});
}

TEST_P(BuildJourney, EscInTheListBuildsNothing) {
  // The typefaces are marked before Esc, so an empty directory shows that the marks alone build
  // nothing.
  run({{},
       buildList() + std::vector<Step>{{"<F5><Esc>", "Not finished"}, {"", "Build font files"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(filesIn(machine_.hostDirectory() / "FONTS"), std::vector<std::string>{});
}

TEST_P(BuildJourney, WithoutTheDrawingProgramItAsksAndBuildsOnlyWhenTold) {
  // A directory without the host's overlay file: the fonts directory is made first, then the
  // question; Esc builds nothing, a second try with Enter builds into it.
  const std::vector<Step> toOther{{"<Enter>", "Typeface Installer: Main Menu"},
                                  {"b", "Makes the drawing program's font"},
                                  {"<Enter>", "The font files are built from the typefaces"},
                                  {"<Enter>", "Give the directory in which the drawing program"},
                                  {"<Esc>", "Give the directory in which the drawing program", "C:\\HV"},
                                  {"C:\\OTHER", "C:\\OTHER"},
                                  {"<Enter>", "Choose the typefaces to build font files for"},
                                  {"<Space><Enter>", "The drawing program was not found in"},
                                  {"", "C:\\OTHER"}};
  // The route is taken twice in one run. After Esc and the answer n the main menu is already
  // showing, so the second pass leaves out the first step, the Enter that gets there from the
  // start screen.
  run({{},
       start() + toOther +
           std::vector<Step>{{"<Esc>", "Not finished"}, {"<Enter>", "Typeface Installer: Main Menu"}} +
           std::vector<Step>{{"<Esc>", "Do you want to leave the installer now?"},
                             {"n", "Typeface Installer: Main Menu"}} +
           part(toOther, 1) + std::vector<Step>{{"<Enter>", "The font files are in C:\\OTHER\\FONTS."}} +
           backToTheMenuAndLeave()});
  // Space marks a single typeface, hence one file, and the usual host directory must stay empty.
  expectHostFonts(machine_.driveC() / "OTHER" / "FONTS", {1002});
  EXPECT_EQ(filesIn(machine_.hostDirectory() / "FONTS"), std::vector<std::string>{});
}

TEST_P(BuildJourney, AWriteProtectedDiskAsksAndGivingUpBuildsNothing) {
  // The protection is set by the option and not by file permissions. The box comes up over step 3,
  // when the build begins to write, and Esc gives up there.
  run({{"--write-protect", "C:"},
       buildList() +
           std::vector<Step>{{"<F5><Enter>", "The disk is write-protected."},
                             {"", "Step 3 of 3: building the font files"},
                             {"<Esc>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(filesIn(machine_.hostDirectory() / "FONTS"), std::vector<std::string>{});
}

TEST_P(BuildJourney, NotEnoughSpaceReturnsToTheListWithTheMarksKept) {
  // Room on C: for the files of one typeface, not of six.
  run({{"--free", "C:=20000"},
       buildList() +
           std::vector<Step>{{"<F5><Enter>", "more bytes are needed."},
                             {"<Enter>", "* DejaVu Serif Book", "more bytes are needed."},
                             {"<F6><Space>", "* DejaVu Sans Bold", "* DejaVu Sans Book"},
                             {"<Enter>", "The font files are in C:\\HV\\FONTS."}} +
           backToTheMenuAndLeave()});
  expectHostFonts(machine_.hostDirectory() / "FONTS", {1002});
}

TEST_P(BuildJourney, NoInstalledTypefaceIsSaidAndBuildsNothing) {
  // SetUp has just installed these files; they are removed again so that the search finds none.
  // The route stops short of the list, which does not come up in this case.
  for (const std::string& name : machine_.typefaceFiles()) fs::remove(machine_.typefaceDirectory() / name);
  run({{},
       buildHost() +
           std::vector<Step>{{"<Enter>", "No installed typefaces were found in the"},
                             {"<Enter>", "Not finished"}} +
           backToTheMenuAndLeave()});
  EXPECT_EQ(filesIn(machine_.hostDirectory() / "FONTS"), std::vector<std::string>{});
}

// Without this line the tests above would have no parameter and would not run; wayName makes the
// way part of the test's name.
INSTANTIATE_TEST_SUITE_P(Ways, BuildJourney, everyWay(), wayName);

// Esc typed with the Enter that leaves the list: the build stops before its first typeface.
TEST(BuildJourneyTypedAhead, EscWithTheEnterStopsBeforeTheFirstTypeface) {
  // The machine is made here because this test takes no parameter. It must be checked before
  // typefaces are installed on it.
  DemoMachine machine;
  KF_NEEDS_DEMO(machine);
  machine.installTypefaces();
  const JourneyResult result =
      runJourney(machine,
                 {{},
                  buildList() +
                      std::vector<Step>{{"<F5>[<Enter><Esc>]", "The work was stopped."},
                                        {"", "STOPPED AT YOUR REQUEST"},
                                        {"<Enter>", "Not finished"}} +
                      backToTheMenuAndLeave()},
                 Way::keyScript);
  EXPECT_TRUE(result.completed);
  // Unlike filesIn, is_empty throws for a missing directory, so the fonts directory must exist
  // here and hold nothing.
  EXPECT_TRUE(fs::is_empty(machine.hostDirectory() / "FONTS"));
}

}  // namespace
}  // namespace e2e
