#include "install/actions.h"

#include <cstdio>

#include "install/catalogue.h"
#include "platform/keyboard.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace install {

bool waitForDisk(int disk) {
  for (;;) {
    int found = checkDiskNumber(disk);
    if (found == 0) return true;
    if (found < 0) return false;
    char number[8];
    std::snprintf(number, sizeof number, "%d", disk);
    screen::setMessageArgument(number);
    platform::KeyCode key = screen::askRetryTitled("&&mo1_msg05", screen::uiString(17));
    screen::setMessageArgument(nullptr);
    if (key != platform::keys::enter) return false;
  }
}

}  // namespace install
