// The ways through the sample script on a fresh demo machine (disk 1 in A:, nothing installed), from
// the start screen to each screen where the installer waits, and the ways back out.
#pragma once

#include "journey_driver.h"

namespace e2e::routes {

inline std::vector<Step> start() {
  return {{"", "Press F1 at any time"}};
}
inline std::vector<Step> menu() {
  return start() + std::vector<Step>{{"<Enter>", "Typeface Installer: Main Menu"}};
}
inline std::vector<Step> sourceDrive() {
  return menu() + std::vector<Step>{{"<Enter>", "Source drive: A"}};
}
inline std::vector<Step> installPath() {
  return sourceDrive() + std::vector<Step>{{"<Enter>", "C:\\KFFONTS"}};
}
// Reading the descriptions asks for disk 2, then for disk 3.
inline std::vector<Step> afterDiskOne() {
  return {{"<Insert A 2><Enter>", "Please put distribution disk 3"},
          {"<Insert A 3><Enter>", "Choose the typefaces to install"}};
}
// The same after DemoMachine::putAnOutlineApart: on disk 2 the size of the outline that is on disk 3
// is not found, and a message says a file could not be read before disk 3 is asked for.
inline std::vector<Step> afterDiskOneWithAnOutlineApart() {
  return {{"<Insert A 2><Enter>", "A file could not be read as expected."},
          {"<Esc>", "Please put distribution disk 3"},
          {"<Insert A 3><Enter>", "Choose the typefaces to install"}};
}
inline std::vector<Step> diskPrompt() {
  return installPath() + std::vector<Step>{{"<Enter>", "Please put distribution disk 2"}};
}
inline std::vector<Step> typefaceList() {
  return diskPrompt() + afterDiskOne();
}
inline std::vector<Step> typefaceListWithAnOutlineApart() {
  return diskPrompt() + afterDiskOneWithAnOutlineApart();
}
inline std::vector<Step> buildPath() {
  return menu() + std::vector<Step>{{"b", "Makes the drawing program's font"},
                                    {"<Enter>", "The font files are built from the typefaces"}};
}
inline std::vector<Step> buildHost() {
  return buildPath() + std::vector<Step>{{"<Enter>", "Give the directory in which the drawing program"}};
}
// With typefaces installed (the demo has none until a test puts them there).
inline std::vector<Step> buildList() {
  return buildHost() + std::vector<Step>{{"<Enter>", "Choose the typefaces to build font files for"}};
}
inline std::vector<Step> convertPath() {
  return menu() + std::vector<Step>{{"c", "Copies drawings to the drawing"},
                                    {"<Enter>", "The drawings to convert are taken from this"}};
}
inline std::vector<Step> convertHost() {
  return convertPath() + std::vector<Step>{{"<Enter>", "Give the directory in which the drawing program"}};
}
inline std::vector<Step> drawingList() {
  return convertHost() + std::vector<Step>{{"<Enter>", "Choose the drawings to convert"}};
}

inline std::vector<Step> leaveFromTheMenu() {
  return {{"<Esc>", "Do you want to leave the installer now?"}, {"y", programEnds}};
}
// From a closing screen ("Done", "Not finished") back to the menu, and out.
inline std::vector<Step> backToTheMenuAndLeave() {
  return std::vector<Step>{{"<Enter>", "Typeface Installer: Main Menu"}} + leaveFromTheMenu();
}

}  // namespace e2e::routes
