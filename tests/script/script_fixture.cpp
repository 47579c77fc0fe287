/*
 * Runs whole scripts in process and keeps what a test checks afterwards: the exit code, the probe
 * words and the screens. The constructor chains a key feeder in front of the machine's own
 * empty-keyboard handler, and an observer saves the screen at keyboard events other than peeks.
 * The probe action is a plain function without a fixture argument, so it reaches the fixture
 * through a file-level pointer, which serves one live fixture at a time.
 */
#include "script/script_fixture.h"

#include <cstdio>

#include "app/installer.h"
#include "platform/machine.h"
#include "screen/state.h"
#include "script/engine.h"

namespace scripttest {

namespace {

std::vector<std::string>* probeLog = nullptr;

// Records the alternate token: with no such label it is the word written after the number.
void probeAction() {
  std::string word;
  // A space, CR, terminating zero or closing brace ends the word, so "J 15 ran" before a CR LF
  // records "ran".
  for (const char* at = script::scriptAt(script::alternateLabel); *at > ' ' && *at != '}'; ++at) word += *at;
  if (probeLog) probeLog->push_back(word);
}

std::string wholeScreen() {
  std::string text;
  for (int row = 0; row < platform::Video::rows; ++row) text += kftest::screenRow(row) + "\n";
  return text;
}

}  // namespace

std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string makeScript(std::string_view commands, std::string_view texts) {
  std::string script(commands);
  script += "!!\n";
  for (int n = 1; n <= 18; ++n) {
    char table[48];
    std::snprintf(table, sizeof table, "&&strtab%02d {\nS%02d\n}\n", n, n);
    script += table;
  }
  script += texts;
  script += "!!\n";
  // Callers pass bare LF line ends: text that already had CR LF would come out as CR CR LF.
  return crlf(script);
}

ScriptTest::ScriptTest() {
  app::resetInstaller();
  probeLog = &probes;
  // The capture copies the old handler before the assignment replaces it, so that handler takes
  // over once pending_ is empty.
  keyboard().onEmpty = [this, whenEmpty = keyboard().onEmpty] {
    if (!pending_.empty()) {
      keyboard().push(pending_.front());
      pending_.pop_front();
    } else if (whenEmpty) {
      whenEmpty();
    }
  };
  keyboard().addObserver([this](platform::KeyboardEvent event) {
    if (event != platform::KeyboardEvent::peek) screens_.push_back(wholeScreen());
  });
}

ScriptTest::~ScriptTest() {
  probeLog = nullptr;
  app::resetInstaller();
}

void ScriptTest::feedKeys(std::initializer_list<platform::KeyCode> keys) {
  for (platform::KeyCode key : keys) pending_.push_back({key});
}

void ScriptTest::feedText(std::string_view text) {
  for (char c : text) pending_.push_back({static_cast<platform::KeyCode>(static_cast<unsigned char>(c))});
}

void ScriptTest::feedGroup(std::initializer_list<platform::KeyCode> keys) {
  pending_.emplace_back(keys);
}

int ScriptTest::run(std::string_view script) {
  // Only the screens start afresh; probes and unused pending keys carry over into the next run.
  screens_.clear();
  script::registerAction(15, probeAction);
  try {
    script::runScriptBytes(std::vector<char>(script.begin(), script.end()));
  } catch (const platform::ProgramEnd& end) {
    // runToWait relies on PlatformExit getting past this handler.
    return end.exitCode;
  }
}

void ScriptTest::runToWait(std::string_view script) {
  expectKeysToRunOut();
  try {
    run(script);
    ADD_FAILURE() << "the script ended instead of waiting for a key";
  } catch (const platform::PlatformExit&) {
  }
}

int ScriptTest::runFromDisk() {
  screens_.clear();
  script::registerAction(15, probeAction);
  try {
    script::runScript();
  } catch (const platform::ProgramEnd& end) {
    return end.exitCode;
  }
}

bool ScriptTest::shown(std::string_view text) const {
  for (const std::string& screen : screens_)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace scripttest
