#include "app/installer.h"

#include "platform/machine.h"
#include "script/engine.h"

namespace app {

// The actions of the later layers (install, host fonts, drawings) are put into the table here as they
// arrive; until then their numbers do nothing.
void registerActions() {}

int runInstaller() {
  registerActions();
  try {
    script::runScript();
  } catch (const platform::ProgramEnd& end) {
    return end.exitCode;
  }
}

}  // namespace app
