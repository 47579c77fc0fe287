/*
 * Turns script text into a list of steps, checks their disk actions against the diskettes on hand,
 * spells key codes as script text, and types the steps while the installer runs. parseKeyScript
 * hands the text to a ScriptParser, which goes over it once and appends steps in file order.
 * ScriptKeyboard then walks that list with next_, which only moves forward, from two places:
 * lookedAt for steps whose look count is due, waitForKeys for whatever comes next. Parsing and
 * spelling share the key tables, so an edit there changes both.
 */
#include "platform/unattended/key_script.h"

#include <array>
#include <charconv>
#include <optional>

#include "platform/cp437.h"
#include "platform/machine.h"

namespace platform {

namespace {

struct NamedKey {
  std::string_view name;
  KeyCode code;
};

// Names match exactly, case included, so <enter> is unknown. The last four entries give a spelling
// to characters that the parser can otherwise take as syntax, such as # opening a comment.
constexpr std::array<NamedKey, 33> namedKeys{{
    {"Enter", keys::enter},
    {"Esc", keys::esc},
    {"Space", keys::space},
    {"Backspace", keys::backspace},
    {"Tab", keys::tab},
    {"ShiftTab", 0x0F00},
    {"Up", keys::up},
    {"Down", keys::down},
    {"Left", keys::left},
    {"Right", keys::right},
    {"Home", keys::home},
    {"End", keys::end},
    {"PgUp", keys::pgUp},
    {"PgDn", keys::pgDn},
    {"Ins", keys::ins},
    {"Del", keys::del},
    {"F1", keys::f1},
    {"F2", keys::f2},
    {"F3", keys::f3},
    {"F4", keys::f4},
    {"F5", keys::f5},
    {"F6", keys::f6},
    {"F7", keys::f7},
    {"F8", keys::f8},
    {"F9", keys::f9},
    {"F10", keys::f10},
    {"F11", keys::f11},
    {"F12", keys::f12},
    {"CtrlBreak", keys::ctrlBreak},
    {"lt", '<'},
    {"hash", '#'},
    {"lb", '['},
    {"rb", ']'},
}};

// The BIOS codes of the extended keys with Shift, Ctrl and Alt (<Shift-F1>, <Ctrl-Up>, <Alt-Del>);
// Shift with a cursor key gives the plain key.
struct ModifiedKey {
  std::string_view name;
  KeyCode shift, ctrl, alt;
};
constexpr std::array<ModifiedKey, 22> modifiedKeys{{
    {"Up", 0x4800, 0x8D00, 0x9800},
    {"Down", 0x5000, 0x9100, 0xA000},
    {"Left", 0x4B00, 0x7300, 0x9B00},
    {"Right", 0x4D00, 0x7400, 0x9D00},
    {"Home", 0x4700, 0x7700, 0x9700},
    {"End", 0x4F00, 0x7500, 0x9F00},
    {"PgUp", 0x4900, 0x8400, 0x9900},
    {"PgDn", 0x5100, 0x7600, 0xA100},
    {"Ins", 0x5200, 0x9200, 0xA200},
    {"Del", 0x5300, 0x9300, 0xA300},
    {"F1", 0x5400, 0x5E00, 0x6800},
    {"F2", 0x5500, 0x5F00, 0x6900},
    {"F3", 0x5600, 0x6000, 0x6A00},
    {"F4", 0x5700, 0x6100, 0x6B00},
    {"F5", 0x5800, 0x6200, 0x6C00},
    {"F6", 0x5900, 0x6300, 0x6D00},
    {"F7", 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x5C00, 0x6600, 0x7000},
    {"F10", 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8800, 0x8A00, 0x8C00},
}};

// Alt with a letter or digit: the key's scan code alone, as the BIOS gives it.
constexpr std::string_view altRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM", "1234567890"};
// The scan code of each row's first key, in the high byte; a key's place in the row is added
// there. Alt-W is place 1 in the first row: 0x1000 + (1 << 8) = 0x1100.
constexpr KeyCode altRowStart[] = {0x1000, 0x1E00, 0x2C00, 0x7800};
// Ctrl with a character: the control codes 01h-1Fh; Ctrl-@ is the scan code 03h.
constexpr std::string_view ctrlCharacters = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

std::optional<KeyCode> modifiedKey(std::string_view name) {
  auto strip = [&name](std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    name.remove_prefix(prefix.size());
    return true;
  };
  // The tests must run in this order and stop at the first hit, because strip shortens name.
  // <Shift-Ctrl-Up> loses only Shift-, and the remaining Ctrl-Up matches no table entry.
  const bool shift = strip("Shift-"), ctrl = !shift && strip("Ctrl-"), alt = !shift && !ctrl && strip("Alt-");
  if (!shift && !ctrl && !alt) return std::nullopt;
  for (const ModifiedKey& key : modifiedKeys)
    if (key.name == name) return shift ? key.shift : ctrl ? key.ctrl : key.alt;
  if (name.size() != 1) return std::nullopt;
  const char c = name[0];
  // The place in ctrlCharacters is the code itself: C stands at 3, so <Ctrl-C> is 0x0003. Only
  // capitals are listed, so <Ctrl-c> finds nothing.
  if (ctrl && c != '[')  // Ctrl-[ is <Esc>
    if (const auto at = ctrlCharacters.find(c); at != std::string_view::npos)
      return at == 0 ? KeyCode{0x0300} : static_cast<KeyCode>(at);
  if (alt)
    for (std::size_t row = 0; row < std::size(altRows); ++row)
      if (const auto at = altRows[row].find(c); at != std::string_view::npos)
        return static_cast<KeyCode>(altRowStart[row] + (at << 8));
  return std::nullopt;
}

std::optional<KeyCode> namedKey(std::string_view name) {
  for (const NamedKey& key : namedKeys)
    if (key.name == name) return key.code;
  return modifiedKey(name);
}

// The words inside <...>, split at spaces.
std::vector<std::string_view> words(std::string_view text) {
  // The views point into the script text and are valid only as long as it is. Runs of spaces yield
  // no empty words, and <> gives an empty list, which angle refuses as unknown.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Takes A, a, A: or a:, and likewise for B, and stores the capital letter. Another letter stores 0
// and fails, which sends <Swap C> to angle's unknown-action message.
bool diskDrive(std::string_view word, char& drive) {
  if (word.size() == 2 && word[1] == ':') word = word.substr(0, 1);
  if (word.size() != 1) return false;
  const char c = word[0];
  drive = (c == 'a' || c == 'A') ? 'A' : (c == 'b' || c == 'B') ? 'B' : 0;
  return drive != 0;
}

// Serves a single parse: run handles line ends, comments and group marks, and passes the rest to
// angle or character, which move pos_ past what they read. Once either returns false the parse is
// over, so the fields may be left half done.
class ScriptParser {
 public:
  ScriptParser(std::string_view text, KeyScript& script, std::string& error)
      : text_(text), script_(script), error_(error) {}
  bool run();

 private:
  bool fail(const std::string& what) {
    error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }
  bool angle();
  bool character();
  // A key inside an open group joins that group's step; outside one it becomes a step of its own
  // and uses up a pending <Later N>.
  void addKey(KeyCode key) {
    if (group_) {
      group_->keys.push_back(key);
      return;
    }
    KeyScriptStep step;
    step.keys.push_back(key);
    step.line = line_;
    step.later = takeLater();
    script_.steps.push_back(std::move(step));
  }
  // Reading the count clears it, so <Later N> delays just the one step that follows.
  int takeLater() {
    const int later = later_;
    later_ = 0;
    return later;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  KeyScript& script_;
  std::string& error_;
  std::optional<KeyScriptStep> group_;
  int later_ = 0;  // a <Later N> waiting for its step
  int laterLine_ = 0;
};

bool ScriptParser::run() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
      // Comments stop short of the line end, so it still comes here and the line count for
      // messages stays right.
      ++line_;
      ++pos_;
    } else if (c == '\r' || c == '\t') {
      ++pos_;
    } else if (c == '#') {
      while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    } else if (c == '<') {
      if (!angle()) return false;
    } else if (c == '[') {
      if (group_) return fail("a group cannot hold another group");
      group_.emplace();
      group_->line = line_;
      group_->later = takeLater();
      ++pos_;
    } else if (c == ']' && group_) {
      // [] is accepted as a step that types nothing. The reset is needed because an optional stays
      // set after its value is moved out, and later keys would still join the old group. A ] with
      // no group open goes to character and is typed as itself.
      script_.steps.push_back(std::move(*group_));
      group_.reset();
      ++pos_;
    } else if (!character()) {
      return false;
    }
  }
  if (group_) {
    // The message names the line of the [, not the line where the text ran out.
    line_ = group_->line;
    return fail("the group opened here has no \"]\"");
  }
  if (later_ > 0) {
    line_ = laterLine_;
    return fail("<Later N> with nothing after it");
  }
  return true;
}

bool ScriptParser::angle() {
  // The line end is looked for only up to the ">", so a token costs its own length however long its
  // line is (a million keys on one line read as fast as one a line).
  const std::size_t close = text_.find('>', pos_);
  if (close == std::string_view::npos ||
      text_.substr(pos_, close - pos_).find('\n') != std::string_view::npos)
    return fail("\"<\" without \">\" on its line (a literal \"<\" is <lt>)");
  const std::string_view inside = text_.substr(pos_ + 1, close - pos_ - 1);
  pos_ = close + 1;
  const auto w = words(inside);
  if (w.size() == 1) {
    if (auto key = namedKey(w[0])) {
      addKey(*key);
      return true;
    }
  }
  if (w.size() == 2 && w[0] == "Code") {
    // from_chars stops at the first character that is not a hex digit, so end must reach the
    // word's end: 1G00 stops after the 1. The length test rules out short forms such as 1F.
    unsigned code = 0;
    auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), code, 16);
    if (ec != std::errc() || end != w[1].data() + w[1].size() || w[1].size() != 4)
      return fail("<Code XXXX> wants four hex digits, not \"" + std::string(w[1]) + "\"");
    addKey(static_cast<KeyCode>(code));
    return true;
  }
  if (w.size() == 2 && w[0] == "Later") {
    auto [end, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), later_);
    if (ec != std::errc() || end != w[1].data() + w[1].size() || later_ < 1)
      return fail("<Later N> wants a number from 1, not \"" + std::string(w[1]) + "\"");
    if (group_) return fail("<Later N> goes before a group, not inside it");
    laterLine_ = line_;
    return true;
  }
  KeyScriptStep step;
  step.line = line_;
  step.later = takeLater();
  if (w.size() == 1 && w[0] == "ScrollLock") {
    step.kind = KeyScriptStep::Kind::scrollLock;
  } else if (w.size() == 2 && (w[0] == "Swap" || w[0] == "Eject") && diskDrive(w[1], step.drive)) {
    step.kind = w[0] == "Swap" ? KeyScriptStep::Kind::swap : KeyScriptStep::Kind::eject;
  } else if (w.size() == 3 && w[0] == "Insert" && diskDrive(w[1], step.drive)) {
    step.kind = KeyScriptStep::Kind::insert;
    auto [end, ec] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), step.disk);
    if (ec != std::errc() || end != w[2].data() + w[2].size() || step.disk < 1)
      return fail("<Insert " + std::string(w[1]) + " N> wants a disk number from 1, not \"" +
                  std::string(w[2]) + "\"");
  } else {
    return fail("unknown key or action <" + std::string(inside) + ">");
  }
  if (group_) {
    std::string what(1, '<');  // built by appending: GCC 12 warns falsely about "<" + std::string
    what.append(inside).append("> acts on the PC and cannot be part of a group");
    return fail(what);
  }
  script_.steps.push_back(std::move(step));
  return true;
}

