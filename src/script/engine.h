// The command loop: start-up in its fixed order, then command after command until "Q". Holds the
// loop's own state (`currentPos`, `alternateLabel`), the input commands' buffers and the working
// directories the small actions set, and the table of sixteen built-in actions that "J" calls; the
// installer puts its actions, this layer's small ones among them, into the table (app/installer.cpp).
#pragma once

#include <array>
#include <string>

#include "script/scripttext.h"

namespace script {

extern ScriptPos currentPos;
extern ScriptPos alternateLabel;

extern char proposedPath[130];
extern char pathAnswer[130];
extern char sourceDrive;
extern char typefaceDirectory[130];
extern char hostDirectory[130];

using Action = void (*)();
inline constexpr int actionCount = 16;
// By number; an empty entry does nothing.
using ActionTable = std::array<Action, actionCount>;
// Puts the actions into the table, all sixteen at once, or one of them (tests play an action so).
void setActionTable(const ActionTable& actions);
void registerAction(int number, Action action);

// The small built-in actions: a beep, the proposals for the path entry, taking the entered path as one
// of the two working directories, and clearing the message argument.
void actionBeep();
void actionProposeTypefaceDirectory();
void actionProposeHostDirectory();
void actionTakeTypefaceDirectory();
void actionTakeHostDirectory();
void actionClearArgument();
void actionProposeCurrentTypefaces();

// What an action does when it fails or is cancelled: the script continues at the alternate label.
inline void continueAtAlternate() {
  currentPos = alternateLabel;
}

// Start-up (from a clean screen layer: nothing may point into an earlier run's script), then the loop.
[[noreturn]] void runScript();
// The same start-up and loop over a script given in memory instead of KFINSTAL.SCR (tests, fuzzing).
[[noreturn]] void runScriptBytes(const std::vector<char>& bytes);
[[noreturn]] void quitProgram();
char readCommandKey();
bool followBranch(ScriptPos from, const char* keyText);

void appendBackslash(char* buffer);
// `name` in `directory`, joined as appendBackslash joins them (an empty directory adds no backslash).
std::string pathIn(const char* directory, const char* name);

// Told of every command just before it runs, with the position of its letter: the hook for tracing,
// and for harnesses that must stop a script that loops without ever waiting for a key.
using CommandObserver = void (*)(ScriptPos letter);
void setCommandObserver(CommandObserver observer);
// Called between commands for the machine under the installer, which may end the run from there (a
// script that runs round without waiting must not keep the user from breaking it off).
using CommandTick = void (*)();
void setCommandTick(CommandTick tick);

// The script layer back to how the program starts: no script, no trace, the loop's position and every
// buffer of the input commands and small actions empty, and an empty action table. Only
// app::resetInstaller calls it.
void resetScriptLayer();

}  // namespace script
