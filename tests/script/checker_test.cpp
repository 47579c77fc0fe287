// The script checker: each broken script is reported once, on the line where its fault stands, and a
// sound script (the sample among them) gives no finding at all.
#include "script/checker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/installer.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/checker_commands.h"
#include "script/engine.h"
#include "script/script_fixture.h"
#include "script/scripttext.h"
#include "support/machine_test.h"

namespace {

using scripttest::crlf;

// Every message the installer can show, and an empty conversion table.
std::string messageTexts() {
  // Tests take a single message out again by erasing its exact text, such as "&&err_nomem
  // {\nm\n}\n", so a change to this layout breaks their eraseOnce calls.
  std::string texts;
  for (int entry = 1; entry < screen::messageTableSize; ++entry)
    texts += std::string(screen::messageLabel(entry)) + " {\nm\n}\n";
  return texts + "&&tf_convert {\n}\n";
}

// A script the checker finds nothing in but for what `commands` and `texts` bring.
std::string scriptWith(std::string_view commands, std::string_view texts = "") {
  return scripttest::makeScript(commands, messageTexts() + std::string(texts));
}

std::vector<char> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The 1-based line where `fragment` first stands in `text`; a fragment that starts with a line end
// names the line after it.
int lineOf(const std::string& text, std::string_view fragment) {
  const std::size_t at = text.find(fragment);
  EXPECT_NE(at, std::string::npos) << fragment;
  // A function that returns a value cannot use ASSERT, so the failure is recorded above and 0 is
  // returned, which matches no 1-based line.
  if (at == std::string::npos) return 0;
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  return fragment.front() == '\r' || fragment.front() == '\n' ? line + 1 : line;
}

// Takes out the first occurrence only. The ASSERT leaves just this function when the part is
// missing; the calling test is marked as failed but goes on with its text unchanged.
void eraseOnce(std::string& text, std::string_view part) {
  const std::size_t at = text.find(part);
  ASSERT_NE(at, std::string::npos) << part;
  text.erase(at, part.size());
}

std::string describe(const std::vector<script::Finding>& findings) {
  return script::formatFindings("KFINSTAL.SCR", findings);
}

class ScriptCheckerTest : public ::testing::Test {
 protected:
  // gtest makes a new fixture object for each test, so the reset runs after every one of them,
  // even when an ASSERT has left the test early.
  ~ScriptCheckerTest() override { app::resetInstaller(); }

