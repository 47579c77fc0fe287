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

constexpr std::array<NamedKey, 29> namedKeys{{
    {"Enter", keys::enter},
    {"Esc", keys::esc},
    {"Space", keys::space},
    {"Backspace", keys::backspace},
    {"Tab", keys::tab},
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
}};

std::optional<KeyCode> namedKey(std::string_view name) {
  for (const NamedKey& key : namedKeys)
    if (key.name == name) return key.code;
  return std::nullopt;
}

// The words inside <...>, split at spaces.
std::vector<std::string_view> words(std::string_view text) {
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

bool diskDrive(std::string_view word, char& drive) {
  if (word.size() == 2 && word[1] == ':') word = word.substr(0, 1);
  if (word.size() != 1) return false;
  const char c = word[0];
  drive = (c == 'a' || c == 'A') ? 'A' : (c == 'b' || c == 'B') ? 'B' : 0;
  return drive != 0;
}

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
  void addKey(KeyCode key) {
    if (group_) {
      group_->keys.push_back(key);
      return;
    }
    KeyScriptStep step;
    step.keys.push_back(key);
    step.line = line_;
    script_.steps.push_back(std::move(step));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  KeyScript& script_;
  std::string& error_;
  std::optional<KeyScriptStep> group_;
};

bool ScriptParser::run() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c == '\n') {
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
      ++pos_;
    } else if (c == ']' && group_) {
      script_.steps.push_back(std::move(*group_));
      group_.reset();
      ++pos_;
    } else if (!character()) {
      return false;
    }
  }
  if (group_) {
    line_ = group_->line;
    return fail("the group opened here has no \"]\"");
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
  KeyScriptStep step;
  step.line = line_;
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
    if (step.kind == KeyScriptStep::Kind::insert && step.disk > count) {
      error = where + step.drive + ": has " + std::to_string(count) + " diskette" + (count == 1 ? "" : "s") +
              ", not " + std::to_string(step.disk);
      return false;
    }
  }
  return true;
}

ScriptKeyboard::ScriptKeyboard(KeyScript script, DiskChanger& changer, std::string name)
    : script_(std::move(script)), changer_(changer), name_(std::move(name)) {}

void ScriptKeyboard::apply(const KeyScriptStep& step) {
  switch (step.kind) {
    case KeyScriptStep::Kind::keys:
      for (KeyCode key : step.keys) {
        noteTyped(key);
        buffer().push(key);
      }
      break;
    case KeyScriptStep::Kind::swap:
      changer_.nextDisk(step.drive);
      break;
    case KeyScriptStep::Kind::insert:
      changer_.insertDisk(step.drive, step.disk);
      break;
    case KeyScriptStep::Kind::eject:
      changer_.ejectDisk(step.drive);
      break;
    case KeyScriptStep::Kind::scrollLock:
      toggleScrollLock();
      break;
  }
}

std::string ScriptKeyboard::brokenOffMessage() const {
  return "broken off: the key script " + name_ +
         " typed <CtrlBreak> three times, and the installer took none of them";
}

void ScriptKeyboard::waitForKeys() {
  while (next_ < script_.steps.size()) {
    apply(script_.steps[next_++]);
    if (!buffer().empty()) return;
  }
  throw PlatformExit{3, "the key script " + name_ + " is used up after " + std::to_string(keysRead()) +
                            " keys and the installer waits for another"};
}

}  // namespace platform
