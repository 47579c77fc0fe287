#include "app/installer.h"

#include <string>
#include <utility>
#include <vector>

#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "install/actions.h"
#include "install/build_choice.h"
#include "install/drawings.h"
#include "install/selection.h"
#include "outline/outline.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/report.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace app {

namespace {

// What "J n" calls, by number; the namespace is the layer that owns the action.
constexpr script::ActionTable builtInActions = {
    script::actionBeep,                      // 0  a beep
    install::installFromDisks,               // 1  read the distribution set, choose typefaces
    install::copyTypefaces,                  // 2  copy the chosen typefaces into the typeface directory
    script::actionProposeTypefaceDirectory,  // 3  propose the typeface directory
    script::actionProposeHostDirectory,      // 4  propose the host directory
    script::actionTakeTypefaceDirectory,     // 5  take the entered path as the typeface directory
    script::actionTakeHostDirectory,         // 6  take the entered path as the host directory
    install::chooseTypefacesToBuild,         // 7  choose installed typefaces to build
    hostfont::buildHostFonts,                // 8  build their host font files
    script::actionClearArgument,             // 9  clear the message argument
    install::chooseDrawings,                 // 10 list the drawings, choose some
    install::convertDrawings,                // 11 convert the chosen drawings into the host directory
    script::actionProposeCurrentTypefaces,   // 12 propose the typeface directory already taken
    nullptr,                                 // 13 nothing
    nullptr,                                 // 14 nothing
    nullptr,                                 // 15 nothing
};

constexpr const char* actionNames[script::actionCount] = {
    "actionBeep",          "installFromDisks",      "copyTypefaces",
    "proposeTypefaceDirectory", "proposeHostDirectory", "takeTypefaceDirectory",
    "takeHostDirectory",   "chooseTypefacesToBuild", "buildHostFonts",
    "clearArgument",       "chooseDrawings",        "convertDrawings",
    "proposeCurrentTypefaces", "none", "none", "none",
};

void reportAction(int number, const char* outcome) {
  platform::ReportLine("action")
      .number("number", number)
      .text("name", actionNames[number])
      .text("outcome", outcome)
      .write();
}

// Action n as "J" calls it, with its outcome reported: the script going on at the alternate label
// is a failure, or a cancel when the user gave it up.
void runReported(int number) {
  screen::userDeclined = false;
  try {
    if (const script::Action action = builtInActions[std::size_t(number)]) action();
  } catch (...) {
    reportAction(number, "unfinished");
    throw;
  }
  const bool succeeded = script::currentPos != script::alternateLabel;
  reportAction(number, succeeded ? "succeeded" : screen::userDeclined ? "cancelled" : "failed");
}

template <int N>
void reportedAction() {
  runReported(N);
}

template <std::size_t... N>
constexpr script::ActionTable reportedTable(std::index_sequence<N...>) {
  return {reportedAction<int(N)>...};
}

void reportBox(const char* label, const char* title, const std::vector<std::string>& rows) {
  std::vector<std::string> text;
  for (const std::string& row : rows) text.push_back(platform::cp437ToUtf8(row));
  platform::ReportLine line(*title ? "message" : "notice");
  line.text("label", label ? label : "");
  if (*title) line.text("title", platform::cp437ToUtf8(title));
  line.texts("text", text).write();
}

}  // namespace

void resetInstaller() {
  screen::resetScreenLayer();
  dosfile::resetFileServices();
  script::resetScriptLayer();
  install::resetInstallLayer();
  outline::resetProcessor();
  outline::setProcessorHooks({});
  hostfont::resetHostFontLayer();
  script::setActionTable(builtInActions);
  screen::setBoxObserver(nullptr);
}

RunEnd runInstaller(script::TraceSink trace) {
  resetInstaller();
  if (platform::reporting()) {
    script::setActionTable(reportedTable(std::make_index_sequence<script::actionCount>()));
    screen::setBoxObserver(reportBox);
  }
  if (trace) script::startTrace(std::move(trace));
  RunEnd end;
  try {
    script::runScript();
  } catch (const platform::ProgramEnd& quit) {
    end.status = quit.exitCode;
  } catch (const platform::PlatformExit& exit) {
    end = RunEnd{exit.status, true, exit.message};
  }
  script::finishTrace(end.status);
  return end;
}

}  // namespace app