  std::vector<script::Finding> check(const std::string& script) {
    return script::checkScript(bytesOf(script));
  }
};

// A row serves three tests: one compares the checker's line and message, one runs the script with
// `keys`, and DescribesEveryFault looks its description up in the manual page. A new row therefore
// needs an entry in faultReferences as well.
struct BrokenScript {
  // Also the key into faultReferences, so the two spellings must agree exactly.
  const char* what;
  const char* commands;
  const char* texts;
  // Written with "\n" and converted to CR LF before the search. Since the first match counts, the
  // text must not occur on an earlier line; a leading "\n" picks the line after the match, as
  // "\n@@end" does to skip the "##G @@end" above it.
  const char* faultLine;  // the fault stands on the first line that holds this text
  const char* message;    // part of the finding's message
  // What the user types before the run meets the fault (the fault box's Esc follows); nullptr where
  // the fault does not show in a run on the test machine.
  const char* keys = "";
};

constexpr BrokenScript brokenScripts[] = {
    {"unknown command letter", "##\n##X\n##Q\n", "", "##X", "\"X\", which is no command"},
    {"lower-case command letter", "##\n##q\n", "", "##q", "\"q\", which is no command"},
    {"go-to a missing label", "##\n##G @@nowhere\n##Q\n", "", "##G",
     "go-to label \"@@nowhere\" does not exist"},
    {"go-to a text label", "##\n##G &&body\n##Q\n", "&&body {\nx\n}\n", "##G", "is not a \"@@\" label"},
    {"go-to without its label takes the next line's word", "##\n##G\n##Q\n", "", "##Q",
     "go-to label \"##Q\" is not a \"@@\" label (for the \"##G\" at line 2)"},
    {"jump label in the text section", "##\n##G @@late\n##Q\n", "@@late\n", "##G",
     "\"@@late\" does not exist"},
    {"label preceded by a blank", "##\n##G @@x\n##Q\n @@x\n##Q\n", "", "##G", "\"@@x\" does not exist"},
    {"running past the last command", "##\n##J 0 -\n", "", "##J",
     "runs past its last command after this \"##J\""},
    {"label with no command after it", "##\n##G @@end\n##Q\n@@end\n", "", "\n@@end",
     "no command follows label"},
    {"only the start marker", "title\n##\n", "", "##", "no command follows the start marker"},
    {"no start marker", "title\n", "", "!!", "holds no \"##\""},
    {"a round of commands that never waits", "##\n@@loop\n##A {\n}\n##J 0 -\n##G @@loop\n", "", "##A",
     "runs round for ever here without waiting for a key (lines 3, 5, 6)", nullptr},
    // Every key beeps: only the platform's three Ctrl-C leave such a wait.
    {"a one-key wait without a branch block", "##\n##O\n##Q\n", "", "##O",
     "waits here for a key that no key can leave: no line of this \"##O\"'s branch block answers a key",
     nullptr},
    {"a one-key wait whose branches no key takes", "##\n##O {\ny @@go\nEsc @@go\n}\n@@go\n##Q\n", "", "##O",
     "waits here for a key that no key can leave", nullptr},
    {"a drive letter without Enter, Esc or space", "##\n##r 17 &&prompt - - {\nA @@go\n}\n@@go\n##Q\n",
     "&&prompt {\nDrive\n}\n", "##r", "\"##r\"'s branch block answers Enter, Esc or space", nullptr},
    {"action 16", "##\n##J 16 -\n##Q\n", "", "##J", "action 16 does not exist"},
    {"misspelt alternate label", "##\n##J 1 @@stoped\n##Q\n@@stopped\n##Q\n", "", "##J",
     "alternate label \"@@stoped\" does not exist", nullptr},
    {"display without its status block", "##\n##D &&body &&nostatus &&title\n##Q\n",
     "&&body {\n}\n&&title {\n}\n", "##D", "status line \"&&nostatus\" does not exist"},
    {"settings key not D, H or T", "##\n##A {\nX = %%help\n}\n##Q\n", "%%help {\n}\n",
     "X =", "settings key \"X\" is none of D"},
    {"settings line without =", "##\n##A {\nH &&head\n}\n##Q\n", "&&head {\n}\n", "H &&", "needs \"=\""},
    {"empty settings line", "##\n##A {\nD = %%help\n\n}\n##Q\n", "%%help {\n}\n", "\n\n}",
     "empty line in a settings block"},
    {"help setting naming a text", "##\n##A {\nD = &&head\n}\n##Q\n", "&&head {\n}\n", "D = &&",
     "help text \"&&head\" is not a \"%%\" label"},
    {"header setting naming a help text", "##\n##A {\nHeader = %%help\n}\n##Q\n", "%%help {\n}\n", "Header",
     "header text \"%%help\" is not a \"&&\" label"},
    {"footer setting naming nothing known", "##\n##A {\nT = &&foot\n}\n##Q\n", "",
     "T =", "footer text \"&&foot\" does not exist"},
    {"settings block left open", "##\n##A {\nD = %%help\n", "%%help {\n}\n", "!!",
     "runs on into the text section"},
    {"branch to a missing label", "##\n##O {\nY @@yes\nESC @@no\n}\n@@no\n##Q\n", "", "Y @@yes",
     "branch label \"@@yes\" does not exist (for the \"##O\" at line 2)", "y"},
    {"path entry branch to a missing label", "##\n##N 17 {\nCR @@go\nESC @@back\n}\n@@back\n##Q\n", "",
     "CR @@go", "branch label \"@@go\"", "\r"},
    {"path entry row off the screen", "##\n##N 25 {\nCR @@go\nESC @@go\n}\n@@go\n##Q\n", "", "##N",
     "screen row 25 is off the screen"},
    {"drive prompt missing", "##\n##r 17 &&prompt - - {\nCR @@go\nESC @@go\nSP @@go\n}\n@@go\n##Q\n", "",
     "##r", "drive prompt \"&&prompt\" does not exist"},
    {"drive branch for space to a missing label",
     "##\n##r 17 &&prompt - - {\nCR @@go\nESC @@go\nSP @@gone\n}\n@@go\n##Q\n", "&&prompt {\nDrive\n}\n",
     "SP @@gone", "branch label \"@@gone\"", " "},
    {"menu caption missing", "##\n##S &&caption {\ni $$one ^^one @@one\n}\n{\nESC @@one\n}\n@@one\n##Q\n",
     "$$one {\nOne\n}\n^^one {\n}\n", "##S", "menu caption \"&&caption\" does not exist"},
    {"menu entry text missing", "##\n##S {\ni $$one ^^one @@one\n}\n{\nESC @@one\n}\n@@one\n##Q\n",
     "^^one {\n}\n", "i $$one", "menu entry text \"$$one\" does not exist"},
    {"menu entry detail missing", "##\n##S {\ni $$one ^^one @@one\n}\n{\nESC @@one\n}\n@@one\n##Q\n",
     "$$one {\nOne\n}\n", "i $$one", "menu entry detail \"^^one\" does not exist"},
    {"menu entry target missing", "##\n##S {\ni $$one ^^one @@won\n}\n{\nESC @@one\n}\n@@one\n##Q\n",
     "$$one {\nOne\n}\n^^one {\n}\n", "i $$one", "menu entry target \"@@won\" does not exist", "\r"},
    {"menu entry line starting with blanks",
     "##\n##S {\n   $$one ^^one @@won\n}\n{\nESC @@one\n}\n@@one\n##Q\n", "$$one {\nOne\n}\n^^one {\n}\n",
     "   $$one", "menu entry target \"@@won\"", "\r"},
    {"menu without an Esc branch at the end",
     "##\n##G @@menu\n@@one\n##Q\n@@menu\n##S {\ni $$one ^^one @@one\n}\n", "$$one {\nOne\n}\n^^one {\n}\n",
     "##S", "runs past its last command after this \"##S\"", "\x1b"},
    {"conversion entry with a blank after F", "##\n##Q\n", "&&tf_convert {\nF 12,3\n}\n", "F 12,3",
     "\"F 12,3\" needs \",\" right after its first number", nullptr},
    {"conversion entry without a comma", "##\n##Q\n", "&&tf_convert {\n1234;3\n}\n", "1234;3", "needs \",\"",
     nullptr},
    {"conversion entry without a replacement", "##\n##Q\n", "&&tf_convert {\n1234,\n5,6\n}\n", "1234,\n",
     "needs the replacement's digits", nullptr},
};

TEST_F(ScriptCheckerTest, EachBrokenScriptIsReportedOnceOnTheLineOfItsFault) {
  for (const BrokenScript& broken : brokenScripts) {
    SCOPED_TRACE(broken.what);
    // An earlier conversion table wins the lookup, so the case's own table replaces the standard one.
    std::string texts = messageTexts() + broken.texts;
    // Just the rows that bring their own conversion table lose the standard one. The others keep
    // it, so a missing table cannot add a second finding.
    if (std::string_view(broken.texts).find("&&tf_convert") != std::string_view::npos)
      eraseOnce(texts, "&&tf_convert {\n}\n");
    const std::string script = scripttest::makeScript(broken.commands, texts);
    const std::vector<script::Finding> findings = check(script);
    // ASSERT rather than EXPECT, because findings[0] must not be read from an empty list. It also
    // ends the loop, so the rows after a failing one are not tried.
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    // makeScript writes CR LF line ends, so the fragment needs the same conversion or one with a
    // line end in it would not be found.
    EXPECT_EQ(findings[0].line, lineOf(script, crlf(broken.faultLine))) << describe(findings);
    EXPECT_NE(findings[0].message.find(broken.message), std::string::npos) << describe(findings);
  }
}

// The checker's findings are the faults the installer itself meets: each broken script, run along the
// path to its fault, ends with the fatal message.
class CheckedScriptRunTest : public scripttest::ScriptTest {};

TEST_F(CheckedScriptRunTest, EveryFaultFoundEndsTheRunAsCorrupted) {
  for (const BrokenScript& broken : brokenScripts) {
    // The conversion rows are among those skipped here, which is why the standard table can stay
    // in the texts below although it comes before a row's own.
    if (!broken.keys) continue;
    SCOPED_TRACE(broken.what);
    // The order matters: the typed keys bring the run to the fault, and the Esc after them closes
    // the fault box. Without that Esc the box would be left waiting for a key.
    feedText(broken.keys);
    feedKeys({platform::keys::esc});
    EXPECT_EQ(run(scripttest::makeScript(broken.commands, messageTexts() + broken.texts)), 255);
    // The exit code alone proves little, since an ordinary ##Q ends with 255 too. The message on
    // the screen is what tells the fatal end from a normal one.
    EXPECT_TRUE(shown(scripttest::corruptedText));
  }
}

TEST_F(ScriptCheckerTest, SoundScriptsGiveNoFinding) {
  const char* soundCommands[] = {
      // A lower-case branch key can never match, so its label is never looked up.
      "##\n##O {\ny @@nowhere\nCR @@go\n}\n@@go\n##Q\n",
      // A placeholder word after a failing action just goes on after the command.
      "##\n##J 1 -\n##Q\n",
      // A broken command that no path reaches cannot end a run.
      "##\n##Q\n##G @@nowhere\n",
      // The letter after the start marker never runs.
      "##X\n##Q\n",
      // A "}" at the end of the last entry line drops that entry, labels and all.
      "##\n##S {\ni $$one ^^one @@one\nj $$two ^^two @@two }\n{\nESC @@one\n}\n@@one\n##Q\n",
      // A path entry without an Esc branch goes on after its block.
      "##\n##N 17 {\nCR @@go\n}\n@@go\n##Q\n",
      // Action 8 with the conversion table present.
      "##\n##J 8 -\n##Q\n",
  };
  for (const char* commands : soundCommands) {
    SCOPED_TRACE(commands);
    // All the cases share these texts, and unused ones give no finding. $$two, ^^two and @@two are
    // defined nowhere, so the menu case passes only if its second entry is dropped before its
    // labels are looked up.
    const std::vector<script::Finding> findings =
        check(scriptWith(commands, "$$one {\nOne\n}\n^^one {\n}\n"));
    EXPECT_TRUE(findings.empty()) << describe(findings);
  }
}

TEST_F(ScriptCheckerTest, TheSampleScriptPasses) {
  // The three parent_path calls strip the file name, "script" and "tests" to reach the project's
  // root, so moving this file to another depth breaks the path. A relative __FILE__ would be
  // resolved against the working directory of the test run.
  const std::filesystem::path sample =
      std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "KFINSTAL.SCR";
  const std::vector<script::Finding> findings = check(kftest::readHostFile(sample));
  EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST_F(ScriptCheckerTest, EveryMissingStringTableAndMessageIsNamed) {
  std::string texts = messageTexts();
  // This text still has bare line feeds, whereas the string table below is erased after makeScript
  // has built the script and so must be matched with CR LF.
  eraseOnce(texts, "&&err_nomem {\nm\n}\n");
  std::string script = scripttest::makeScript("##\n##Q\n", texts);
  eraseOnce(script, "&&strtab07 {\r\nS07\r\n}\r\n");
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 2u) << describe(findings);
  // A missing label has no line of its own, so both findings are placed on the "!!" that opens the
  // text section. Being on the same line, they are expected with the string table before the
  // message.
  const int textsStart = lineOf(script, "!!");
  EXPECT_EQ(findings[0].line, textsStart);
  EXPECT_EQ(findings[0].message, "string table \"&&strtab07\" is missing");
  EXPECT_EQ(findings[1].line, textsStart);
  EXPECT_EQ(findings[1].message, "message \"&&err_nomem\" (entry 10 of the message table) is missing");
}

TEST_F(ScriptCheckerTest, AMessageWhoseEndLiesTooFarIsReported) {
  std::string texts = messageTexts();
  // With CR LF line ends, 1990 + 2 + 20 + 2 = 2014 bytes lie between the start of the x's and the
  // closing brace, which is past the limit of 2,000.
  const std::string longMessage =
      "&&err_dkerr {\n" + std::string(1990, 'x') + "\n" + std::string(20, 'y') + "\n}\n";
  // The short standard message goes first, so that the label stands in the script just once and
  // the long text is the one examined.
  eraseOnce(texts, "&&err_dkerr {\nm\n}\n");
  texts += longMessage;
  const std::string script = scripttest::makeScript("##\n##Q\n", texts);
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].line, lineOf(script, "&&err_dkerr"));
  EXPECT_NE(findings[0].message.find("no \"}\" within 2,000 bytes"), std::string::npos);
}

