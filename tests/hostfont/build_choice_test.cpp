// Action 7 on a test machine: which installed typefaces are offered, the messages, the space check on
// the host's drive, and what it leaves for action 8.
#include "install/build_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "hostfont/hostfont.h"
#include "hostfont/hostfont_fixture.h"
#include "install/catalogue.h"
#include "install/selection.h"
#include "script/engine.h"

namespace hostfonttest {
namespace {

namespace fs = std::filesystem;
using install::typefaceTable;
using Names = std::vector<std::string>;

// Puts each test on a freshly started installer, with the typeface directory C:\TF and the host
// directory C:\HV already set, so that a test only installs files, queues answers and runs action
// 7.
class BuildChoiceTest : public HostFontTest {
 protected:
  BuildChoiceTest() { startInstaller(); }

  // Reads the global typeface table only up to typefaceCount, in table order, so a comparison
  // checks which typefaces were kept and also how they were sorted.
  Names outlineFiles() const {
    Names names;
    for (int i = 0; i < typefaceTable.typefaceCount; ++i)
      names.emplace_back(typefaceTable.records[i].outlineFile);
    return names;
  }
};

// One usable pair among four that must drop out: 9999 has no outline font, 12 is too short a
// number, 5555 has an empty description and 6666 an empty outline font.
TEST_F(BuildChoiceTest, OffersOnlyDescriptionsWithAnOutlineFontBeside) {
  installTypeface("1234", "outline font bytes", "Kept");
  kftest::writeHostFile(typefaces() / "AB9999.TDF", descriptionText("Alone", "Book"));
  kftest::writeHostFile(typefaces() / "AB12.TDF", descriptionText("Short", "Name"));  // gives QV0012.T.OLN
  // The outline name takes the four characters after "AB", here "12.T", so this more obvious
  // partner must not be accepted.
  kftest::writeHostFile(typefaces() / "QV0012.OLN", "outline font bytes");
  installTypeface("5555", "outline font bytes", "Empty");
  // Written after installTypeface so that the outline font stays in place and the empty
  // description alone decides.
  kftest::writeHostFile(typefaces() / "AB5555.TDF", "");
  installTypeface("6666", "", "Empty outline");
  answer("Kept Book 1234", {esc});
  EXPECT_FALSE(runAction(install::chooseTypefacesToBuild)) << "Esc in the list cancels";
  EXPECT_EQ(outlineFiles(), (Names{"QV001234.OLN"}));
  const install::TypefaceRecord& record = typefaceTable.records[0];
  EXPECT_STREQ(record.descriptionFile, "AB1234.TDF");
  EXPECT_STREQ(record.displayName, "Kept Book 1234");
  EXPECT_STREQ(record.shortFaceName, "Short Kept");
  // "outline font bytes" is 18 characters long; the description's size below counts its CR LF line
  // ends too.
  EXPECT_EQ(record.outlineSize, 18);
  EXPECT_EQ(record.descriptionSize, static_cast<std::int32_t>(descriptionText("Kept", "Book 1234").size()));
}

TEST_F(BuildChoiceTest, SaysSoWhenNothingUsableIsInstalled) {
  // Four ways to end with nothing to offer: no files, a description alone, an empty outline font,
  // and an empty description beside a good outline font.
  const std::function<void()> setups[] = {
      [] {},
      [this] { kftest::writeHostFile(typefaces() / "AB1234.TDF", descriptionText("Alone", "Book")); },
      [this] { installTypeface("1234", ""); },
      [this] {
        installTypeface("1234", "outline");
        kftest::writeHostFile(typefaces() / "AB1234.TDF", "");  // skipped before it is read
      },
  };
  for (const auto& setup : setups) {
    // Empties the directory between the cases, since files left by one setup could make the next
    // one pass or fail for the wrong reason.
    fs::remove_all(typefaces());
    fs::create_directories(typefaces());
    setup();
    answer("MSG no_fonts0", {enter});
    EXPECT_FALSE(runAction(install::chooseTypefacesToBuild));
    EXPECT_TRUE(anyScreenShows("S10")) << "with the error title";
    EXPECT_FALSE(anyScreenShows("err_nomem")) << "an empty table is no allocation failure";
    EXPECT_TRUE(typefaceTable.typefaceTablePresent);
    EXPECT_EQ(typefaceTable.typefaceCount, 0);
  }
}

// The two incomplete descriptions have neighbouring numbers: if removing one record moved the next
// into its place and the scan then stepped on, "Second" would stay in the list.
TEST_F(BuildChoiceTest, DropsIncompleteDescriptionsOneAfterAnother) {
  installTypeface("1111", "outline", "First");
  installTypeface("2222", "outline", "Second");
  installTypeface("3333", "outline", "Third");
  const std::string incomplete = "msface=No\r\nfontform=Form\r\n";
  kftest::writeHostFile(typefaces() / "AB1111.TDF", incomplete);
  kftest::writeHostFile(typefaces() / "AB2222.TDF", incomplete);
  answer("Third Book 3333", {esc});
  runAction(install::chooseTypefacesToBuild);
  EXPECT_EQ(outlineFiles(), (Names{"QV003333.OLN"}));
}

TEST_F(BuildChoiceTest, ARootTypefaceDirectoryGetsNoSecondBackslash) {
  // This directory already ends in a backslash, unlike C:\TF, so joining a file name to it must
  // not add another.
  std::snprintf(script::typefaceDirectory, sizeof script::typefaceDirectory, "C:\\");
  kftest::writeHostFile(tempDrive('C') / "AB1234.TDF", descriptionText("Root", "Book"));
  kftest::writeHostFile(tempDrive('C') / "QV001234.OLN", "outline");
  Names paths;
  // The hook holds a reference to the local paths, so it has to be taken off before the test
  // returns.
  dos().setTraceHook([&paths](const std::string& line) { paths.push_back(line); });
  answer("Root Book", {esc});
  runAction(install::chooseTypefacesToBuild);
  dos().setTraceHook(nullptr);
  EXPECT_EQ(outlineFiles(), (Names{"QV001234.OLN"}));
  // Without any traced line the loop below would pass having checked nothing.
  ASSERT_FALSE(paths.empty());
  for (const std::string& line : paths) EXPECT_EQ(line.find("\\\\"), std::string::npos) << line;
}

TEST_F(BuildChoiceTest, ChecksTheSpaceOnTheHostDirectorysDrive) {
  installTypeface("1234", std::string(300000, 'o'), "Big");
  // Called for its effect: the drive must be among the configured ones before the loop looks for
  // it.
  tempDrive('D');
  // 64 KB free is 65536 bytes, well under the 300000 of the outline font, so the choice cannot fit
  // on D: while the typefaces themselves stay on C:.
  for (platform::DriveMapping& drive : dosConfig().drives)
    if (drive.letter == 'D') drive.freeBytes = 64 * 1024;
  applyDos();
  fs::create_directories(tempDrive('D') / "HV");
  std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "D:\\HV");
  answer("Big Book", {space, enter});
  answer("MSG no_diskspace", {esc});
  EXPECT_FALSE(runAction(install::chooseTypefacesToBuild));

