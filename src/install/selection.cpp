/*
 * Holds the texts and marks of a list screen and works out whether the marked files fit on the
 * target drive. For typefaces it sorts the table, builds texts the lists point at, then alternates
 * between list, estimate and retry question until the choice fits or the user gives up. An
 * estimate runs in order: startSpaceEstimate, addFileToEstimate for each file, then
 * spaceShortfall. Lists and estimate are globals, so starting either anew discards what it held.
 */
#include "install/selection.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstring>
#include <new>

#include "dosfile/drives.h"
#include "install/drawings.h"
#include "platform/machine.h"
#include "screen/list.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace install {

SelectionLists selectionLists;
SpaceEstimate spaceEstimate;

namespace {

constexpr int itemSlotSize = typefaceItemWidth + 1;

// Copies at most `maximum` characters and returns the new end; it writes no terminator, so the
// caller provides one.
char* appendText(char* out, const char* text, std::size_t maximum) {
  std::size_t length = std::min(std::strlen(text), maximum);
  std::memcpy(out, text, length);
  return out + length;
}

void fillTypefaceLists() {
  const int count = typefaceTable.typefaceCount;
  createSelectionLists(count);
  try {
    // Both buffers get their full size before any pointer into them is stored, since a later
    // reallocation would leave itemTexts and detailTexts dangling.
    selectionLists.itemStorage.assign(std::size_t(count) * itemSlotSize, '\0');
    selectionLists.detailStorage.assign(std::size_t(count) * detailSlotSize, '\0');
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  for (int i = 0; i < count; ++i) {
    const TypefaceRecord& record = typefaceTable.records[i];
    char* item = &selectionLists.itemStorage[std::size_t(i) * itemSlotSize];
    // Blanks fill the column behind a short name, while the slot's last byte keeps its zero from
    // assign and ends the text.
    std::memset(item, ' ', typefaceItemWidth);
    appendText(item, record.displayName, typefaceItemWidth);
    char* detail = &selectionLists.detailStorage[std::size_t(i) * detailSlotSize];
    buildDetailText(record, detail);
    selectionLists.itemTexts[i] = item;
    selectionLists.detailTexts[i] = detail;
  }
}

void chargeChosenTypefaces(const char* targetPath) {
  startSpaceEstimate(targetDrive(targetPath));
  for (int i = 0; i < typefaceTable.typefaceCount; ++i) {
    if (!entryChosen(i)) continue;
    addFileToEstimate(typefaceTable.records[i].descriptionSize);
    addFileToEstimate(typefaceTable.records[i].outlineSize);
  }
}

}  // namespace

void clearSelectionLists() {
  selectionLists = SelectionLists{};
  // Drawing entries lend their names and comments to these lists, so both are dropped together.
  clearDrawingList();
}

void createSelectionLists(int count) {
  // The drawing list is left alone here, because findDrawingNames sizes it just before this call.
  selectionLists = SelectionLists{};
  if (count < 0) count = 0;
  try {
    selectionLists.itemTexts.assign(std::size_t(count), nullptr);
    selectionLists.selectedFlags.assign(std::size_t(count), 0);
    selectionLists.detailTexts.assign(std::size_t(count), nullptr);
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  selectionLists.count = count;
  selectionLists.present = true;
}

bool entryChosen(int index) {
  return selectionLists.present && index >= 0 && index < int(selectionLists.selectedFlags.size()) &&
         selectionLists.selectedFlags[std::size_t(index)] != 0;
}

int chosenCount() {
  int chosen = 0;
  for (int i = 0; i < selectionLists.count; ++i) chosen += entryChosen(i) ? 1 : 0;
  return chosen;
}

bool chooseEntriesThatFit(const char* nothingChosenLabel, const std::function<void()>& chargeChosen) {
  const int count = selectionLists.count;
  // These pointers are held through every pass, so chargeChosen must not resize or replace the
  // lists.
  const char* const* items = selectionLists.itemTexts.data();
  const char* const* details = selectionLists.detailTexts.data();
  std::uint16_t* flags = selectionLists.selectedFlags.data();
  for (;;) {
    screen::openList(items, flags, details, count, '\0');
    if (screen::runList(items, flags, details, count, screen::beepKeyHandler, '\0') < 0) return false;
    if (chosenCount() == 0) {
      screen::showContinue(nothingChosenLabel, screen::uiString(10));
      continue;
    }
    // The charge has to begin with startSpaceEstimate, or a second pass would add to the first
    // pass's total.
    chargeChosen();
    const std::uint32_t shortfall = spaceShortfall();
    if (shortfall == 0) return true;
    // The argument keeps a copy: the script may show the shortfall after the action has returned.
    char shortfallText[12];
    std::snprintf(shortfallText, sizeof shortfallText, "%lu", static_cast<unsigned long>(shortfall));
    screen::setMessageArgument(shortfallText);
    if (screen::askRetry("&&no_diskspace") != platform::keys::enter) return false;
  }
}

bool runTypefaceSelection(const char* targetPath) {
  auto& records = typefaceTable.records;
  // Sorting comes before the lists are filled, because from then on entry i stands for record i;
  // only the first typefaceCount records take part.
  std::sort(records.begin(), records.begin() + typefaceTable.typefaceCount,
            [](const TypefaceRecord& a, const TypefaceRecord& b) { return compareDisplayNames(a, b) < 0; });
  fillTypefaceLists();
  // The list cannot show nothing; an empty table leaves nothing to choose.
  if (selectionLists.count == 0) return false;
  return chooseEntriesThatFit("&&no_fonts1", [&] { chargeChosenTypefaces(targetPath); });
}

// Each text is cut to detailWidth less its label, so "IMAGE: " with 7 characters leaves 26. With
// all three at their limit the block takes 112 bytes, zero included.
void buildDetailText(const TypefaceRecord& record, char* slot) {
  char* out = slot;
  out = appendText(out, "{\r\n", 3);
  out = appendText(out, "IMAGE: ", 7);
  out = appendText(out, record.imageText, detailWidth - 7);
  out = appendText(out, "\r\nUSE FOR: ", 11);
  out = appendText(out, record.usageText, detailWidth - 9);
  out = appendText(out, "\r\nCOMPATIBLE FACE: ", 19);
  out = appendText(out, record.compatibleFace, detailWidth - 17);
  out = appendText(out, "\r\n}\r\n", 5);
  *out = '\0';
}

// A path beginning "b:" gives 2. path[1] is read only once path[0] is a letter, so an empty path
// falls back to the start-up drive.
int targetDrive(const char* path) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  auto isLetter = [&](char c) { return upper(c) >= 'A' && upper(c) <= 'Z'; };
  char letter = isLetter(path[0]) && path[1] == ':' ? path[0] : dosfile::startDirectory[0];
  // Without a recorded start-up drive DOS's own default drive (0) is measured.
  return isLetter(letter) ? upper(letter) - 'A' + 1 : 0;
}

int startSpaceEstimate(int drive) {
  spaceEstimate = SpaceEstimate{};
  platform::FreeSpace space;
  if (!platform::dos().freeSpace(std::uint8_t(drive), space).ok()) return -1;
  spaceEstimate.totalClusters = space.totalClusters;
  spaceEstimate.freeClusters = space.availableClusters;
  spaceEstimate.sectorsPerCluster = space.sectorsPerCluster;
  spaceEstimate.bytesPerSector = space.bytesPerSector;
  return 0;
}

void addFileToEstimate(std::int32_t size) {
  SpaceEstimate& e = spaceEstimate;
  if (e.bytesPerSector != 0 && e.sectorsPerCluster != 0 && size != -1) {
    std::uint32_t bytes = static_cast<std::uint32_t>(size);
    // Both divisions round up: with 512-byte sectors and 2 sectors per cluster, 1025 bytes take 3
    // sectors and so 2 clusters.
    std::uint32_t sectors = bytes / e.bytesPerSector + (bytes % e.bytesPerSector ? 1 : 0);
    e.clustersNeeded += sectors / e.sectorsPerCluster + (sectors % e.sectorsPerCluster ? 1 : 0);
  }
  // The starting 0xFFFF makes the first file charge a directory cluster at once; later files share
  // it until the counter reaches its limit.
  if (e.directoryCounter == 0xFFFF || e.directoryCounter >= 16u * e.sectorsPerCluster) {
    ++e.clustersNeeded;
    e.directoryCounter = 0;
  } else {
    ++e.directoryCounter;
  }
}

std::uint32_t spaceShortfall() {
  const SpaceEstimate& e = spaceEstimate;
  // A drive whose geometry is unknown cannot be measured; the copy reports a full disk itself.
  if (e.bytesPerSector == 0 || e.sectorsPerCluster == 0) return 0;
  if (e.freeClusters >= e.clustersNeeded) return 0;
  // The product can pass 32 bits, so it is formed in 64 and capped. Three missing clusters of 2
  // sectors of 512 bytes give 3072.
  std::uint64_t bytes =
      std::uint64_t(e.clustersNeeded - e.freeClusters) * e.sectorsPerCluster * e.bytesPerSector;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(bytes);
}

void resetInstallLayer() {
  typefaceTable = TypefaceTable{};
  clearSelectionLists();
  spaceEstimate = SpaceEstimate{};
}

}  // namespace install
