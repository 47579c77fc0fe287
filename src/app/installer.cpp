#include "app/installer.h"

#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "install/actions.h"
#include "install/drawings.h"
#include "install/selection.h"
#include "outline/outline.h"
#include "platform/machine.h"
#include "screen/state.h"
#include "script/engine.h"

namespace app {

void registerActions() {
  install::registerActions();
  install::registerDrawingActions();
  hostfont::registerActions();
}

void resetInstaller() {
  screen::resetScreenLayer();
  dosfile::resetFileServices();
  script::resetScriptLayer();
  install::resetInstallLayer();
  outline::resetProcessor();
  outline::setProcessorHooks({});
  hostfont::resetHostFontLayer();
  registerActions();
}

int runInstaller(script::TraceSink trace) {
  resetInstaller();
  if (trace) script::startTrace(std::move(trace));
  try {
    script::runScript();
  } catch (const platform::ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace app
