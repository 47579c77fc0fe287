/*
 * Examines an installer script without running it and reports problems by line number. The bytes
 * are loaded into the shared scriptStore, which the steps read and partly fill: sections first,
 * then labels, then the checks that look labels up. Commands are followed from the start marker
 * along each way they can lead, using a stack of places still to visit. What that walk records
 * then serves the search for endless loops and the check of the conversion table. Findings are
 * sorted by line at the end.
 */
#include "script/checker.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "screen/state.h"
#include "screen/textbox.h"
#include "script/checker_commands.h"

namespace script {

namespace {

// A message box copies a text block to insert the file name; a block whose "}" lies further than
// this from its start ends the run.
constexpr int argumentBlockLimit = 2000;

constexpr const char* conversionTable = "&&tf_convert";

// A plain range test is also defined for negative char values, which std::isdigit is not.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Puts a comma wherever the number of digits still to come is a multiple of three: 65535 has three
// left at k = 2, giving "65,535".
std::string thousands(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

// The text of the line at `pos` up to its end, for messages.
std::string lineTextAt(ScriptPos pos) {
  // Stops at 40 characters, so an overlong line does not fill the message.
  std::string text;
  for (char c = scriptChar(pos); c != '\r' && c != '\n' && c != '\0' && text.size() < 40;
       c = scriptChar(++pos))
    text += c;
  return text;
}

// Returns the position of the first "!" of the pair. The bound on pos + 1 keeps the second
// character inside the block too.
ScriptPos findSectionMarker(ScriptPos from) {
  for (int pos = from; pos + 1 < blockEnd(); ++pos)
    if (scriptStore.text[pos] == '!' && scriptStore.text[pos + 1] == '!') return static_cast<ScriptPos>(pos);
  return noPos;
}

// Holds the state of a single check. The methods depend on each other's results, so they are run
// once, in the order `run` gives.
class Checker {
 public:
  std::vector<Finding> findings;

  void run();

 private:
  // Turns the position into a line at once, so `lines_` must have been rebuilt before the first
  // finding.
  void add(ScriptPos at, std::string message) { findings.push_back({lines_.lineAt(at), std::move(message)}); }

  bool findSections();
  void indexAllLabels();
  void indexLine(ScriptPos line, bool commandSection);
  void checkStringTables();
  void checkMessages();
  void walkCommands();
  void visit(ScriptPos letter);
  void noteRunningPast(ScriptPos origin, ScriptPos label);
  void checkConversionTable();
  void findEndlessLoops();

  LineNumbers lines_;
  ScriptPos startMarker_ = noPos;
  std::vector<ScriptPos> conversionUses_;  // the "J 8" and "J 11" commands a run can reach
  struct Pending {
    // `from` is where the search for the next command starts, `origin` the command that led there,
    // and `label` the label it went through, or noPos.
    ScriptPos from, origin, label;
  };
  std::vector<Pending> pending_;
  // Indexed by the position of a command's letter, as `onlyNext_` is.
  std::vector<bool> visited_;
  // For a command that neither waits for a key nor can go two ways, the command that runs after it
  // (noPos: none); -1 for every other command.
  std::vector<int> onlyNext_;
  // Places already reported by noteRunningPast, so that several ways to the same place give one
  // finding.
  std::vector<ScriptPos> pastOrigins_;
};

// Without both section ends the later steps have no bounds to work in, so the check stops there.
// The last two steps use what walkCommands collected.
void Checker::run() {
  lines_.rebuild();
  if (!findSections()) return;
  indexAllLabels();
  checkStringTables();
  checkMessages();
  walkCommands();
  findEndlessLoops();
  checkConversionTable();
}

// Sets the section bounds in scriptStore. With the first "!!" at 500 the text section starts at
// 502, and the second search begins there, so the first pair is not found twice.
bool Checker::findSections() {
  scriptStore.commandEnd = findSectionMarker(0);
  if (scriptStore.commandEnd == noPos) {
    add(0, "no \"!!\" ends the command section");
    return false;
  }
  scriptStore.textStart = static_cast<ScriptPos>(scriptStore.commandEnd + 2);
  scriptStore.textEnd = findSectionMarker(scriptStore.textStart);
  if (scriptStore.textEnd == noPos) {
    add(scriptStore.commandEnd, "no second \"!!\" ends the text section that starts here");
    return false;
  }
  return true;
}

// Jump labels count only in the command section and the other kinds only in the text section. A
// label starts with its prefix character doubled, at the very start of the line.
void Checker::indexLine(ScriptPos line, bool commandSection) {
  for (const LabelPrefix& entry : labelPrefixes) {
    if ((entry.kind == LabelKind::Jump) != commandSection) continue;
    if (scriptChar(line) != entry.prefix || scriptChar(static_cast<ScriptPos>(line + 1)) != entry.prefix)
      continue;
    std::vector<ScriptPos>& index = scriptStore.labels[static_cast<int>(entry.kind)].entries;
    index.push_back(line);
    // Tests for equality, so each kind is reported once, at the label that overfills it, while
    // indexing goes on.
    if (index.size() == labelIndexSlots)
      add(line, "label \"" + tokenAt(line) + "\" is the 256th of its kind; the installer holds at most " +
                    std::to_string(labelIndexSlots - 1) + " (\"has too many entries\")");
  }
}

// The index is shared and may still hold an earlier script's labels, so it is emptied first.
void Checker::indexAllLabels() {
  for (LabelIndex& index : scriptStore.labels) index.entries.clear();
  for (ScriptPos line = 0; line < scriptStore.commandEnd; line = nextLine(line)) indexLine(line, true);
  for (ScriptPos line = scriptStore.textStart; line < scriptStore.textEnd; line = nextLine(line))
    indexLine(line, false);
}

// Looks for "&&strtab01" to "&&strtab18". A missing table has no line of its own, so it is
// reported at the end of the command section.
void Checker::checkStringTables() {
  for (int number = 1; number <= screen::uiStringCount; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "&&strtab%02d", number);
    const ScriptPos label = findLabelByName(LabelKind::Text, name);
    if (label == noPos) {
      add(scriptStore.commandEnd, std::string("string table \"") + name + "\" is missing");
      continue;
    }
    // The installer ends each table's line with a NUL in place of its CR; later reading sees that.
    ScriptPos end = labelText(label);
    while (end < blockEnd() && scriptStore.text[end] != '\r' && scriptStore.text[end] != '\0') ++end;
    // The scan may have stopped at the end of the block without finding a CR; the test prevents a
    // write past it.
    if (end < blockEnd()) scriptStore.text[end] = '\0';
  }
}

void Checker::checkMessages() {
  std::vector<std::string> seen;
  for (int entry = 0; entry < screen::messageTableSize; ++entry) {
    const std::string name = screen::messageLabel(entry);
    // Table entries 0 and 1 share "&&err_abort", so a missing label is reported once, under its
    // first entry number.
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    const ScriptPos label = findLabelByName(LabelKind::Text, name.c_str());
    if (label == noPos) {
      add(scriptStore.commandEnd,
          "message \"" + name + "\" (entry " + std::to_string(entry) + " of the message table) is missing");
      continue;
    }
    const std::size_t start = labelText(label);
    std::size_t length = 0;
    while (start + length < scriptStore.text.size() && scriptStore.text[start + length] != '}') ++length;
    // A "}" at offset 1,999 of the text passes, one at offset 2,000 is reported. A text without
    // any "}" is counted to the end of the script.
    if (length >= static_cast<std::size_t>(argumentBlockLimit))
      add(label, "message \"" + name + "\" has no \"}\" within " + thousands(argumentBlockLimit) +
                     " bytes of its text; shown with a file name in it, it ends the run");
  }
}

// Takes places from the stack until none is left. It ends because a command is visited once only,
// however many ways lead to it, which also covers scripts that loop back.
void Checker::walkCommands() {
  startMarker_ = findCommandMarker(0);
  if (startMarker_ == noPos) {
    add(scriptStore.commandEnd, "the command section holds no \"##\" (not even the start marker)");
    return;
  }
  // One slot more than the block has bytes, so that the end position itself is still a valid
  // index.
  visited_.assign(blockEnd() + 1u, false);
  onlyNext_.assign(blockEnd() + 1u, -1);
  // The start marker's own letter never runs: the loop searches on from it.
  pending_.push_back({startMarker_, startMarker_, noPos});
  while (!pending_.empty()) {
    const Pending item = pending_.back();
    pending_.pop_back();
    const ScriptPos letter = findCommandMarker(item.from);
    // The search found no further command, so a run that gets here goes past the end of the
    // script.
    if (letter == noPos) {
      noteRunningPast(item.origin, item.label);
    } else if (!visited_[letter]) {
      visited_[letter] = true;
      visit(letter);
    }
  }
}

// Reports what readCommand finds, records the command for the later steps and stacks its
// successors.
void Checker::visit(ScriptPos letter) {
  const CommandReading reading = readCommand(letter);
  const int commandLine = lines_.lineAt(letter);
  for (const CommandFault& fault : reading.faults) {
    std::string message = fault.message;
    // A problem can lie on a later line than its command, so the message then names the command's
    // line as well.
    if (lines_.lineAt(fault.at) != commandLine)
      message += " (for the \"##" + std::string(1, reading.letter) + "\" at line " +
                 std::to_string(commandLine) + ")";
    add(fault.at, std::move(message));
  }
  if (reading.noKeyLeaves)
    add(letter, std::string("the script waits here for a key that no key can leave: no line of this \"##") +
                    reading.letter + "\"'s branch block answers " +
                    (reading.letter == 'O' ? "a key that can be typed" : "Enter, Esc or space"));
  if (reading.letter == 'J' && (reading.action == 8 || reading.action == 11))
    conversionUses_.push_back(letter);
  // Actions that can fail count as waiting for a key, so a round that contains one is not reported
  // as endless.
  const bool waitsForKeys = std::string_view("ONrSQ").find(reading.letter) != std::string_view::npos ||
                            (reading.letter == 'J' && actionCanFail(reading.action));
  // Commands that wait or have several successors keep the -1 from walkCommands, which breaks the
  // chain in findEndlessLoops.
  if (!waitsForKeys && reading.next.size() == 1) onlyNext_[letter] = findCommandMarker(reading.next[0].from);
  // Depth first, in script order: the findings come out the same on every run.
  for (auto next = reading.next.rbegin(); next != reading.next.rend(); ++next)
    pending_.push_back({next->from, letter, next->label});
}

// A round of commands that never waits for a key and cannot go another way holds the run for ever.
void Checker::findEndlessLoops() {
  // Follows single successors from each position and marks the way. noPos is tested first because
  // it is not a valid index.
  std::vector<char> state(onlyNext_.size(), 0);  // 0 not seen, 1 on the current chain, 2 done
  for (std::size_t first = 0; first < onlyNext_.size(); ++first) {
    std::vector<ScriptPos> chain;
    int at = static_cast<int>(first);
    while (at != noPos && onlyNext_[at] != -1 && state[at] == 0) {
      state[at] = 1;
      chain.push_back(static_cast<ScriptPos>(at));
      at = onlyNext_[at];
    }
    // Finished chains are marked 2, so a 1 here means this chain has met itself. With 10 to 20 to
    // 30 and back to 20, the round is 20 and 30; 10 only leads into it and is left out.
    if (at != noPos && state[at] == 1) {
      const auto round = std::find(chain.begin(), chain.end(), at);
      std::vector<ScriptPos> commands(round, chain.end());
      // Sorted so that the finding stands at the round's first command in the script, wherever the
      // chain entered it.
      std::sort(commands.begin(), commands.end());
      std::string where;
      for (const ScriptPos command : commands)
        where += (where.empty() ? "" : ", ") + std::to_string(lines_.lineAt(command));
      add(commands.front(),
          "the script runs round for ever here without waiting for a key (lines " + where + ")");
    }
    for (const ScriptPos done : chain) state[done] = 2;
  }
}

// Blames the label if the way went through one, otherwise the command it came from. The start
// marker gets its own wording, since its letter is not a command that runs.
void Checker::noteRunningPast(ScriptPos origin, ScriptPos label) {
  const ScriptPos at = label != noPos ? label : origin;
  if (std::find(pastOrigins_.begin(), pastOrigins_.end(), at) != pastOrigins_.end()) return;
  pastOrigins_.push_back(at);
  if (label != noPos)
    add(label, "no command follows label \"" + tokenAt(label) + "\": the script runs past its last command");
  else if (origin == startMarker_)
    add(origin, "no command follows the start marker");
  else
    add(origin,
        "the script runs past its last command after this \"##" + std::string(1, scriptChar(origin)) + "\"");
}

void Checker::checkConversionTable() {
  const ScriptPos label = findLabelByName(LabelKind::Text, conversionTable);
  if (label == noPos) {
    // A missing table matters only to commands that use it, so each of them gets a finding, and a
    // script without such commands gets none.
    for (const ScriptPos use : conversionUses_)
      add(use, "action " + std::to_string(readNumber(nextWord(use))) +
                   " converts typeface numbers through \"" + conversionTable + "\", which is missing");
    return;
  }
  for (ScriptPos line = labelText(label); line < blockEnd(); line = nextLine(line)) {
    const char* entry = scriptAt(line);
    const bool family = *entry == 'F';
    // The table has no end mark of its own here: the first line that starts with neither "F" nor a
    // digit ends it.
    if (!family && !isDigit(*entry)) return;
    const char* end = family ? entry + 1 : entry;
    while (isDigit(*end)) ++end;
    // An entry such as "12,34" or "F12,34" passes. "12 34" lacks the comma, and "12,x" lacks the
    // digits after it.
    if (end[0] != ',')
      add(line, "conversion entry \"" + lineTextAt(line) + "\" needs \",\" right after its first number");
    else if (!isDigit(end[1]))
      add(line,
          "conversion entry \"" + lineTextAt(line) + "\" needs the replacement's digits right after \",\"");
  }
}

}  // namespace

// Must be called again whenever scriptStore holds another script, as the positions are not updated
// by themselves.
void LineNumbers::rebuild() {
  lineFeeds_.clear();
  for (int pos = 0; pos < scriptStore.fileSize; ++pos)
    if (scriptStore.text[pos] == '\n') lineFeeds_.push_back(static_cast<ScriptPos>(pos));
}

int LineNumbers::lineAt(ScriptPos pos) const {
  return 1 +
         static_cast<int>(std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), pos) - lineFeeds_.begin());
}