TEST_F(ScriptCheckerTest, TheConversionTableIsNeededOnlyByTheActionsThatConvert) {
  std::string texts = messageTexts();
  eraseOnce(texts, "&&tf_convert {\n}\n");
  EXPECT_TRUE(check(scripttest::makeScript("##\n##J 7 -\n##Q\n", texts)).empty());
  const std::string script = scripttest::makeScript("##\n##J 7 -\n##J 11 -\n##Q\n", texts);
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].line, 3);
  EXPECT_EQ(findings[0].message,
            "action 11 converts typeface numbers through \"&&tf_convert\", which is missing");
}

TEST_F(ScriptCheckerTest, The256thLabelOfAKindIsReportedWhereItStands) {
  std::string commands = "##\n##Q\n";
  for (int n = 1; n <= 256; ++n) commands += "@@l" + std::to_string(n) + "\n";
  std::string texts;
  // These 255 help labels share the script with the 256 jump labels and still add no finding: the
  // kinds are counted apart, and 255 is the most a kind may have.
  for (int n = 1; n <= 255; ++n) texts += "%%h" + std::to_string(n) + " {\n}\n";
  const std::string script = scriptWith(commands, texts);
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].line, lineOf(script, "@@l256"));
  EXPECT_NE(findings[0].message.find("256th"), std::string::npos);
  // 255 help labels are fine; one more is not.
  const std::string more = scriptWith("##\n##Q\n", texts + "%%h256 {\n}\n");
  // This script has no jump labels, so the single finding can come from nothing but the 256th help
  // label.
  const std::vector<script::Finding> tooMany = check(more);
  ASSERT_EQ(tooMany.size(), 1u) << describe(tooMany);
  EXPECT_EQ(tooMany[0].line, lineOf(more, "%%h256"));
}

