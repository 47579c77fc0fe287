/*
 * Gets a wanted diskette into the source drive: the machine may fetch it first, then the user is
 * asked until the catalogue confirms the disk or they give up.
 */
#include "install/actions.h"

#include <cstdio>

#include "install/catalogue.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace install {

bool findDiskQuietly(int disk) {
  platform::DisketteFinder* finder = platform::disketteFinder();
  return finder && finder->findDiskette(script::sourceDrive, disk, [disk] { return holdsDiskQuietly(disk); });
}

bool waitForDisk(int disk) {
  for (;;) {
    findDiskQuietly(disk);
    int found = checkDiskNumber(disk);
    if (found == 0) return true;
    // An unreadable catalogue ends the wait; only a readable one without this disk's line leads to
    // the question.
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
