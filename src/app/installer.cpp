#include "app/installer.h"

#include "platform/machine.h"

namespace app {

void registerActions() {}

int runInstaller() {
  registerActions();
  return 255;
}

}  // namespace app
