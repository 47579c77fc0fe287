/*
 * Keeps a pointer to the caller's machine; one must be installed before machine() is called.
 */
#include "platform/machine.h"

#include <cassert>

namespace platform {

namespace {
Machine* installed = nullptr;
}

void installMachine(Machine* m) { installed = m; }

Machine& machine() {
  assert(installed && "no machine installed");
  return *installed;
}

}  // namespace platform