bool ScriptParser::character() {
  char32_t c = 0;
  // decodeUtf8 gives the number of bytes used, and pos_ moves by that: é takes two bytes in the
  // file and becomes the single code 0x82.
  const int length = decodeUtf8(text_.substr(pos_), c);
  if (length <= 0) return fail("the file is not UTF-8 text");
  pos_ += static_cast<std::size_t>(length);
  const int code = unicodeToCp437(c);
  if (code < 0) return fail("a character that code page 437 does not have");
  addKey(static_cast<KeyCode>(code));
  return true;
}

}  // namespace

bool parseKeyScript(std::string_view text, KeyScript& script, std::string& error) {
  // Clearing first lets a caller reuse the script object. After a failure it holds the steps
  // before the mistake; after a success error keeps its old text.
  script.steps.clear();
  return ScriptParser(text, script, error).run();
}

bool checkKeyScript(const KeyScript& script, const DiskChanger& changer, std::string& error) {
  for (const KeyScriptStep& step : script.steps) {
    if (step.kind == KeyScriptStep::Kind::keys || step.kind == KeyScriptStep::Kind::scrollLock) continue;
    const int count = changer.diskCount(step.drive);
    const std::string where = "line " + std::to_string(step.line) + ": ";
    if (count == 0) {
      error = where + step.drive + ": has no diskettes (give it some with --drive " + step.drive + ":=DIR)";
      return false;
    }
    // The parser already refused numbers below 1, so only the upper end is tested: with 3
    // diskettes, <Insert A 3> passes and <Insert A 4> fails.
    if (step.kind == KeyScriptStep::Kind::insert && step.disk > count) {
      error = where + step.drive + ": has " + std::to_string(count) + " diskette" + (count == 1 ? "" : "s") +
              ", not " + std::to_string(step.disk);
      return false;
    }
  }
  return true;
}

