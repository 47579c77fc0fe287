// Each command read as its handler reads it: the same scanning operations from the same positions, so
// what is reported here is what the run would meet.
#include "script/checker_commands.h"

#include <algorithm>
#include <string_view>

#include "platform/video.h"

namespace script {

namespace {

constexpr int screenRows = platform::Video::rows;

// The keys that can reach a branch block, by command: "O" every key, "N" Enter and Esc (an edit field
// ends no other way), "r" the keys that are not drive letters, "S" only Esc.
struct BranchKeys {
  bool characters = false;
  bool escape = false;
  bool enter = false;
  bool space = false;
};

constexpr BranchKeys oneKeyKeys{true, true, true, true};
constexpr BranchKeys pathKeys{false, true, true, false};
constexpr BranchKeys driveKeys{false, true, true, true};
constexpr BranchKeys menuKeys{false, true, false, false};

std::string prefixOf(LabelKind kind) {
  return std::string(2, labelPrefix(kind));
}

bool isBlankKey(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

class Reader {
 public:
  explicit Reader(ScriptPos letter) { reading.letter = scriptChar(letter); }

  CommandReading reading;

  void fault(ScriptPos at, std::string message) { reading.faults.push_back({at, std::move(message)}); }
  void goOn(ScriptPos from, ScriptPos label = noPos) { reading.next.push_back({from, label}); }

  // The label of `kind` named at `word`, or noPos after noting the fault.
  ScriptPos require(LabelKind kind, ScriptPos word, const char* what) {
    const ScriptPos label = findLabel(kind, word);
    if (label != noPos) return label;
    const std::string name = tokenAt(word);
    const std::string prefix = prefixOf(kind);
    if (name.empty()) {
      fault(word, std::string(what) + " is missing");
    } else if (name.compare(0, prefix.size(), prefix) != 0) {
      fault(word, std::string(what) + " \"" + name + "\" is not a \"" + prefix + "\" label");
    } else {
      fault(word, std::string(what) + " \"" + name + "\" does not exist");
    }
    return noPos;
  }

  void checkRow(ScriptPos word) {
    const int row = readNumber(word);
    if (row < 0 || row >= screenRows)
      fault(word, "screen row " + std::to_string(row) + " is off the screen (rows 0 to " +
                      std::to_string(screenRows - 1) + ")");
  }

  // The branch block at or after `from`, as `followBranch` matches it. Returns whether every key of
  // `keys` that is not a character has a line, so that no key can fall through the block.
  bool readBranches(ScriptPos from, const BranchKeys& keys) {
    std::vector<std::string> taken;
    branchesTaken = 0;
    for (ScriptPos line = nextLine(nextBrace(from)); line < scriptStore.commandEnd; line = nextLine(line)) {
      if (scriptChar(line) == '}') break;
      const std::string key = reachableKey(line, keys);
      // A line no key can reach is a comment; of two lines for one key only the first is ever taken.
      if (key.empty() || std::find(taken.begin(), taken.end(), key) != taken.end()) continue;
      taken.push_back(key);
      ++branchesTaken;
      const ScriptPos label = require(LabelKind::Jump, nextWord(line), "branch label");
      if (label != noPos) goOn(label, label);
    }
    const auto has = [&taken](const char* key) {
      return std::find(taken.begin(), taken.end(), key) != taken.end();
    };
    return (!keys.escape || has("ESC")) && (!keys.enter || has("CR")) && (!keys.space || has("SP"));
  }
  // The lines of the last block read that some key can take.
  int branchesTaken = 0;

 private:
  // The key a branch line answers, or "" when no key of `keys` can match it. A character key arrives
  // in upper case, so a line for a lower-case letter is never taken.
  static std::string reachableKey(ScriptPos line, const BranchKeys& keys) {
    const char* text = scriptAt(line);
    if (sameToken(text, "ESC")) return keys.escape ? "ESC" : "";
    if (sameToken(text, "CR")) return keys.enter ? "CR" : "";
    if (sameToken(text, "SP")) return keys.space ? "SP" : "";
    const std::string token = tokenAt(line);
    if (!keys.characters || token.size() != 1) return "";
    const char c = token[0];
    if (c < 0x21 || c > 0x7E || (c >= 'a' && c <= 'z')) return "";
    return token;
  }
};

void readGoTo(Reader& reader, ScriptPos letter) {
  const ScriptPos label = reader.require(LabelKind::Jump, nextWord(letter), "go-to label");
  if (label != noPos) reader.goOn(label, label);
}

void readCallAction(Reader& reader, ScriptPos letter) {
  const ScriptPos numberWord = nextWord(letter);
  const auto number = static_cast<std::uint16_t>(readNumber(numberWord));
  const ScriptPos token = nextWord(numberWord);
  CommandReading& r = reader.reading;
  r.action = number;
  r.alternate = findLabel(LabelKind::Jump, token);
  r.after = nextWord(token);
  if (number >= 16) {
    reader.fault(numberWord, "action " + std::to_string(number) + " does not exist (actions are 0 to 15)");
    return;
  }
  reader.goOn(r.after);
  if (!actionCanFail(number)) return;
  if (r.alternate != noPos) {
    reader.goOn(r.alternate, r.alternate);
  } else if (const std::string name = tokenAt(token); name.compare(0, 2, "@@") == 0) {
    // Not a fault of the run itself (any word will do as a placeholder), but the author meant a label.
    reader.fault(token, "alternate label \"" + name + "\" does not exist: when action " +
                            std::to_string(number) + " fails the script goes on after the command instead");
  }
}

void readDisplay(Reader& reader, ScriptPos letter) {
  ScriptPos word = nextWord(letter);
  reader.require(LabelKind::Text, word, "screen body");
  word = nextWord(word);
  reader.require(LabelKind::Text, word, "status line");
  word = nextWord(word);
  reader.require(LabelKind::Text, word, "screen title");
  reader.goOn(nextWord(word));
}

// One settings line whose first character is `key`; false when it is faulty.
bool readSetting(Reader& reader, ScriptPos line, char key, const std::string& context) {
  if (key == '\r') {
    reader.fault(line, "empty line in a settings block" + context +
                           ": a line to pass over must begin with a space or TAB");
    return false;
  }
  if (key != 'D' && key != 'H' && key != 'T') {
    reader.fault(line, "settings key \"" + tokenAt(line) + "\"" + context +
                           " is none of D (help), H (header) and T (footer)");
    return false;
  }
  const ScriptPos equals = nextWord(line);
  if (scriptChar(equals) != '=') {
    reader.fault(equals, "settings line" + context + " needs \"=\" between its key and its value");
    return false;
  }
  const ScriptPos value = nextWord(equals);
  if (key == 'D') return reader.require(LabelKind::Help, value, "help text") != noPos;
  if (sameToken(scriptAt(value), "&&NULL")) return true;
  return reader.require(LabelKind::Text, value, key == 'H' ? "header text" : "footer text") != noPos;
}

void readSettings(Reader& reader, ScriptPos letter) {
  const ScriptPos brace = nextBrace(letter);
  ScriptPos line = brace;
  for (;;) {
    line = nextLine(line);
    if (line >= scriptStore.fileSize) {
      if (brace >= scriptStore.fileSize)
        reader.fault(letter, "no settings block follows (no \"{\")");
      else
        reader.fault(brace, "the settings block is never closed by a line that begins with \"}\"");
      return;
    }
    const char key = scriptChar(line);
    if (key == '}') break;
    if (isBlankKey(key)) continue;
    // The handler reads on past the text section's marker; its first fault there ends the run.
    const bool inTexts = line >= scriptStore.commandEnd;
    const std::string context = inTexts ? " (the block runs on into the text section)" : "";
    if (!readSetting(reader, line, key, context) && inTexts) return;
  }
  reader.goOn(line);
}

void readOneKey(Reader& reader, ScriptPos letter) {
  reader.readBranches(letter, oneKeyKeys);
  reader.reading.noKeyLeaves = reader.branchesTaken == 0;
}

void readPathEntry(Reader& reader, ScriptPos letter) {
  const ScriptPos rowWord = nextWord(letter);
  reader.checkRow(rowWord);
  // Without a branch for Enter or Esc the script goes on after the row word.
  if (!reader.readBranches(rowWord, pathKeys)) reader.goOn(rowWord);
}

void readDriveLetter(Reader& reader, ScriptPos letter) {
  const ScriptPos rowWord = nextWord(letter);
  reader.checkRow(rowWord);
  const ScriptPos prompt = nextWord(rowWord);
  reader.require(LabelKind::Text, prompt, "drive prompt");
  reader.readBranches(nextWord(nextWord(prompt)), driveKeys);
  reader.reading.noKeyLeaves = reader.branchesTaken == 0;
}

// As the menu counts them: one less than the lines from the "{" to the first "}".
int countMenuEntries(ScriptPos brace) {
  int lineFeeds = 0;
  for (ScriptPos at = brace; at < blockEnd() && scriptChar(at) != '}'; ++at)
    if (scriptChar(at) == '\n') ++lineFeeds;
  return std::max(0, lineFeeds - 1);
}

void readMenu(Reader& reader, ScriptPos letter) {
  ScriptPos pos = nextWord(letter);
  if (scriptChar(pos) != '{') {
    reader.require(LabelKind::Text, pos, "menu caption");
    pos = nextBrace(pos);
  }
  const int count = countMenuEntries(pos);
  pos = nextLine(pos);
  for (int entry = 0; entry < count; ++entry) {
    pos = nextWord(pos);
    reader.require(LabelKind::EntryText, pos, "menu entry text");
    pos = nextWord(pos);
    reader.require(LabelKind::EntryDetail, pos, "menu entry detail");
    pos = nextWord(pos);
    const ScriptPos target = reader.require(LabelKind::Jump, pos, "menu entry target");
    if (target != noPos) reader.goOn(target, target);
    pos = nextLine(pos);
  }
  if (!reader.readBranches(pos, menuKeys)) reader.goOn(pos);
}

std::string describeLetter(char c) {
  if (c == '\r' || c == '\n') return "a line end";
  if (c == ' ' || c == '\t') return "a blank";
  if (c == '\0') return "a NUL byte";
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) return "the byte " + std::to_string(byte);
  return std::string("\"") + c + "\"";
}

}  // namespace

std::string tokenAt(ScriptPos pos) {
  std::string token;
  for (char c = scriptChar(pos); token.size() < 40; c = scriptChar(++pos)) {
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '}') break;
    token += c;
  }
  return token;
}

bool actionCanFail(int number) {
  switch (number) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 10:
    case 11:
      return true;
    default:
      return false;
  }
}

CommandReading readCommand(ScriptPos letter) {
  Reader reader(letter);
  switch (reader.reading.letter) {
    case 'A':
      readSettings(reader, letter);
      break;
    case 'D':
      readDisplay(reader, letter);
      break;
    case 'G':
      readGoTo(reader, letter);
      break;
    case 'J':
      readCallAction(reader, letter);
      break;
    case 'N':
      readPathEntry(reader, letter);
      break;
    case 'O':
      readOneKey(reader, letter);
      break;
    case 'Q':
      break;
    case 'S':
      readMenu(reader, letter);
      break;
    case 'r':
      readDriveLetter(reader, letter);
      break;
    default:
      reader.fault(letter, "\"##\" is followed by " + describeLetter(reader.reading.letter) +
                               ", which is no command (A D G J N O Q S r)");
  }
  return std::move(reader.reading);
}

}  // namespace script
