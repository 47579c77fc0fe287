/*
 * Calls one built-in action directly, without the command loop, and judges it by where it leaves
 * the script position. loadActionScript must come first, since it supplies the messages, screen
 * and interface strings. Tests then queue answers, and while the action runs each wait for a key
 * saves the screen, checks it against the oldest answer and types that answer's keys. Answers left
 * over fail the test in the destructor.
 */
#include "support/actions/action_test.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/installer.h"
#include "dosfile/drives.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "script/engine.h"
#include "script/scripttext.h"

namespace kftest {

namespace {

// The labels of the file services' message table and the actions' own messages.
constexpr const char* messageLabels[] = {
    "err_abort", "err_wprot",   "err_invdr", "err_dnrdy", "err_nopap", "err_inval",    "err_tmfil",
    "err_nofil", "err_curdr",   "err_nomem", "err_endof", "err_dkerr", "err_wrerr",    "err_rderr",
    "err_ncdir", "err_fndir",   "mo1_msg01", "mo1_msg02", "mo1_msg03", "mo1_msg04",    "mo1_msg05",
    "mo1_msg06", "term_msg0",   "no_fonts0", "no_fonts1", "build_msg", "no_diskspace", "no_graphwell",
    "no_drawfi", "no_drwfisel", "bldfn_msg",
};

std::string actionScript(const std::string& conversionTable) {
  // The two commands only give the script its shape; runAction does not execute them.
  std::string text = "##A start\n##Q\n!!\n";
  for (int n = 1; n <= 18; ++n) {
    char table[48];
    std::snprintf(table, sizeof table, "&&strtab%02d {\nS%02d\n}\n", n, n);
    text += table;
  }
  // For err_abort this writes a block "&&err_abort" with the line "MSG err_abort [~~]", so the
  // text on the screen names its own label.
  for (const char* label : messageLabels)
    text += std::string("&&") + label + " {\nMSG " + label + " [~~]\n}\n";
  text += conversionTable;
  text += "!!\n";
  return crlf(text);
}

}  // namespace

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

ActionTest::ActionTest() {
  app::resetInstaller();
  keyboard().onEmpty = [this] { onWait(); };
}

ActionTest::~ActionTest() {
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // queue.
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " answers unused, the first: " << answers_.front().text;
  app::resetInstaller();
}

void ActionTest::loadActionScript(const std::string& conversionTable) {
  const std::string script = actionScript(conversionTable);
  script::setScriptBytes(std::vector<char>(script.begin(), script.end()));
  script::indexLabels();
  screen::setTextResolver(script::resolveScriptText);
  screen::initScreen();
  dosfile::recordStartDirectory();
  // The strings are looked up by their "&&strtab" labels, so this has to come after indexLabels.
  script::loadUiStrings();
}

void ActionTest::answer(const std::string& text, std::vector<platform::KeyCode> keys,
                        std::function<void()> before) {
  answers_.push_back({text, std::move(keys), std::move(before)});
}

bool ActionTest::anyScreenShows(const std::string& text) const {
  for (const std::string& screen : screens)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

void ActionTest::onWait() {
  std::string screen;
  for (int row = 0; row < platform::Video::rows; ++row) screen += screenRow(row) + "\n";
  screens.push_back(screen);
  if (answers_.empty()) {
    ADD_FAILURE() << "the installer waits for a key and no answer is queued; screen:\n" << screenDump();
    return;
  }
  // The answer leaves the queue before its callback runs, so the callback may queue further
  // answers.
  Answer next = std::move(answers_.front());
  answers_.pop_front();
  // A mismatch is recorded but does not stop the wait: the keys are still typed and the action
  // goes on.
  EXPECT_NE(screen.find(next.text), std::string::npos) << "expected \"" << next.text << "\" on the screen:\n"
                                                       << screenDump();
  if (next.before) next.before();
  keyboard().push(next.keys);
}

bool ActionTest::runAction(void (*action)()) {
  // A position no action reaches by itself: the alternate label.
  constexpr script::ScriptPos alternate = 3;
  script::alternateLabel = alternate;
  // A failing action moves currentPos to alternateLabel, here 3. Starting from 0 makes an action
  // that leaves the position alone count as successful.
  script::currentPos = 0;
  action();
  // The files are checked as the program's end leaves them: what the action deleted is gone then.
  dos().endProgram();
  return script::currentPos != alternate;
}

}  // namespace kftest