TEST_F(ScriptCheckerTest, TheShapeOfTheFile) {
  EXPECT_EQ(describe(check("")), "KFINSTAL.SCR:1: the script is empty\n");
  EXPECT_EQ(describe(check(crlf("##\n##Q\n"))), "KFINSTAL.SCR:1: no \"!!\" ends the command section\n");
  EXPECT_EQ(describe(check(crlf("##\n##Q\n!!\n&&text {\n}\n"))),
            "KFINSTAL.SCR:3: no second \"!!\" ends the text section that starts here\n");
  // The largest script loads; one byte more does not, and the line of that byte is named.
  std::string script = scriptWith("##\n##Q\n");
  // Fills the script up to exactly the limit. The subtraction is unsigned, so the standard texts
  // must stay shorter than maxScriptSize.
  script.append(script::maxScriptSize - script.size(), 'x');
  EXPECT_TRUE(check(script).empty());
  // The CR LF brings the length to 65,504 + 2 = 65,506 bytes. Placed 100 bytes before the end, it
  // also starts a new line ahead of the limit, which the expected line number has to include.
  script.insert(script.size() - 100, "\r\n");
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 1u);
  // Counting line feeds in the first maxScriptSize bytes gives the line of the byte at that index,
  // the first one too many.
  EXPECT_EQ(findings[0].line, 1 + std::count(script.begin(), script.begin() + script::maxScriptSize, '\n'));
  EXPECT_NE(findings[0].message.find("65,506 bytes long"), std::string::npos);
}

