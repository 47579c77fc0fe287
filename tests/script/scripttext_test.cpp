// The script store: loading, the overall shape, the label indexes, the scanning rules, string tables.
#include "script/scripttext.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/state.h"
#include "script/engine.h"
#include "script/script_fixture.h"

namespace {

using kftest::writeHostFile;
using scripttest::corruptedText;
using scripttest::crlf;
using scripttest::makeScript;
using scripttest::ScriptTest;
using scripttest::tooManyText;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ScriptStoreTest : public ScriptTest {};

// A script of exactly `size` bytes that runs to Q: the padding goes after the second "!!".
std::string scriptOfSize(std::size_t size) {
  std::string script = makeScript("##\n##J 15 ran\n##Q\n");
  // resize would also cut a longer script, so the size asked for must exceed the few hundred bytes
  // that makeScript produces.
  script.resize(size, 'x');
  return script;
}

TEST_F(ScriptStoreTest, LoadsTheLargestScriptAndRejectsOneByteMore) {
  // This Esc is for the fault box of the second run; pending keys outlive a run, so it can be
  // queued before the first.
  feedKeys({platform::keys::esc});
  EXPECT_EQ(run(scriptOfSize(65504)), 255);
  EXPECT_EQ(probes, std::vector<std::string>{"ran"});
  EXPECT_FALSE(shown(corruptedText));

  probes.clear();
  EXPECT_EQ(run(scriptOfSize(65505)), 255);
  EXPECT_TRUE(probes.empty());
  EXPECT_TRUE(shown(corruptedText));
}

TEST_F(ScriptStoreTest, ShapeFaultsEndAsCorrupted) {
  // Faults before the string tables are read show the built-in prompt; later ones the script's.
  const struct {
    const char* name;
    std::string script;
    // makeScript gives table 11 the text "S11", so seeing it as the prompt proves that the
    // script's own strings had replaced the built-in ones before the fault was found.
    const char* prompt;
  } cases[] = {
      {"empty file", "", " Press ESC to leave Install "},
      {"no section marker", crlf("##\n##Q\n"), " Press ESC to leave Install "},
      {"one section marker", crlf("##\n##Q\n!!\n&&strtab01 {\nx\n}\n"), " Press ESC to leave Install "},
      {"no command marker", makeScript("just a title\n"), " Press ESC to leave Install "},
      {"a string table missing", crlf("##\n##Q\n!!\n&&strtab01 {\nx\n}\n!!\n"),
       " Press ESC to leave Install "},
      {"only the start marker", makeScript("##Q\n"), "S11"},
      {"an unknown command letter", makeScript("##\n##X\n##Q\n"), "S11"},
      {"a lower-case command letter", makeScript("##\n##q\n"), "S11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One Esc for each case closes its fault box; a case that did not use it would leave the key
    // to the next one.
    feedKeys({platform::keys::esc});
    EXPECT_EQ(run(c.script), 255);
    EXPECT_TRUE(shown(corruptedText));
    EXPECT_TRUE(shown(c.prompt));
  }
}

TEST_F(ScriptStoreTest, FindsTheScriptInTheCurrentDirectoryThenOnThePath) {
  const std::string script = makeScript("##\n##J 15 ran\n##Q\n");
  writeHostFile(tempDrive('D') / "TOOLS" / "KFINSTAL.SCR", script);
  // The first entry holds no script, so the search has to go on to the second to record "ran".
  dosConfig().path = "C:\\NOWHERE;D:\\TOOLS";
  applyDos();
  EXPECT_EQ(runFromDisk(), 255);
  EXPECT_EQ(probes, std::vector<std::string>{"ran"});

  // The copy in D:\TOOLS is still there, so "current" shows that the current directory goes before
  // the path. The lower-case host name must be found as well.
  writeHostFile(tempDrive('C') / "kfinstal.scr", makeScript("##\n##J 15 current\n##Q\n"));
  EXPECT_EQ(runFromDisk(), 255);
  EXPECT_EQ(probes, (std::vector<std::string>{"ran", "current"}));
}

TEST_F(ScriptStoreTest, MissingScriptIsCannotFind) {
  feedKeys({platform::keys::esc});
  EXPECT_EQ(runFromDisk(), 255);
  EXPECT_TRUE(shown("Cannot find KFINSTAL.SCR"));
  EXPECT_TRUE(shown(" ERROR "));
}

// Labels of one kind, `count` of them, in the section where that kind is indexed.
std::string scriptWithLabels(const std::string& prefix, int count) {
  std::string labels;
  // The numbers make the names distinct (@@l0, @@l1 and so on), so the test measures the size of
  // an index and not the treatment of duplicates.
  for (int n = 0; n < count; ++n) labels += prefix + "l" + std::to_string(n) + " {\nx\n}\n";
  // Jump labels go into the command section, behind ##Q where the run never reaches them; the
  // other kinds go behind the string tables.
  if (prefix == "@@") return makeScript("##\n##J 15 ran\n##Q\n" + labels);
  return makeScript("##\n##J 15 ran\n##Q\n", labels);
}

TEST_F(ScriptStoreTest, EachIndexHoldsAtMost255Labels) {
  // For "&&" that leaves 255 - 18 = 237 labels of the test's own, so 237 must run and 238 must
  // fail. For the other prefixes the step is from 255 to 256.
  for (const char* prefix : {"@@", "&&", "%%", "$$", "^^"}) {
    SCOPED_TRACE(prefix);
    // The text index also holds the eighteen string tables.
    const int limit = std::string(prefix) == "&&" ? 255 - 18 : 255;
    probes.clear();
    EXPECT_EQ(run(scriptWithLabels(prefix, limit)), 255);
    EXPECT_EQ(probes, std::vector<std::string>{"ran"});

    probes.clear();
    feedKeys({platform::keys::esc});
    EXPECT_EQ(run(scriptWithLabels(prefix, limit + 1)), 255);
    // No probe word means the overflow was found before the first command ran.
    EXPECT_TRUE(probes.empty());
    EXPECT_TRUE(shown(tooManyText));
  }
}

TEST_F(ScriptStoreTest, LabelsAreIndexedOnlyAtLineStartsOfTheirSection) {
  const std::string script = makeScript(
      "##\n@@cmd\n &&notext {\n}\n",
      "&&text {\nx\n}\n @@indented\n@@intext\n %%indented {\n}\n%%help {\n}\n$$entry {\n}\n^^detail {\n}\n");
  // The labels are indexed from the bytes set here, so indexLabels has to follow and the lookups
  // come last.
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  script::indexLabels();
  using script::LabelKind;
  EXPECT_NE(script::findLabelByName(LabelKind::Jump, "@@cmd"), script::noPos);
  // This label does stand at a line start, so only its place in the text section keeps it out of
  // the jump index.
  EXPECT_EQ(script::findLabelByName(LabelKind::Jump, "@@intext"), script::noPos);
  EXPECT_EQ(script::findLabelByName(LabelKind::Jump, "@@indented"), script::noPos);
  EXPECT_EQ(script::findLabelByName(LabelKind::Text, "&&notext"), script::noPos);
  EXPECT_NE(script::findLabelByName(LabelKind::Text, "&&text"), script::noPos);
  // Here the section is right and only the leading space keeps the label out.
  EXPECT_EQ(script::findLabelByName(LabelKind::Help, "%%indented"), script::noPos);
  EXPECT_NE(script::findLabelByName(LabelKind::Help, "%%help"), script::noPos);
  EXPECT_NE(script::findLabelByName(LabelKind::EntryText, "$$entry"), script::noPos);
  EXPECT_NE(script::findLabelByName(LabelKind::EntryDetail, "^^detail"), script::noPos);
}

TEST_F(ScriptStoreTest, LookupRules) {
  // Two "&&same" labels (the first wins), names differing only in case, a name ending at "}", and a
  // label on the very line of the second "!!".
  const std::string script = crlf(
      "##\n!!&&first {\nF\n}\n&&same {\none\n}\n&&same {\ntwo\n}\n&&Case {\nupper\n}\n&&case {\nlower\n}\n"
      "&&tight{\nT\n}\n&&last {\nL\n}!!\n&&after {\nA\n}\n");
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  script::indexLabels();
  const auto text = [](const char* name) -> std::string {
    const char* line = script::resolveScriptText(name);
    return line ? std::string(line, std::string_view(line).find('\r')) : "<none>";
  };
  EXPECT_EQ(text("&&first"), "F") << "the first line of the text section is the rest of the marker's line";
  EXPECT_EQ(text("&&same"), "one");
  EXPECT_EQ(text("&&Case"), "upper");
  EXPECT_EQ(text("&&case"), "lower");
  EXPECT_EQ(text("&&CASE"), "<none>");
  EXPECT_EQ(text("&&tight"), "<none>") << "a brace does not end a token, so the label is named \"&&tight{\"";
  EXPECT_EQ(text("&&tight{"), "T");
  EXPECT_EQ(text("&&after"), "<none>") << "after the second marker nothing is read";
  // This block closes with "}!!" on one line: the marker ends the section there without hiding the
  // label before it.
  EXPECT_NE(text("&&last"), "<none>");
  // A mere beginning of a label's name must not match; whole tokens are compared.
  EXPECT_EQ(text("&&sam"), "<none>");
  EXPECT_EQ(text("&&same}"), "one") << "a name written before a brace ends there";
}

TEST_F(ScriptStoreTest, ScanningSteps) {
  // The offsets are A 0, B 3, C 5, D 8, E 13, x 17 and the first 9 at 24. The bytes are used
  // without crlf, because the irregular CRs and LFs are what is tested.
  const std::string script = "A  B\tC\r\nD\r\r\n\nE 12x  \t34 9999999}\n";
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  const auto at = [&](char c) { return static_cast<script::ScriptPos>(script.find(c)); };
  EXPECT_EQ(script::nextWord(at('A')), at('B'));
  EXPECT_EQ(script::nextWord(at('B')), at('C'));
  EXPECT_EQ(script::nextWord(at('C')), at('D')) << "the CR before the LF belongs to the token";
  EXPECT_EQ(script::nextWord(at('D')), at('E')) << "CRs and LFs are skipped after the token";
  EXPECT_EQ(script::nextLine(at('A')), at('D'));
  // The first CR after D is at 9, and 9 + 2 = 11 is the LF behind the second CR. From there each
  // LF counts as a line: 11 leads to 12, and 12 to E at 13.
  EXPECT_EQ(script::nextLine(at('D')), at('D') + 3) << "two after the CR, even when that is a CR";
  EXPECT_EQ(script::nextLine(static_cast<script::ScriptPos>(at('D') + 3)), at('D') + 4) << "an LF is a line";
  EXPECT_EQ(script::nextLine(static_cast<script::ScriptPos>(at('D') + 4)), at('E'));
  // Blanks before the number are skipped and the x ends it; starting on a letter, as at E below,
  // gives 0.
  EXPECT_EQ(script::readNumber(static_cast<script::ScriptPos>(at('E') + 1)), 12);
  EXPECT_EQ(script::readNumber(static_cast<script::ScriptPos>(at('x') + 1)), 34);
  EXPECT_EQ(script::readNumber(at('E')), 0);
  // 9999999 is 0x98967F; its low 16 bits, 0x967F, are 38527, which reads as -27009 when signed.
  EXPECT_EQ(script::readNumber(at('9')), static_cast<std::int16_t>(9999999 & 0xFFFF)) << "16-bit values";
  // The closing brace ends the token at seven nines, so six and eight nines both differ.
  EXPECT_TRUE(script::sameToken(script::scriptAt(at('9')), "9999999"));
  EXPECT_FALSE(script::sameToken(script::scriptAt(at('9')), "999999"));
  EXPECT_FALSE(script::sameToken(script::scriptAt(at('9')), "99999999"));
}

TEST_F(ScriptStoreTest, ScansStopAtTheEndOfTheBlock) {
  // Sixteen bytes: no zero fill after them, and no CR, brace or second marker anywhere.
  const std::string script = "##Q !!word#word.";
  ASSERT_EQ(script.size(), 16u);
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  EXPECT_EQ(script::nextLine(0), script::blockEnd());
  EXPECT_EQ(script::nextBrace(0), script::blockEnd());
  // Position 5 lies inside "!!word#word.", a token with no blank after it, so the scan can stop
  // only at the end.
  EXPECT_EQ(script::nextWord(5), script::blockEnd());
  // Stepping on from the end stays at the end, and reading there gives a zero, so a repeated scan
  // cannot leave the block.
  EXPECT_EQ(script::nextLine(script::blockEnd()), script::blockEnd());
  EXPECT_EQ(script::scriptChar(script::blockEnd()), '\0');
  feedKeys({platform::keys::esc});
  EXPECT_EQ(run(script), 255);
  EXPECT_TRUE(shown(corruptedText));
}

TEST_F(ScriptStoreTest, StringTablesReplaceTheInterfaceStrings) {
  std::string script = makeScript("##\n##Q\n");
  // An empty first line gives an empty string.
  script.replace(script.find("S07"), 3, "");
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  script::indexLabels();
  script::loadUiStrings();
  EXPECT_STREQ(screen::uiString(1), "S01");
  EXPECT_STREQ(screen::uiString(7), "");
  EXPECT_STREQ(screen::uiString(18), "S18");
}

TEST_F(ScriptStoreTest, FaultsAfterStartUpUseTheScriptsStrings) {
  feedKeys({platform::keys::esc});
  // The missing target is noticed only when G runs, after the string tables were loaded, hence the
  // S11 prompt.
  EXPECT_EQ(run(makeScript("##\n##G @@nowhere\n")), 255);
  EXPECT_TRUE(shown(corruptedText));
  EXPECT_TRUE(shown("S11"));
}

TEST_F(ScriptStoreTest, ScriptsEndingInsideABlockStayInsideIt) {
  // Text blocks without their "}" run to the end of the file; the fault cases end with the fault box.
  const struct {
    const char* name;
    std::string script;
    bool faults;
  } cases[] = {
      {"screen texts", makeScript("##\n##D &&a &&a &&a\n##J 15 painted\n##Q\n", "&&a {\nline\n"), false},
      {"settings", makeScript("##\n##A {\nD = %%h\n"), true},
      {"branch block", crlf("##\n##O {\nCR @@x\n!!\n!!"), true},
      {"a label without a block", makeScript("##\n##D &&a &&a &&a\n##J 15 painted\n##Q\n", "&&a \n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    probes.clear();
    // This drops keys already typed into the machine's buffer, so that a case does not start with
    // those of the one before; it does not touch pending_.
    keyboard().buffer().clear();
    feedKeys({platform::keys::enter, platform::keys::esc});
    EXPECT_EQ(run(c.script), 255);
    EXPECT_EQ(shown(corruptedText), c.faults);
    // The fault cases contain no J command and so record nothing; the others must get past the
    // open block to J 15 and record one word.
    EXPECT_EQ(probes.size(), c.faults ? 0u : 1u);
  }
}

}  // namespace
