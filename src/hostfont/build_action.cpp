// Built-in action 8: after the host check, one host font file per chosen typeface, each written under
// the temporary name and then put in place of the typeface's previous one.
#include <string>

#include "dosfile/guard.h"
#include "hostfont/hostfont.h"
#include "hostfont/writer.h"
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

namespace hostfont {

namespace {

constexpr int terminatedTitle = 18;

install::ProgressArea progress;

// The open files of the typeface being built and its temporary file: whatever is still open, or still
// to delete, when a build is abandoned.
struct OpenFiles {
  dosfile::StreamPtr outline;
  dosfile::StreamPtr host;
  std::string temporaryPath;
  bool temporaryWritten = false;
};

bool hostApplicationFound() {
  const dosfile::FileStatus overlay =
      dosfile::guardedAccess(script::pathIn(script::hostDirectory, hostOverlay).c_str(), 0);
  const dosfile::FileStatus other =
      dosfile::guardedAccess(script::pathIn(script::hostDirectory, otherHostOverlay).c_str(), 0);
  if (overlay == 0 && other != 0) return true;
  screen::setMessageArgument(screen::KeptText(script::hostDirectory));
  return screen::askRetry("&&no_graphwell") == platform::keys::enter;
}

// Ends the action with the old host font file in place and no temporary file left behind.
void dropTemporary(OpenFiles& files) {
  dosfile::guardedDelete(files.temporaryPath.c_str());
  files.temporaryWritten = false;
  script::continueAtAlternate();
}

// One typeface from its outline font to its host font file in place: false when the action ends.
bool buildTypeface(const install::TypefaceRecord& record, const std::string& fontsDirectory,
                   OpenFiles& files) {
  HostFontBuild& b = hostFontBuild;
  b.outlinePath = script::pathIn(script::typefaceDirectory, record.outlineFile);
  const std::string descriptionPath = script::pathIn(script::typefaceDirectory, record.descriptionFile);
  screen::setMessageArgument(b.outlinePath);
  if (dosfile::guardedOpen(b.outlinePath.c_str(), dosfile::openFlags::read, files.outline) != 0)
    abandonBuild();
  OutlineHeader header;
  readOutlineHeader(*files.outline, header);

  files.temporaryPath = script::pathIn(fontsDirectory.c_str(), install::firstWorkFile);
  const std::string& temporaryPath = files.temporaryPath;
  b.hostFontPath = hostFontName(script::pathIn(fontsDirectory.c_str(), record.outlineFile));
  screen::setMessageArgument(temporaryPath);
  if (dosfile::guardedOpen(temporaryPath.c_str(), dosfile::openFlags::write, files.host) != 0) abandonBuild();
  files.temporaryWritten = true;
  buildHostFont(record, *files.outline, header, *files.host, descriptionPath.c_str());

  screen::setMessageArgument(b.outlinePath);
  dosfile::guardedClose(files.outline);
  screen::setMessageArgument(b.hostFontPath);
  const dosfile::FileStatus closed = dosfile::guardedClose(files.host);
  screen::setMessageArgument(nullptr);
  // The last buffer goes out at the close: a file cut short there must not replace the old one.
  if (closed != 0) abandonBuild();

  const dosfile::FileStatus deleted = dosfile::guardedDelete(b.hostFontPath.c_str());
  if (deleted == dosfile::StatusAbort) {
    dropTemporary(files);
    return false;
  }
  const dosfile::FileStatus renamed = dosfile::guardedRename(temporaryPath.c_str(), b.hostFontPath.c_str());
  if (renamed != 0) {
    // Refused without a message of its own (an old file that could not be deleted): say so, as the
    // typeface would otherwise pass for built; once the old file is deleted, say so however it failed.
    if (renamed != dosfile::StatusAbort || deleted == 0)
      dosfile::reportCopyNotPlaced(b.hostFontPath.c_str(), renamed);
    // Once the old file is deleted, the temporary file holds the typeface's only host font.
    if (deleted == 0) {
      files.temporaryWritten = false;
      script::continueAtAlternate();
    } else {
      dropTemporary(files);
    }
    return false;
  }
  files.temporaryWritten = false;
  return true;
}

void buildChosenTypefaces(OpenFiles& files) {
  const std::string fontsDirectory = script::pathIn(script::hostDirectory, fontsDirectoryName);
  screen::setMessageArgument(fontsDirectory);
  if (dosfile::makeDirectoryPath(fontsDirectory.c_str()) != 0) abandonBuild();
  if (!hostApplicationFound()) return script::continueAtAlternate();
  progress.reset();
  const install::TypefaceTable& table = install::typefaceTable;
  for (int k = 0; k < table.typefaceCount; ++k) {
    if (!install::entryChosen(k)) continue;
    // Only an Esc at the front of the buffer stops; a key typed before it keeps it waiting.
    if (screen::peekKey() == platform::keys::esc) {
      screen::userDeclined = true;
      screen::showContinue("&&term_msg0", screen::uiString(terminatedTitle));
      return script::continueAtAlternate();
    }
    const install::TypefaceRecord& record = table.records[static_cast<std::size_t>(k)];
    progress.show(record.displayName, true);
    if (!buildTypeface(record, fontsDirectory, files)) return;
  }
  screen::setMessageArgument(fontsDirectory);
}

}  // namespace

void buildHostFonts() {
  HostFontBuild& b = hostFontBuild;
  b.outlinePath.clear();
  b.hostFontPath.clear();
  OpenFiles files;
  try {
    buildChosenTypefaces(files);
  } catch (const BuildAbandoned&) {
    screen::setMessageArgument(b.outlinePath);
    if (files.outline) dosfile::guardedClose(files.outline);
    screen::setMessageArgument(b.hostFontPath);
    if (files.host) dosfile::guardedClose(files.host);
    // The typeface's previous host font file stays as it was; a half-written one goes.
    if (files.temporaryWritten) dosfile::guardedDelete(files.temporaryPath.c_str());
    script::continueAtAlternate();
    screen::setMessageArgument(nullptr);
  }
}

void resetHostFontLayer() {
  hostFontBuild = HostFontBuild{};
  progress.reset();
}

}  // namespace hostfont