TEST_F(ScriptCheckerTest, LinesCountLoneLineFeedsAndCrLfAlike) {
  // The first two lines end in a lone LF, the third in CR LF: the fault is on line 4 either way.
  const std::string script = "title\n##\n##J 0 -\r\n##G @@nowhere\r\n" + scriptWith("##Q\n");
  const std::vector<script::Finding> findings = check(script);
  ASSERT_EQ(findings.size(), 1u) << describe(findings);
  EXPECT_EQ(findings[0].line, 4);
}

TEST_F(ScriptCheckerTest, SeveralFaultsAreAllReportedInLineOrder) {
  // CR leads to the missing @@x, so the path to action 20 goes through the Esc branch and @@menu.
  // One broken branch must not keep the checker from following the others.
  const std::string script =
      scriptWith("##\n##D &&a &&b &&c\n##O {\nCR @@x\nESC @@menu\n}\n@@menu\n##J 20 -\n");
  EXPECT_EQ(describe(check(script)),
            "KFINSTAL.SCR:2: screen body \"&&a\" does not exist\n"
            "KFINSTAL.SCR:2: status line \"&&b\" does not exist\n"
            "KFINSTAL.SCR:2: screen title \"&&c\" does not exist\n"
            "KFINSTAL.SCR:4: branch label \"@@x\" does not exist (for the \"##O\" at line 3)\n"
            "KFINSTAL.SCR:8: action 20 does not exist (actions are 0 to 15)\n");
}