std::string keySpelling(KeyCode key) {
  const auto hex = [key] {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "<Code ";
    // Four digits, highest first, because the parser refuses any other length.
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(key >> shift) & 0xF];
    return text + ">";
  };
  // This loop must come before the literal characters, or < would be written bare and read back as
  // the start of a name. It also gives Shift with a cursor key its plain name.
  for (const NamedKey& named : namedKeys) {
    if (named.code != key) continue;
    std::string text = "<";
    text += named.name;
    text += '>';
    return text;
  }
  const unsigned low = key & 0xFF, high = key >> 8;
  if (high == 0 && low > 0x20 && low < 0x7F) return std::string(1, static_cast<char>(low));
  if (high == 0 && low >= 0x80) {
    std::string text;
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(low));
    // The glyph is used only if it converts back to the same code; otherwise a replay would type
    // another key.
    if (unicodeToCp437(glyph) != static_cast<int>(low)) return hex();
    appendUtf8(text, glyph);
    return text;
  }
  if (high == 0 && low < 0x20) return "<Ctrl-" + std::string(1, ctrlCharacters[low]) + ">";
  if (key == 0x0300) return "<Ctrl-@>";
  if (low == 0) {
    for (const ModifiedKey& modified : modifiedKeys) {
      if (modified.shift == key) return "<Shift-" + std::string(modified.name) + ">";
      if (modified.ctrl == key) return "<Ctrl-" + std::string(modified.name) + ">";
      if (modified.alt == key) return "<Alt-" + std::string(modified.name) + ">";
    }
    // high minus the row's start is the place in the row: 0x1100 gives 0x11 - 0x10 = 1, the W of
    // <Alt-W>.
    for (std::size_t row = 0; row < std::size(altRows); ++row)
      if (high >= (altRowStart[row] >> 8) && high < (altRowStart[row] >> 8) + altRows[row].size())
        return "<Alt-" + std::string(1, altRows[row][high - (altRowStart[row] >> 8)]) + ">";
  }
  return hex();
}

