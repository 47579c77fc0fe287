// Action 8 on a test machine: the fonts directory, the host check, the progress list, Esc between
// typefaces, the temporary file and the replacement of the old host font file, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "binary/binary.h"
#include "forge/outline_forge.h"
#include "hostfont/hostfont.h"
#include "hostfont/hostfont_fixture.h"
#include "install/catalogue.h"
#include "platform/dos/virtual_dos.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "support/screen_text.h"

namespace hostfonttest {
namespace {

namespace fs = std::filesystem;

// Two characters, codes 72 and 120, are enough for a complete build. Tests that use this font look
// at files and messages, not at measurements.
std::string smallFont() {
  return forgeFont(fontDescription({{72, 500, 10, 0, 490, 700}, {120, 500, 10, 0, 480, 500}}));
}

// Each test starts with the installer already started by the constructor. The trace hook adds to
// calls without ever emptying it, so a test that builds more than once clears it between rounds.
class BuildActionTest : public HostFontTest {
 protected:
  BuildActionTest() { startInstaller(); }

  // The DOS calls that name a file of the fonts directory, from now on.
  void recordFontsDirectoryCalls() {
    // The hook stays in place until another one, or nullptr, replaces it. The search includes the
    // backslash, so a name that merely ends in FONTS is not recorded.
    dos().setTraceHook([this](const std::string& line) {
      if (line.find("\\FONTS") != std::string::npos) calls.push_back(line);
    });
  }
  bool called(const std::string& start, const std::string& with) const {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& line) {
      // rfind from position 0 succeeds only when the line begins with start. Both parts must be
      // found in one line, so a create of one file and a mention of another do not add up to a
      // match.
      return line.rfind(start, 0) == 0 && line.find(with) != std::string::npos;
    });
  }
  std::vector<std::string> fontsDirectoryFiles() {
    std::vector<std::string> names;
    // A missing directory counts as an empty one; directory_iterator would throw on it.
    if (!fs::is_directory(fonts())) return names;
    for (const auto& entry : fs::directory_iterator(fonts()))
      names.push_back(entry.path().filename().string());
    // The iterator gives entries in no fixed order, so they are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> calls;
};

using Names = std::vector<std::string>;

TEST_F(BuildActionTest, WritesThroughTheTemporaryFileAndReplacesTheOldHostFont) {
  // The host directory may be set with or without its closing backslash. Both spellings must lead
  // to the same DOS paths.
  for (const char* hostDirectory : {"C:\\HV", "C:\\HV\\"}) {
    SCOPED_TRACE(hostDirectory);
    std::snprintf(script::hostDirectory, sizeof script::hostDirectory, "%s", hostDirectory);
    fs::create_directories(fonts());
    kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
    // The second round must not pass on the calls recorded in the first.
    calls.clear();
    recordFontsDirectoryCalls();
    const std::string file = buildOne(smallFont());
    dos().setTraceHook(nullptr);
    EXPECT_EQ(file.substr(0, 10), "ORVEX FONT");
    EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001234.OXF"})) << "nothing else is left behind";
    EXPECT_TRUE(called("create", "C:\\HV\\FONTS\\KF0001XX.TMP"));
    EXPECT_TRUE(called("delete", "C:\\HV\\FONTS\\QV001234.OXF"));
    EXPECT_TRUE(called("rename", "C:\\HV\\FONTS\\KF0001XX.TMP"));
    // The literal is two backslashes: joining FONTS to a directory that already ends in one must
    // not give C:\HV\\FONTS.
    for (const std::string& line : calls) EXPECT_EQ(line.find("\\\\"), std::string::npos) << line;
    ASSERT_NE(screen::messageArgument(), nullptr);
    EXPECT_STREQ(screen::messageArgument(), "C:\\HV\\FONTS") << "the script's next message can name it";
  }
}

TEST_F(BuildActionTest, MakesTheFontsDirectoryFirstAndStopsWhenAFileIsInTheWay) {
  ASSERT_FALSE(fs::exists(fonts()));
  EXPECT_FALSE(buildOne(smallFont()).empty());

  // The first build has made the directory. It is removed so that a plain file can take its name,
  // which leaves the action unable to make it.
  fs::remove_all(fonts());
  kftest::writeHostFile(fonts(), "a file named FONTS");
  // The successful build before may have left Face 1234 on the screen, and the check below would
  // take that for a typeface begun by the failing run.
  screen::clearScreen();
  answer("MSG err_fndir", {esc});
  EXPECT_TRUE(buildOne(smallFont()).empty());
  EXPECT_EQ(kftest::readHostFile(fonts()), "a file named FONTS");
  EXPECT_FALSE(anyScreenShows("Face 1234")) << "no typeface was begun";
}

TEST_F(BuildActionTest, AsksBeforeBuildingForAMissingOrForeignHostApplication) {
  struct Case {
    bool overlay;
    bool otherOverlay;
    bool asks;
  };
  // The build goes ahead unasked only with HRXFL.OVL present and HRXFILE.OVL absent. The second
  // file brings up the question even when the first is there too.
  const Case cases[] = {{true, false, false}, {false, false, true}, {true, true, true}, {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "HRXFL.OVL " << c.overlay << ", HRXFILE.OVL " << c.otherOverlay);
    // This removes the fonts directory of the previous round as well, so finding it after the
    // refusal proves that the refused run itself made it.
    fs::remove_all(host());
    fs::create_directories(host());
    if (c.overlay) kftest::writeHostFile(host() / "HRXFL.OVL", "overlay");
    if (c.otherOverlay) kftest::writeHostFile(host() / "HRXFILE.OVL", "overlay");
    if (!c.asks) {
      EXPECT_FALSE(buildOne(smallFont()).empty());
      continue;
    }
    // Both the recorded screens and the live one are emptied, because an earlier round that built
    // the font showed the same face name.
    screens.clear();
    screen::clearScreen();
    answer("MSG no_graphwell [C:\\HV]", {esc});
    EXPECT_TRUE(buildOne(smallFont()).empty()) << "any key but Enter ends the action";
    EXPECT_FALSE(anyScreenShows("Face 1234")) << "the check comes before the first typeface";
    EXPECT_TRUE(fs::is_directory(fonts())) << "the fonts directory is made before the check";
    // The files are unchanged since the refusal, so the question comes again and the key alone
    // makes the difference.
    answer("MSG no_graphwell", {enter});
    EXPECT_FALSE(buildOne(smallFont()).empty()) << "Enter builds anyway";
  }
}

TEST_F(BuildActionTest, ProgressScrollsFromTheEleventhTypefaceAndSkipsTheUnchosen) {
  std::vector<std::string> numbers;
  std::vector<bool> chosen;
  for (int k = 0; k < 12; ++k) {
    numbers.push_back(std::to_string(1001 + k));
    // Index 5 is number 1006. Eleven of the twelve are built, one more than the ten rows from 7 to
    // 16 can hold, so the list scrolls exactly once.
    chosen.push_back(k != 5);
    installTypeface(numbers.back(), smallFont());
  }
  chooseTypefaces(numbers, chosen);
  ASSERT_TRUE(runAction(hostfont::buildHostFonts));
  // Eleven lines for rows 7 to 16: the first scrolled away, the eleventh on row 16.
  Names shown;
  // Nine characters from column 15 cover a name such as Face 1002. Face 1006 must leave no gap
  // between 1005 and 1007.
  for (int row = 7; row <= 16; ++row) shown.push_back(kftest::screenText(row, 15, 9));
  EXPECT_EQ(shown, (Names{"Face 1002", "Face 1003", "Face 1004", "Face 1005", "Face 1007", "Face 1008",
                          "Face 1009", "Face 1010", "Face 1011", "Face 1012"}));
  // The list scrolls inside its own rows and never spills onto the one below.
  EXPECT_EQ(kftest::screenRowTrimmed(17), "");
  // The top and bottom rows are both checked, since the bottom one was blanked by the scroll
  // before its line was written.
  EXPECT_EQ(kftest::attrAt(7, 15), screen::attributeOf(5));
  EXPECT_EQ(kftest::attrAt(16, 15), screen::attributeOf(5));
  const Names files = fontsDirectoryFiles();
  EXPECT_EQ(files.size(), 11u);
  EXPECT_EQ(std::count(files.begin(), files.end(), "QV001006.OXF"), 0) << "the unchosen typeface";
}

TEST_F(BuildActionTest, EscWaitingBeforeATypefaceStopsTheRun) {
  for (const char* number : {"1001", "1002"}) installTypeface(number, smallFont());
  chooseTypefaces({"1001", "1002"});
  // Typed while the first typeface is being built: its host font file is the first one created.
  dos().setTraceHook([this](const std::string& line) {
    if (line.rfind("create", 0) == 0 && line.find("KF0001XX.TMP") != std::string::npos) {
      keyboard().push(esc);
      dos().setTraceHook(nullptr);
    }
  });
  // The waiting Esc does not end the run by itself: it brings up a box, and Enter there confirms
  // the stop.
  answer("MSG term_msg0", {enter});
  EXPECT_FALSE(runAction(hostfont::buildHostFonts));
  EXPECT_TRUE(anyScreenShows("S18")) << "the title of the box";
  EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001001.OXF"})) << "the finished typeface stays";
}

TEST_F(BuildActionTest, AKeyTypedBeforeTheEscHidesIt) {
  for (const char* number : {"1001", "1002"}) installTypeface(number, smallFont());
  chooseTypefaces({"1001", "1002"});
  // The look between typefaces considers the first waiting key alone, so the Esc behind the letter
  // goes unnoticed and both typefaces are built.
  keyboard().push({'a', esc});
  EXPECT_TRUE(runAction(hostfont::buildHostFonts));
  EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001001.OXF", "QV001002.OXF"}));
  // Both keys are still there in their order: the action looked at the buffer without taking
  // anything out.
  EXPECT_EQ(screen::waitKey(), 'a');
  EXPECT_EQ(screen::waitKey(), esc);
}

TEST_F(BuildActionTest, ACutShortOutlineFontAbandonsTheBuildAndKeepsTheOldFile) {
  outline::ForgeLayout layout;
  const std::string glyphs = fontDescription({{72, 500, 10, 0, 490, 700}, {65, 500, 10, 0, 480, 500}});
  // This first forging serves only to learn where the character data begins; its bytes are thrown
  // away.
  outline::forgeOutlineFont(glyphs, &layout);
  const std::string whole = forgeFont(glyphs);
  // A load size that ends where the characters begin leaves them outside the loaded part, so the
  // build has to fetch them from the file one by one.
  const std::string loadingLittle =
      forgeFont("load-size " + std::to_string(layout.charactersOffset) + "\n" + glyphs);
  struct Case {
    std::string bytes;
    bool message;
    const char* where;
  };
  // The two cuts near the end look alike but fail at different stages. With the usual load size
  // the last 10 bytes belong to the loaded part; with the small one the last 5 belong to a
  // character fetched later.
  const Case cases[] = {
      {whole.substr(0, 300), true, "in the header"},
      {whole.substr(0, whole.size() - 10), true, "in the loaded part"},
      {loadingLittle.substr(0, loadingLittle.size() - 5), true, "in a character read on demand"},
      {"", false, "before the header: the end of the file, no message"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    fs::create_directories(fonts());
    kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
    // An answer is queued only where a box is expected; the empty file ends the build silently.
    if (c.message) answer("MSG err_rderr [C:\\TF\\QV001234.OLN]", {esc});
    EXPECT_TRUE(buildOne(c.bytes).empty());
    EXPECT_EQ(kftest::readHostFile(fonts() / "QV001234.OXF"), "the older host font");
    EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001234.OXF"})) << "the temporary file is gone";
    // A successful build leaves the fonts directory here as the argument for the script's next
    // message; an abandoned one must leave nothing.
    EXPECT_EQ(screen::messageArgument(), nullptr);
  }
}

TEST_F(BuildActionTest, AFailedWriteAbandonsTheBuildAndKeepsTheOldFile) {
  fs::create_directories(fonts());
  kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
  installTypeface("1234", smallFont());
  chooseTypefaces({"1234"});
  // Count the writes of a whole build, then let each one in turn find the disk full.
  dos().resetOperationCounts();
  // This run has no faults and gives the number of writes to go through. It also replaces the old
  // host font, which the loop therefore writes anew.
  ASSERT_TRUE(runAction(hostfont::buildHostFonts));
  const unsigned writes = dos().operationCount("write");
  // With a single write the loop would not reach the separate cases of a failing seek and a
  // failing close.
  ASSERT_GT(writes, 1u);
  for (unsigned n = 1; n <= writes; ++n) {
    SCOPED_TRACE(testing::Message() << "write " << n << " of " << writes);
    kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
    // Faults are numbered from the last reset, so without this n would count on from the earlier
    // runs and miss the intended write.
    dos().resetOperationCounts();
    dos().injectFault({"write", n, false, 0, true});
    // A write inside a seek's flush surfaces in the seek, the last one in the close: each is reported
    // as the write error it is.
    answer("MSG err_wrerr [C:\\HV\\FONTS\\QV001234.OXF]", {esc});
    EXPECT_FALSE(runAction(hostfont::buildHostFonts));
    EXPECT_EQ(kftest::readHostFile(fonts() / "QV001234.OXF"), "the older host font");
    EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001234.OXF"}));
    dos().clearFaults();
  }
}

// The description is read again for the face number; a close of it that fails is a guarded operation
// failing inside the build like any other.
TEST_F(BuildActionTest, AFailedCloseOfTheDescriptionAbandonsTheBuild) {
  // The same failing close is reported by its kind: a device error gives err_dkerr, a plain error
  // code err_wrerr. Both name the description, not the outline or the host font.
  const struct {
    bool deviceError;
    std::uint16_t code;
    const char* message;
  } cases[] = {{true, 12, "MSG err_dkerr [C:\\TF\\AB1234.TDF]"},
               {false, 6, "MSG err_wrerr [C:\\TF\\AB1234.TDF]"}};
  fs::create_directories(fonts());
  installTypeface("1234", smallFont());
  chooseTypefaces({"1234"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
    dos().resetOperationCounts();
    // The build's first close is the description's: the outline and the host font file stay open.
    dos().injectFault({"close", 1, c.deviceError, c.code, false});
    answer(c.message, {esc});
    EXPECT_FALSE(runAction(hostfont::buildHostFonts));
    // A false result alone could come from another failure; this shows that the expected box
    // really appeared.
    EXPECT_TRUE(allAnswered());
    EXPECT_EQ(kftest::readHostFile(fonts() / "QV001234.OXF"), "the older host font");
    EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001234.OXF"})) << "the temporary file is gone";
    dos().clearFaults();
  }
}

TEST_F(BuildActionTest, AnOldHostFontThatCannotBeReplacedEndsTheAction) {
  fs::create_directories(fonts());
  kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
  // Without the owner's write permission the old file counts as read-only, and the build fails
  // only when it comes to replace it.
  fs::permissions(fonts() / "QV001234.OXF", fs::perms::owner_write, fs::perm_options::remove);
  answer("MSG err_wrerr [C:\\HV\\FONTS\\QV001234.OXF]", {esc});
  EXPECT_TRUE(buildOne(smallFont()).empty()) << "not built, so not reported as built";
  EXPECT_EQ(kftest::readHostFile(fonts() / "QV001234.OXF"), "the older host font");
  EXPECT_EQ(fontsDirectoryFiles(), (Names{"QV001234.OXF"}));
}

TEST_F(BuildActionTest, ARenameGivenUpAfterTheOldFileIsDeletedKeepsTheNewOneUnderTheTemporaryName) {
  // A build without faults gives the bytes that the file kept under the temporary name is compared
  // with.
  const std::string fresh = buildOne(smallFont());
  ASSERT_FALSE(fresh.empty());
  for (const bool oldFile : {true, false}) {
    SCOPED_TRACE(oldFile ? "an old host font" : "none before");
    // This also clears away the host font of the reference build, so that the second round really
    // starts with no old file.
    fs::remove_all(fonts());
    fs::create_directories(fonts());
    if (oldFile) kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
    dos().resetOperationCounts();
    dos().injectFault({"rename", 1, true, 0, false});  // the disk turns write-protected
    answer("MSG err_wprot", {esc});
    // With the old file deleted, the new one stays under the temporary name: the user is told.
    if (oldFile) answer("MSG err_wrerr [C:\\HV\\FONTS\\QV001234.OXF]", {esc});
    EXPECT_FALSE(runAction(hostfont::buildHostFonts));
    dos().clearFaults();
    // What happens to the temporary file depends on whether the old one is already deleted. If it
    // is, the new file is the only copy and stays; if there was none, the temporary file is
    // removed.
    if (oldFile) {
      EXPECT_EQ(fontsDirectoryFiles(), (Names{"KF0001XX.TMP"})) << "the only copy left is kept";
      EXPECT_EQ(kftest::readHostFile(fonts() / "KF0001XX.TMP"), fresh);
    } else {
      EXPECT_EQ(fontsDirectoryFiles(), Names{}) << "as it was before";
    }
  }
}

// The new host font must be on the disk before it is published; a flush that fails there is a write
// fault of the rename: its box says so once, and the new file stays under the temporary name.
TEST_F(BuildActionTest, AFlushFailingBeforeThePublishingRenameIsAWriteErrorOfTheRename) {
  const std::string fresh = buildOne(smallFont());
  ASSERT_FALSE(fresh.empty());
  kftest::writeHostFile(fonts() / "QV001234.OXF", "the older host font");
  // The counts are not reset here, so the fault is set on the next flush after those of the
  // reference build: had that made one, number 2 would fail.
  dos().injectFault({"flush", dos().operationCount("flush") + 1, true, 10, false});
  answer("MSG err_wrerr", {esc});
  EXPECT_FALSE(runAction(hostfont::buildHostFonts));
  EXPECT_TRUE(allAnswered());
  // The old host font is gone too, although it was there when the run began, so the new bytes must
  // survive under the temporary name.
  EXPECT_EQ(fontsDirectoryFiles(), (Names{"KF0001XX.TMP"}));
  EXPECT_EQ(kftest::readHostFile(fonts() / "KF0001XX.TMP"), fresh);
}

TEST_F(BuildActionTest, EveryHostFontDependsOnlyOnItsOwnTypeface) {
  installTypeface("1234",
                  forgeFont(fontDescription(
                      {{72, 500, 10, -5, 490, 700}, {120, 500, 10, 0, 480, 500}, {88, 625, 0, 0, 600, 700}})),
                  "Face", "tarnfamily=77\n");
  // This font has one character and no tarnfamily line, so a value carried over from the richer
  // first typeface would show up in its fields.
  installTypeface("5555", forgeFont(fontDescription({{65, 500, 10, 0, 490, 760}})));
  chooseTypefaces({"1234", "5555"});
  ASSERT_TRUE(runAction(hostfont::buildHostFonts));
  const std::string first = kftest::readHostFile(fonts() / "QV001234.OXF");
  const std::string second = kftest::readHostFile(fonts() / "QV005555.OXF");
  EXPECT_EQ(binary::Reader(first).word(18), 2001);
  // The height runs from the lowest to the highest point of character 72: 700 - (-5) = 705.
  EXPECT_EQ(binary::Reader(first).signedWord(41), 705);
  // These fields have no source in the second typeface and must be back at zero; word 18, for one,
  // would still be 2001 if the first face number were kept.
  for (int offset : {18, 39, 41, 43, 51})
    EXPECT_EQ(binary::Reader(second).word(offset), 0) << "field at " << offset;
  // The second font's own character 65 reaches up to 760, which shows that its fields are computed
  // and not merely cleared.
  EXPECT_EQ(binary::Reader(second).signedWord(45), 760);
  EXPECT_EQ(binary::Reader(second).signedWord(47), 0);
}

// A character read on demand is held for the processor's next question about it; a typeface whose
// character lies at the same place with the same length must still get its own bytes.
TEST_F(BuildActionTest, CharactersReadOnDemandBelongToTheirOwnTypeface) {
  const auto readOnDemand = [](const Glyph& glyph) {
    const std::string glyphs = fontDescription({glyph});
    outline::ForgeLayout layout;
    outline::forgeOutlineFont(glyphs, &layout);
    return forgeFont("load-size " + std::to_string(layout.charactersOffset) + "\n" + glyphs);
  };
  const std::string firstFont = readOnDemand({72, 500, 10, -5, 490, 700});
  const std::string secondFont = readOnDemand({72, 625, 20, -8, 480, 690});
  // A held character could be mistaken for another only at the same offset and length, so fonts of
  // different size would let the test pass without trying anything.
  ASSERT_EQ(firstFont.size(), secondFont.size()) << "the character must lie at the same place";
  // The second font built in a run of its own, under the same number, is the reference for its
  // build after the first.
  const std::string alone = buildOne(secondFont, "", "5555");
  ASSERT_FALSE(alone.empty());

  installTypeface("1234", firstFont);
  installTypeface("5555", secondFont);
  chooseTypefaces({"1234", "5555"});
  ASSERT_TRUE(runAction(hostfont::buildHostFonts));
  const std::string first = kftest::readHostFile(fonts() / "QV001234.OXF");
  const std::string second = kftest::readHostFile(fonts() / "QV005555.OXF");
  // Offset 59 holds the position of the record table. Records are 14 bytes long and start at code
  // 32, so the width of code 72 lies 14 * 40 = 560 bytes into it.
  const std::uint32_t records = binary::Reader(alone).longWord(59);
  ASSERT_EQ(second, alone);
  EXPECT_EQ(binary::Reader(second).word(records + 14 * (72 - 32)), 625) << "the second typeface's width";
  // The first font must keep its own width as well, which rules out both files having been given
  // the second one's character.
  EXPECT_EQ(binary::Reader(first).word(records + 14 * (72 - 32)), 500);
}

}  // namespace
}  // namespace hostfonttest