// --- kfinstal-script(5), the script authors' reference ---------------------------------------------
//
// The page must name every command letter, required label, built-in action and fault that the program
// knows, so the two cannot drift apart; as for kfinstal(1), it must also format without a warning.

// What the page says, for each fault of the checker's table above, in its FAULTS section.
const std::map<std::string, std::string> faultReferences = {
    {"unknown command letter", "is followed by a letter that is no command"},
    {"lower-case command letter", "case-sensitive"},
    {"go-to a missing label", "a label that a command names does not exist"},
    {"go-to a text label", "a go-to, branch or menu target that is not a @@ label"},
    {"go-to without its label takes the next line's word", "a go-to without its label"},
    {"jump label in the text section", "a jump label written in the text section"},
    {"label preceded by a blank", "a label line that begins with a blank, is no label"},
    {"running past the last command", "the run goes past its last command"},
    {"label with no command after it", "after a label with no command after it"},
    {"only the start marker", "no command follows the start marker"},
    {"no start marker", "the command section holds no ## (not even the start marker)"},
    {"a round of commands that never waits", "a round of commands that never waits for a key"},
    {"a one-key wait without a branch block", "a key wait that no key can leave"},
    {"a one-key wait whose branches no key takes", "a key wait that no key can leave"},
    {"a drive letter without Enter, Esc or space", "a key wait that no key can leave"},
    {"action 16", "an action number of 16 or more"},
    {"misspelt alternate label", "an alternate label written as a @@ label that does not exist"},
    {"display without its status block", "a screen block, prompt, caption or header that is not a && label"},
    {"settings key not D, H or T", "a key other than D, H and T"},
    {"settings line without =", "a line without = as its second word"},
    {"empty settings line", "an empty line"},
    {"help setting naming a text", "a help text that is not a %% label"},
    {"header setting naming a help text", "a screen block, prompt, caption or header that is not a && label"},
    {"footer setting naming nothing known", "a label that a command names does not exist"},
    {"settings block left open", "(it runs on into the text section)"},
    {"branch to a missing label", "a go-to, branch or menu target that is not a @@ label"},
    {"path entry branch to a missing label", "a go-to, branch or menu target that is not a @@ label"},
    {"path entry row off the screen", "off the screen (outside 0 to 24)"},
    {"drive prompt missing", "a screen block, prompt, caption or header that is not a && label"},
    {"drive branch for space to a missing label", "a go-to, branch or menu target that is not a @@ label"},
    {"menu caption missing", "a screen block, prompt, caption or header that is not a && label"},
    {"menu entry text missing", "a menu entry text or detail that is not a $$ or ^^ label"},
    {"menu entry detail missing", "a menu entry text or detail that is not a $$ or ^^ label"},
    {"menu entry target missing",
     "a menu entry whose jump label is misspelt ends the run only when the user chooses it"},
    {"menu entry line starting with blanks", "an entry line that begins with blanks has no first word"},
    {"menu without an Esc branch at the end", "without an ESC branch at the end of the section"},
    {"conversion entry with a blank after F", "an entry without blanks"},
    {"conversion entry without a comma", "a conversion entry without its comma right after the first number"},
    {"conversion entry without a replacement", "without the replacement's digits right after the comma"},
};