ScriptKeyboard::ScriptKeyboard(KeyScript script, DiskChanger& changer, std::string name)
    : script_(std::move(script)), changer_(changer), name_(std::move(name)) {}

// A step of <Later N> is typed as the installer looks at the keyboard for the N-th time since its last
// wait (or at the next wait, should that come first).
void ScriptKeyboard::lookedAt() {
  ++looks_;
  // Steps run in file order, and the first one not yet due stops the loop, as does a step with no
  // count, which is left to waitForKeys. Two steps in a row marked <Later 2> are both typed at the
  // second look.
  while (next_ < script_.steps.size() && script_.steps[next_].later > 0 && script_.steps[next_].later <= looks_)
    apply(script_.steps[next_++]);
}

void ScriptKeyboard::apply(const KeyScriptStep& step) {
  switch (step.kind) {
    case KeyScriptStep::Kind::keys:
      for (KeyCode key : step.keys) {
        noteTyped(key);
        buffer().push(key);
      }
      break;
    case KeyScriptStep::Kind::swap:
      // The changer moves on first, so that the record can name the disk that went in; a replay
      // then does not depend on which disk was in the drive before.
      changer_.nextDisk(step.drive);
      recordAction(std::string("<Insert ") + step.drive + " " + std::to_string(changer_.insertedDisk(step.drive)) + ">");
      break;
    case KeyScriptStep::Kind::insert:
      changer_.insertDisk(step.drive, step.disk);
      recordAction(std::string("<Insert ") + step.drive + " " + std::to_string(step.disk) + ">");
      break;
    case KeyScriptStep::Kind::eject:
      changer_.ejectDisk(step.drive);
      recordAction(std::string("<Eject ") + step.drive + ">");
      break;
    case KeyScriptStep::Kind::scrollLock:
      toggleScrollLock();
      recordAction("<ScrollLock>");
      break;
  }
}

std::string ScriptKeyboard::brokenOffMessage() const {
  return "broken off: the key script " + name_ +
         " typed <CtrlBreak> three times, and the installer took none of them";
}

void ScriptKeyboard::waitForKeys() {
  // A wait restarts the look count, and the loop takes steps whether or not their count was
  // reached. It goes on past actions and empty groups until a key lies in the buffer.
  looks_ = 0;
  while (next_ < script_.steps.size()) {
    apply(script_.steps[next_++]);
    if (!buffer().empty()) return;
  }
  // Reached when the steps run out with the buffer still empty, also when the last ones were
  // actions.
  throw PlatformExit{3, "the key script " + name_ + " is used up after " + std::to_string(keysRead()) +
                            " keys and the installer waits for another"};
}

}  // namespace platform
