// The choice a list screen leaves for the action after it: the three parallel arrays the selection
// list shows and marks, the typeface selection screen that actions 1 and 7 share, and the free-space
// estimate that checks a choice fits on its destination drive.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "install/catalogue.h"
#include "screen/list.h"

namespace install {

inline constexpr int typefaceItemWidth = screen::listItemWidth;  // every typeface entry fills the item column
inline constexpr int detailWidth = 33;
inline constexpr int detailSlotSize = detailWidth * 6 + 40;

struct SelectionLists {
  bool present = false;
  int count = 0;
  std::vector<const char*> itemTexts;
  std::vector<std::uint16_t> selectedFlags;  // nonzero = chosen
  std::vector<const char*> detailTexts;      // text blocks shown beside the list
  // Storage the typeface entries point into; drawing entries point into the drawing list instead.
  std::vector<char> itemStorage;
  std::vector<char> detailStorage;
};

extern SelectionLists selectionLists;

// Releases the lists and the drawing list and marks them absent.
void clearSelectionLists();
// Replaces the lists by `count` empty entries (null texts, flags 0); out of memory ends the program.
void createSelectionLists(int count);
// Whether entry `index` exists and is chosen.
bool entryChosen(int index);
int chosenCount();

// Sorts the typeface table, lists it with details, and checks the chosen files fit on the target's
// drive. True when chosen; false when the user cancelled.
bool runTypefaceSelection(const char* targetPath);
// Runs the list of the current SelectionLists until the user has chosen entries that fit: Enter with
// nothing chosen shows `nothingChosenLabel` and returns to the list; `chargeChosen` fills the space
// estimate with the choice; not enough room asks "&&no_diskspace" (Enter: back to the list with the
// marks kept). False for Esc in the list or giving up at the space message.
bool chooseEntriesThatFit(const char* nothingChosenLabel, const std::function<void()>& chargeChosen);
// Writes the record's three-line detail block into `slot` (`detailSlotSize` bytes).
void buildDetailText(const TypefaceRecord& record, char* slot);

// The drive (A = 1) a path lives on: its own drive letter, else the start-up drive.
int targetDrive(const char* path);

struct SpaceEstimate {
  std::uint16_t totalClusters = 0;
  std::uint16_t freeClusters = 0;
  std::uint16_t sectorsPerCluster = 0;
  std::uint16_t bytesPerSector = 0;
  std::uint32_t clustersNeeded = 0;
  std::uint16_t directoryCounter = 0xFFFF;  // 0xFFFF: no directory cluster charged yet
};

extern SpaceEstimate spaceEstimate;

// Resets the estimate and reads the drive's geometry (drive 1 = A:): 0, or -1 when DOS refuses it.
int startSpaceEstimate(int drive);
// Charges one file (a size of -1, a file not found, charges only its directory entry).
void addFileToEstimate(std::int32_t size);
// Bytes missing for everything charged; 0 when it fits or the drive's geometry is unknown.
std::uint32_t spaceShortfall();

// Clears the typeface table, the selection and drawing lists and the estimate. Only
// app::resetInstaller calls it.
void resetInstallLayer();

}  // namespace install
