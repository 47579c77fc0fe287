#include "app/installer.h"

#include "hostfont/hostfont.h"
#include "install/actions.h"
#include "install/catalogue.h"
#include "install/drawings.h"
#include "platform/machine.h"
#include "script/engine.h"

namespace app {

void registerActions() {
  install::registerActions();
  install::registerDrawingActions();
  hostfont::registerActions();
}

int runInstaller() {
  registerActions();
  // No typeface table exists until action 1 or 7 builds one.
  install::typefaceTable.typefaceTablePresent = false;
  try {
    script::runScript();
  } catch (const platform::ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace app
