// The demo machine that mkdemo makes, as the journeys through the real program use it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// The typeface files of the demo set, as the installer must leave them in C:\KFFONTS.
inline const char* const demoFiles[] = {"KF1001.TDF",   "KF1002.TDF",   "KF1003.TDF",   "KF1004.TDF",
                                        "KF1005.TDF",   "KF1006.TDF",   "QV001001.OLN", "QV001002.OLN",
                                        "QV001003.OLN", "QV001004.OLN", "QV001005.OLN", "QV001006.OLN"};

// The README's key script for the demo: "Install typefaces" from the start screen, disk 1 asked for
// first, then 2 and 3 for the descriptions, every typeface, then the diskettes in the order of the
// sorted list; back to the menu and out.
inline const char* const installKeys =
    "<Enter><Enter><Enter><Enter>\n"
    "<Insert A 2><Enter><Insert A 3><Enter>\n"
    "<F5><Enter>\n"
    "<Insert A 1><Enter><Insert A 3><Enter><Insert A 2><Enter><Insert A 3><Enter><Insert A 2><Enter>\n"
    "<Enter><Esc>Y\n";

// The options mkdemo wrote for the machine in `demo` (its kfinstal.opt, one a line: "--drive A:=..."
// and the like), as kfinstal's arguments.
std::vector<std::string> demoOptions(const std::filesystem::path& demo);

// From the start screen: "Install typefaces" from drive A: into the proposed directory, every
// typeface, then back to the menu and out, with exit status 255. With `swapWithF12` each "Please put
// distribution disk N" is answered as a user answers it, F12 until disk N is in (disk 1 is in at
// start) and Enter; without it --auto-disks is to put the diskettes in, and no prompt is answered.
// Fails the test where a screen does not come; call it under ASSERT_NO_FATAL_FAILURE.
void installEveryDemoTypeface(TmuxSession& session, bool swapWithF12);

}  // namespace e2e
