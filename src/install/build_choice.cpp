/*
 * Finds the installed typefaces that can become host fonts and runs the selection screen on them.
 * A description found in the typeface directory gets a record only when its outline font is there
 * too; the descriptions are then read into those records, incomplete ones are dropped and the rest
 * are offered. The steps share typefaceTable, so their order is fixed: the search allocates and
 * fills it before the descriptions are read. A step that returns false ends the sequence, and the
 * script continues at its alternate.
 */
#include "install/build_choice.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "dosfile/guard.h"
#include "install/catalogue.h"
#include "install/selection.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace install {

namespace {

constexpr int errorTitle = 10;

// AB1234.TDF goes with QV001234.OLN: characters 3 to 6 of the description's name.
std::string outlineNameOf(const char* descriptionName) {
  const std::size_t length = strnlen(descriptionName, 12);
  const std::size_t from = std::min<std::size_t>(2, length);
  // The two minima keep the copy inside a name of fewer than six characters.
  return std::string("QV00") + std::string(descriptionName + from, std::min<std::size_t>(4, length - from)) +
         ".OLN";
}

// The records of the descriptions that have a non-empty outline font beside them; false when the
// directory search was given up.
bool findInstalledTypefaces() {
  const std::string pattern = script::pathIn(script::typefaceDirectory, "*.TDF");
  const dosfile::FileStatus matches = dosfile::countMatches(pattern.c_str());
  if (matches < 0) return false;
  std::unique_ptr<char[][13]> names;
  try {
    names = std::make_unique<char[][13]>(static_cast<std::size_t>(std::max<int>(matches, 1)));
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  allocateTypefaceTable(matches);
  const dosfile::FileStatus listed =
      matches == 0 ? 0 : dosfile::listMatches(pattern.c_str(), names.get(), matches);
  if (listed < 0) return false;
  int j = 0;
  for (int i = 0; i < listed; ++i) {
    const std::string outline = outlineNameOf(names[i]);
    const std::string outlinePath = script::pathIn(script::typefaceDirectory, outline.c_str());
    if (dosfile::guardedAccess(outlinePath.c_str(), 0) != 0) continue;
    // j never runs ahead of i, and the listing is limited to the count the table was sized for, so
    // the index stays in range.
    TypefaceRecord& record = typefaceTable.records[static_cast<std::size_t>(j)];
    copyField(record.outlineFile, outline.c_str());
    record.outlineSize = dosfile::guardedFileSize(outlinePath.c_str());
    copyField(record.descriptionFile, names[i]);
    record.descriptionSize = dosfile::guardedFileSize(script::pathIn(script::typefaceDirectory, names[i]).c_str());
    // An empty file leaves its record to the next name.
    if (record.outlineSize != 0 && record.descriptionSize != 0) typefaceTable.typefaceCount = ++j;
  }
  return true;
}

// Reads every description, dropping incomplete ones; false when one could not be read.
bool readInstalledDescriptions() {
  for (int k = 0; k < typefaceTable.typefaceCount;) {
    TypefaceRecord& record = typefaceTable.records[static_cast<std::size_t>(k)];
    const int read = readDescription(k, script::pathIn(script::typefaceDirectory, record.descriptionFile).c_str());
    if (read < 0) return false;
    if (read == 1) {
      // The removal shifts the next record into place k, so k must not advance or that record
      // would be passed over.
      removeTypeface(k);
      continue;
    }
    setDisplayName(record);
    ++k;
  }
  return true;
}

bool chooseInstalled() {
  clearSelectionLists();
  screen::showNotice("&&build_msg");
  if (!findInstalledTypefaces()) return false;
  if (typefaceTable.typefaceCount == 0) {
    screen::showContinue("&&no_fonts0", screen::uiString(errorTitle));
    return false;
  }
  if (!readInstalledDescriptions()) return false;
  return runTypefaceSelection(script::hostDirectory);
}

}  // namespace

void chooseTypefacesToBuild() {
  if (!chooseInstalled()) script::continueAtAlternate();
}

}  // namespace install