// The page as man shows it, one section per heading, each with its white space run together.
class ScriptReference : public ::testing::Test {
 protected:
  // Formats the manual page once to look for warnings and once as plain text, then splits the text
  // at its headings into sections_ and lines_. This happens anew for each test, and the tests
  // depend on both maps being filled.
  void SetUp() override {
    const std::filesystem::path page =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "docs" /
        "kfinstal-script.5";
    // Without groff the tests are skipped on a developer's machine but fail where CI is "true", so
    // that a build server cannot silently drop them. Either way SetUp is left here and the test
    // body does not run.
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << "CI=true, and groff is not installed";
      GTEST_SKIP() << "groff is not installed";
    }
    const std::string quoted = "'" + page.string() + "'";
    // -z suppresses the formatted page and 2>&1 sends the warnings into the pipe, so an empty
    // result means that groff had nothing to say.
    EXPECT_EQ(output("groff -man -Tutf8 -ww -z " + quoted + " 2>&1"), "") << "groff warns about the page";
    // The -P options are passed on to groff's terminal driver, where they turn off the bold,
    // underline and overstrike sequences. Left in, these would split the words that the tests
    // search for.
    const std::string text = output("groff -man -Tascii -P-cbou " + quoted + " 2>/dev/null");
    // Collects whatever comes before the first heading.
    std::string heading = "(title)";
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // A last line without a line feed runs to the end of the text; start then lies past the size
      // and the loop ends.
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      // Headings start in the first column with a capital, whereas body text is indented. The
      // page's header and footer lines start there as well, so they are told apart by the page
      // name; otherwise the footer would open a section of its own.
      if (!line.empty() && line[0] >= 'A' && line[0] <= 'Z' &&
          line.find("KFINSTAL-SCRIPT(5)") == std::string::npos) {
        heading = line;
        continue;
      }
      // Kept with its indentation, because the list items are recognised by their seven leading
      // blanks.
      lines_[heading].push_back(line);
      sections_[heading] += " " + line;
    }
    // Line breaks and padding would otherwise split a phrase: "off the" at the end of one line and
    // "screen" on the next become "off the screen".
    for (auto& [name, body] : sections_) body = std::regex_replace(body, std::regex("\\s+"), " ");
    // Stops the test when groff gave no usable text or the headings were not recognised, and shows
    // that text instead of a long row of phrases not found.
    ASSERT_FALSE(sections_["COMMANDS"].empty()) << text;
  }

  // Gives what the command wrote to its standard output; the exit status is not passed on, so
  // callers judge by the text alone.
  static std::string output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // A text that is not empty, so the check for warnings fails instead of taking a command that
    // did not start for a quiet one.
    if (!pipe) return "(cannot run: " + command + ")";
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
  }

  // The phrase must be written with single blanks, as the section's white space has been run
  // together. An unknown section name yields an empty text and so false, which means that a
  // renamed heading shows up as phrases not found.
  bool says(const std::string& section, const std::string& phrase) {
    return sections_[section].find(phrase) != std::string::npos;
  }

  // By heading, the text as one long line, for phrases that may run over a line end.
  std::map<std::string, std::string> sections_;
  // By heading, the lines as printed, for patterns tied to the start of a line.
  std::map<std::string, std::vector<std::string>> lines_;
};

TEST_F(ScriptReference, DescribesEveryCommandLetter) {
  // A letter is a command when the checker reads it as one.
  std::string letters;
  // The printable ASCII characters without the blank, from "!" to "~".
  for (int c = 0x21; c < 0x7F; ++c) {
    // Most letters lack their arguments here and may bring other findings; only the message about
    // an unknown command decides.
    const std::string script = scriptWith("##\n##" + std::string(1, static_cast<char>(c)) + "\n##Q\n");
    bool unknown = false;
    for (const script::Finding& finding : script::checkScript(bytesOf(script)))
      unknown = unknown || finding.message.find("which is no command") != std::string::npos;
    if (!unknown) letters += static_cast<char>(c);
  }
  // The loop goes up in character order, so the capitals come first and "r" last. A new command
  // letter has to be added here and to the page.
  EXPECT_EQ(letters, "ADGJNOQSr");
  // Each is an item of the list: a line that starts with it.
  for (char letter : letters) {
    // Seven blanks are the indentation of an item in the formatted page. The letter must be
    // followed by a blank or the line's end, so that a longer word does not pass for the item.
    const std::regex item(std::string("^ {7}##") + letter + "( |$)");
    bool described = false;
    for (const std::string& line : lines_["COMMANDS"]) described = described || std::regex_search(line, item);
    EXPECT_TRUE(described) << "COMMANDS does not describe ##" << letter;
  }
}

