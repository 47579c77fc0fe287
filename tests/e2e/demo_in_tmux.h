// The demo machine's whole install, typed in a tmux session as a user types it.
#pragma once

#include "harness.h"

namespace e2e {

// From the start screen: "Install typefaces" from drive A: into the proposed directory, every
// typeface, then back to the menu and out, with exit status 255. With `swapWithF12` each "Please put
// distribution disk N" is answered as a user answers it, F12 until disk N is in (disk 1 is in at
// start) and Enter; without it --auto-disks is to put the diskettes in, and no prompt is answered.
// Fails the test where a screen does not come; call it under ASSERT_NO_FATAL_FAILURE.
void installEveryDemoTypeface(TmuxSession& session, bool swapWithF12);

}  // namespace e2e