// An empty or oversized script gives a single finding and never reaches scriptStore. Otherwise the
// script replaces what scriptStore held, and the string table step alters that stored text, not
// `bytes`.
std::vector<Finding> checkScript(const std::vector<char>& bytes) {
  if (bytes.empty()) return {{1, "the script is empty"}};
  if (bytes.size() > static_cast<std::size_t>(maxScriptSize)) {
    // Counts line feeds in the bytes that still fit, which gives the line of the first byte beyond
    // them.
    const int line = 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + maxScriptSize, '\n'));
    return {{line, "the script is " + thousands(bytes.size()) + " bytes long; the installer reads at most " +
                       thousands(maxScriptSize) + " (the first byte too many is on this line)"}};
  }
  setScriptBytes(bytes);
  Checker checker;
  checker.run();
  // A stable sort keeps findings on the same line in the order the checks made them.
  std::stable_sort(checker.findings.begin(), checker.findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  // A member of a local object is not moved on return by itself; without std::move the vector
  // would be copied.
  return std::move(checker.findings);
}

// Gives one "file:line: message" line for each finding, and an empty string when there are none.
std::string formatFindings(std::string_view file, const std::vector<Finding>& findings) {
  std::string out;
  for (const Finding& finding : findings) {
    out.append(file);
    out += ':' + std::to_string(finding.line) + ": " + finding.message + '\n';
  }
  return out;
}

}  // namespace script
