// Built-in action 1: make sure the first diskette is in the source drive, read the catalogue and every
// description from its diskette, and let the user choose typefaces that fit on the destination.
#include <string>

#include "dosfile/guard.h"
#include "install/actions.h"
#include "install/catalogue.h"
#include "install/selection.h"
#include "platform/keyboard.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace install {

namespace {

// Until the source drive holds a catalogue: false when the user gives up.
bool waitForCatalogue() {
  for (;;) {
    screen::showNotice("&&build_msg");
    // Disk 1 is the one wanted next; found now, an empty drive brings no box.
    findDiskQuietly(1);
    dosfile::FileStatus catalogue = dosfile::guardedAccess(onSourceDrive("tfp.cfg").c_str(), 0);
    if (catalogue == dosfile::StatusAbort) return false;
    if (catalogue != dosfile::StatusNotFound) return true;
    dosfile::FileStatus label = dosfile::guardedAccess(onSourceDrive("label.dat").c_str(), 0);
    if (label == dosfile::StatusAbort) return false;
    const char* message = label == dosfile::StatusNotFound ? "&&mo1_msg02" : "&&mo1_msg01";
    if (screen::askRetry(message) != platform::keys::enter) return false;
  }
}

// Reads every description from its diskette, dropping incomplete ones; false on failure.
bool readDescriptions() {
  for (int i = 0; i < typefaceTable.typefaceCount;) {
    TypefaceRecord& record = typefaceTable.records[i];
    std::string path = onSourceDrive(record.descriptionFile);
    if (!waitForDisk(record.descriptionDisk)) return false;
    int read = readDescription(i, path.c_str());
    if (read < 0) return false;
    if (read == 1) {
      removeTypeface(i);
      continue;
    }
    record.descriptionSize = dosfile::guardedFileSize(path.c_str());
    // Measured on the diskette in the drive, the description's: an outline on another diskette is
    // reported missing and charged only its directory entry.
    record.outlineSize = dosfile::guardedFileSize(onSourceDrive(record.outlineFile).c_str());
    setDisplayName(record);
    ++i;
  }
  return true;
}

bool chooseFromDisks() {
  clearSelectionLists();
  if (!waitForCatalogue() || !waitForDisk(1)) return false;
  allocateTypefaceTable(catalogueCapacity);
  if (readCatalogue(catalogueCapacity) != 0) return false;
  if (!readDescriptions()) return false;
  return runTypefaceSelection(script::pathAnswer);
}

}  // namespace

void installFromDisks() {
  if (chooseFromDisks()) return;
  // Marks made before a cancel or a failed space check are no choice: action 2 must copy nothing.
  clearSelectionLists();
  script::continueAtAlternate();
}

}  // namespace install
