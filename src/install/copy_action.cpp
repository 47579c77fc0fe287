// Built-in action 2: copy each chosen typeface's two files from the diskettes into the destination.
// Both files arrive under temporary names first; the installed pair is replaced only once both are
// complete, so an interrupted copy never leaves half a typeface under its final names.
#include <algorithm>
#include <string>

#include "dosfile/guard.h"
#include "install/actions.h"
#include "install/catalogue.h"
#include "install/progress.h"
#include "install/selection.h"
#include "install/work_files.h"
#include "platform/keyboard.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace install {

namespace {


std::string inDestination(const char* name) { return script::pathIn(script::pathAnswer, name); }

struct WorkFiles {
  std::string description = inDestination(firstWorkFile);
  std::string outline = inDestination(secondWorkFile);
  // The outline's work file first: it is the one the failed copy was making.
  void removeBoth() const {
    dosfile::guardedDelete(outline.c_str());
    dosfile::guardedDelete(description.c_str());
  }
};

// Both temporary copies of one typeface: false (with nothing of them left behind) on failure.
bool copyToWorkFiles(const TypefaceRecord& record, const WorkFiles& work) {
  if (!waitForDisk(record.descriptionDisk)) return false;
  if (dosfile::copyFile(onSourceDrive(record.descriptionFile).c_str(), work.description.c_str()) != 0) {
    dosfile::guardedDelete(work.description.c_str());
    return false;
  }
  if (!waitForDisk(record.outlineDisk)) {
    dosfile::guardedDelete(work.description.c_str());
    return false;
  }
  if (dosfile::copyFile(onSourceDrive(record.outlineFile).c_str(), work.outline.c_str()) != 0) {
    work.removeBoth();
    return false;
  }
  return true;
}

// Puts the work files in place of the installed pair. Access refused and not found are not failures:
// a read-only installed file keeps its place and the work file stays beside it. DOS cannot rename onto
// an existing file, so the installed pair is deleted first. After a failure each new file is taken back
// unless its installed file has been deleted: then it is the only copy, and it stays where it is, and
// the user is told the typeface did not get to its names.
bool replaceInstalled(const TypefaceRecord& record, const WorkFiles& work) {
  const std::string description = inDestination(record.descriptionFile);
  const std::string outline = inDestination(record.outlineFile);
  dosfile::FileStatus descriptionDeleted = dosfile::StatusAbort;
  dosfile::FileStatus outlineDeleted = dosfile::StatusAbort;
  bool descriptionPlaced = false;
  const auto fail = [&](dosfile::FileStatus cause) {
    const char* kept = nullptr;
    if (descriptionDeleted != 0)
      dosfile::guardedDelete(descriptionPlaced ? description.c_str() : work.description.c_str());
    else if (!descriptionPlaced)
      kept = description.c_str();
    if (outlineDeleted != 0)
      dosfile::guardedDelete(work.outline.c_str());
    else if (!kept)
      kept = outline.c_str();
    if (kept) dosfile::reportCopyNotPlaced(kept, cause);
    return false;
  };
  if ((descriptionDeleted = dosfile::guardedDelete(description.c_str())) == dosfile::StatusAbort)
    return fail(descriptionDeleted);
  if ((outlineDeleted = dosfile::guardedDelete(outline.c_str())) == dosfile::StatusAbort)
    return fail(outlineDeleted);
  // A rename refused once the installed file is gone has no installed file to leave in place: going on
  // would let the next typeface's copy overwrite the only copy in the work file.
  const dosfile::FileStatus renamed = dosfile::guardedRename(work.description.c_str(), description.c_str());
  if (renamed == dosfile::StatusAbort || (renamed != 0 && descriptionDeleted == 0)) return fail(renamed);
  descriptionPlaced = renamed == 0;
  const dosfile::FileStatus outlineRenamed = dosfile::guardedRename(work.outline.c_str(), outline.c_str());
  if (outlineRenamed == dosfile::StatusAbort || (outlineRenamed != 0 && outlineDeleted == 0))
    return fail(outlineRenamed);
  return true;
}

bool copyChosenTypefaces() {
  // Without lists from action 1 there is no choice to copy; flags that do not exist are never read.
  if (!selectionLists.present) return true;
  if (dosfile::makeDirectoryPath(script::pathAnswer) != 0) return false;
  const WorkFiles work;
  ProgressArea progress;
  const int count = std::min(typefaceTable.typefaceCount, int(selectionLists.selectedFlags.size()));
  for (int i = 0; i < count; ++i) {
    if (!entryChosen(i)) continue;
    if (screen::peekKey() == platform::keys::esc) {
      screen::userDeclined = true;
      screen::showContinue("&&term_msg0", screen::uiString(18));
      return false;
    }
    const TypefaceRecord& record = typefaceTable.records[i];
    progress.show(record.displayName);
    if (!copyToWorkFiles(record, work) || !replaceInstalled(record, work)) return false;
  }
  return true;
}

}  // namespace

void copyTypefaces() {
  if (!copyChosenTypefaces()) script::continueAtAlternate();
}

}  // namespace install