  // Only the host directory changes for the second run, which shows that its drive is the one
  // measured.
  std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "C:\\HV");
  answer("Big Book", {space, enter});
  EXPECT_TRUE(runAction(install::chooseTypefacesToBuild)) << "C: has the room";
}

TEST_F(BuildChoiceTest, ASearchGivenUpFailsPlainly) {
  tempDrive('A');
  // The drive exists but starts without a disk, so the search meets a drive that is not ready; Esc
  // gives up, and that must not be reported as lack of memory.
  for (platform::DriveMapping& drive : dosConfig().drives)
    if (drive.letter == 'A') drive.startEmpty = true;
  applyDos();
  std::snprintf(script::typefaceDirectory, sizeof script::typefaceDirectory, "A:\\");
  answer("MSG err_dnrdy", {esc});
  EXPECT_FALSE(runAction(install::chooseTypefacesToBuild));
  EXPECT_FALSE(anyScreenShows("err_nomem"));
}

TEST_F(BuildChoiceTest, LeavesTheSortedTableAndTheChoiceForTheBuild) {
  installTypeface("1001", forgeFont(fontDescription({{65, 500, 0, 0, 100, 100}})), "Zeta");
  installTypeface("1002", forgeFont(fontDescription({{65, 500, 0, 0, 100, 100}})), "Alpha");
  installTypeface("1003", forgeFont(fontDescription({{65, 500, 0, 0, 100, 100}})), "Mid");
  // Sorting gives Alpha, Mid, Zeta; one step down reaches Mid, and space marks it, hence the flags
  // 0, 1, 0 below.
  answer("Alpha Book", {platform::keys::down, space, enter});
  ASSERT_TRUE(runAction(install::chooseTypefacesToBuild));
  EXPECT_EQ(outlineFiles(), (Names{"QV001002.OLN", "QV001003.OLN", "QV001001.OLN"})) << "by display name";
  EXPECT_EQ(install::selectionLists.selectedFlags, (std::vector<std::uint16_t>{0, 1, 0}));
  // Runs action 8 on the table and flags just left in memory, with nothing set up in between, so
  // the two actions are checked against each other.
  ASSERT_TRUE(runAction(hostfont::buildHostFonts));
  Names built;
  for (const auto& entry : fs::directory_iterator(fonts())) built.push_back(entry.path().filename().string());
  EXPECT_EQ(built, (Names{"QV001003.OXF"}));
  const std::string file = kftest::readHostFile(fonts() / "QV001003.OXF");
  // The name follows the 79-byte header; ten bytes take in the nine letters of "Short Mid" and the
  // NUL after them.
  EXPECT_EQ(file.substr(79, 10), std::string("Short Mid", 10));
}

}  // namespace
}  // namespace hostfonttest