TEST_F(ScriptReference, NamesEveryLabelTheProgramRequires) {
  std::vector<std::string> required;
  // The number is padded to two digits, as in "&&strtab07"; with its terminator such a name takes
  // 11 of the 16 bytes.
  for (int n = 1; n <= screen::uiStringCount; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "&&strtab%02d", n);
    required.push_back(name);
  }
  // Starts at entry 0, unlike messageTexts, so the page has to name the first label of the table
  // as well.
  for (int entry = 0; entry < screen::messageTableSize; ++entry)
    required.push_back(screen::messageLabel(entry));
  // The conversion table, by the name the checker asks for when an action that converts has none.
  for (const script::Finding& finding :
       script::checkScript(bytesOf(scripttest::makeScript("##\n##J 8 -\n##Q\n", ""))))
    if (finding.message.find("converts typeface numbers through") != std::string::npos)
      required.push_back(std::regex_replace(finding.message, std::regex(".*\"(&&[a-z_]+)\".*"), "$1"));
  // The name is cut out of the checker's message by its wording. Should that change, nothing would
  // be added and the table's label would go unchecked, so this makes sure it is there.
  ASSERT_EQ(required.back(), "&&tf_convert");
  const std::string all = sections_["STRING TABLES"] + sections_["MESSAGES"] + sections_["CONVERSION TABLE"];
  // The label must stand as a whole word between blanks or punctuation: "&&err_nomem," counts, a
  // longer name that begins the same way does not. "$" and "^" are escaped because they have a
  // meaning of their own in a pattern.
  for (const std::string& label : required)
    EXPECT_TRUE(std::regex_search(
        all, std::regex("(^|[ ,(])" + std::regex_replace(label, std::regex("[$^]"), "\\$&") + "([ ,.;)]|$)")))
        << "the page does not name " << label;
}

TEST_F(ScriptReference, DescribesEveryActionAndWhichOnesFail) {
  // Items of the list: a line that starts with the action's number (or several, "13, 14, 15").
  std::map<int, std::string> items;
  std::vector<int> current;
  for (const std::string& line : lines_["BUILT-IN ACTIONS"]) {
    std::smatch tag;
    // A line that opens with numbers starts a new item. The lines below it, up to the next such
    // line, belong to the same actions.
    if (std::regex_search(line, tag, std::regex("^ {7}([0-9]+(, [0-9]+)*)( |$)"))) {
      current.clear();
      // A named copy, because the iterators below point into this string and it has to outlive
      // them.
      const std::string numbers = tag[1];
      static const std::regex number("[0-9]+");
      for (auto it = std::sregex_iterator(numbers.begin(), numbers.end(), number);
           it != std::sregex_iterator(); ++it)
        current.push_back(std::stoi(it->str()));
    }
    // Under a shared heading such as "13, 14, 15" the line is added to all three actions. Lines
    // before the first item are dropped, since current is still empty.
    for (int number : current) items[number] += line;
  }
  for (int number = 0; number < script::actionCount; ++number) {
    ASSERT_TRUE(items.count(number)) << "BUILT-IN ACTIONS does not describe action " << number;
    // Matches the capitalised word exactly, so an item must say "Fails" for an action that can
    // fail and must avoid that word for one that cannot.
    const bool saysItFails = items[number].find("Fails") != std::string::npos;
    EXPECT_EQ(saysItFails, script::actionCanFail(number)) << "action " << number << ": " << items[number];
  }
  // Numbers start at 0, so actionCount itself is the first number without an action and the page
  // must not list it.
  EXPECT_FALSE(items.count(script::actionCount)) << "there are only " << script::actionCount << " actions";
}

TEST_F(ScriptReference, DescribesEveryFault) {
  for (const char* message : {"Cannot find KFINSTAL.SCR", "Cannot open KFINSTAL.SCR",
                              "Cannot read KFINSTAL.SCR", scripttest::corruptedText, scripttest::tooManyText})
    EXPECT_TRUE(says("FAULTS", message)) << "FAULTS does not show " << message;
  // Every fault the checker finds, as its table of broken scripts lists them.
  for (const BrokenScript& broken : brokenScripts) {
    const auto reference = faultReferences.find(broken.what);
    // Ends the test before the missing entry is read through reference below, and names the row
    // that still needs one.
    ASSERT_NE(reference, faultReferences.end()) << "no reference for the fault: " << broken.what;
    // The faults of conversion entries and some notes on commands are described in their own
    // sections, so a phrase found in any of the three is enough.
    EXPECT_TRUE(says("FAULTS", reference->second) || says("CONVERSION TABLE", reference->second) ||
                says("COMMANDS", reference->second))
        << broken.what << ": the page does not say \"" << reference->second << "\"";
  }
  // The two size limits have no row in brokenScripts, because their scripts are generated in tests
  // of their own; their wording is therefore checked here.
  EXPECT_TRUE(says("FAULTS", "longer than 65,504 bytes"));
  EXPECT_TRUE(says("FAULTS", "256 labels"));
}

}  // namespace
