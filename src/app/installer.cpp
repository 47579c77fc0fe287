#include "app/installer.h"

#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "install/actions.h"
#include "install/build_choice.h"
#include "install/drawings.h"
#include "install/selection.h"
#include "outline/outline.h"
#include "platform/machine.h"
#include "screen/state.h"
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
}

RunEnd runInstaller(script::TraceSink trace) {
  resetInstaller();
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
