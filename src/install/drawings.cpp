#include "install/drawings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "dosfile/guard.h"
#include "install/catalogue.h"
#include "install/drawing_file.h"
#include "install/progress.h"
#include "install/selection.h"
#include "install/work_files.h"
#include "platform/keyboard.h"
#include "screen/keys.h"
#include "screen/list.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/engine.h"

namespace install {

DrawingList drawingList;

namespace {

using dosfile::FileStatus;
using dosfile::StreamPtr;

constexpr int errorTitle = 10;
constexpr int terminatedTitle = 18;

// The paths of the drawing being converted, which the file messages name.
struct CopyPaths {
  std::string input;
  std::string output;
  std::string temp;
};

// The drawing through the guarded file services; their messages have been shown for every failure.
class GuardedDrawingFile : public DrawingFile {
 public:
  explicit GuardedDrawingFile(platform::Stream& stream) : stream_(stream) {}

  int read(void* buffer, int count) override {
    const FileStatus status = dosfile::guardedRead(stream_, buffer, count);
    if (status == dosfile::StatusEndOfFile) return 0;
    return status < 0 ? -1 : status;
  }
  // DOS files stop short of 2 GB, so a larger offset lies past any end; the end reads the same.
  bool seek(std::uint32_t position) override {
    const bool pastAnyEnd = position > static_cast<std::uint32_t>(INT32_MAX);
    return dosfile::guardedSeek(stream_, pastAnyEnd ? -1 : static_cast<std::int32_t>(position)) == 0;
  }
  bool write(const void* buffer, int count) override {
    return dosfile::guardedWrite(stream_, buffer, count) == count;
  }
  std::int64_t size() override {
    if (dosfile::guardedSeek(stream_, -1) != 0) return -1;
    const std::int32_t end = stream_.tell();
    if (end < 0) screen::showMessage("&&err_inval");
    return end;
  }

 private:
  platform::Stream& stream_;
};

int convertIdentifier(int identifier) {
  return convertTypefaceNumber(identifier, 0);
}

void closeQuietly(StreamPtr& file) {
  if (file) dosfile::guardedClose(file);
}

// The sorted names the "*.DRW" search found, at most `maxDrawingFiles`; false when the search failed.
bool findDrawingNames(const std::string& pattern, std::vector<std::array<char, 13>>& names) {
  const FileStatus matches = dosfile::countMatches(pattern.c_str());
  if (matches < 0) return false;
  const int limit = std::min<int>(matches, maxDrawingFiles);
  std::unique_ptr<char[][13]> found;
  try {
    found = std::make_unique<char[][13]>(static_cast<std::size_t>(std::max(limit, 1)));
    drawingList.drawings.assign(static_cast<std::size_t>(limit), DrawingEntry{});
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  createSelectionLists(limit);
  const int listed = limit == 0 ? 0 : dosfile::listMatches(pattern.c_str(), found.get(), limit);
  if (listed < 0) return false;
  names.resize(static_cast<std::size_t>(listed));
  for (int i = 0; i < listed; ++i) std::memcpy(names[i].data(), found[i], 13);
  std::sort(names.begin(), names.end(),
            [](const auto& a, const auto& b) { return std::strcmp(a.data(), b.data()) < 0; });
  return true;
}

enum class Reading { skipped, accepted, failed };

// Opens one drawing and, when it is of the listed kind, reads its comment into the next entry.
Reading readDrawing(const char* name, StreamPtr& file) {
  const std::string path = script::pathIn(script::typefaceDirectory, name);
  if (dosfile::guardedOpen(path.c_str(), dosfile::openFlags::read, file) != 0) return Reading::failed;
  GuardedDrawingFile drawing(*file);
  if (checkDrawingHeader(drawing) != drawingLayout::listedKind) {
    return dosfile::guardedClose(file) == 0 ? Reading::skipped : Reading::failed;
  }
  DrawingEntry& entry = drawingList.drawings[static_cast<std::size_t>(drawingList.drawingCount)];
  std::memcpy(entry.name, name, sizeof entry.name);
  char text[commentBufferSize];
  const CommentRead comment = readDrawingComment(drawing, text);
  if (comment.outcome == FieldRead::shortRead) screen::showMessage("&&err_rderr");
  if (comment.outcome != FieldRead::complete) return Reading::failed;
  formatComment(std::string_view(text, static_cast<std::size_t>(comment.textLength)), entry.comment,
                sizeof entry.comment, commentWidth);
  if (dosfile::guardedClose(file) != 0) return Reading::failed;
  entry.size = dosfile::guardedFileSize(path.c_str());
  return Reading::accepted;
}

bool listDrawings() {
  const std::string pattern = script::pathIn(script::typefaceDirectory, "*.DRW");
  std::vector<std::array<char, 13>> names;
  if (!findDrawingNames(pattern, names)) return false;
  drawingList.present = true;
  for (const auto& name : names) {
    StreamPtr file;
    const Reading reading = readDrawing(name.data(), file);
    if (reading == Reading::failed) {
      closeQuietly(file);
      return false;
    }
    if (reading == Reading::skipped) continue;
    const int index = drawingList.drawingCount++;
    selectionLists.itemTexts[index] = drawingList.drawings[index].name;
    selectionLists.detailTexts[index] = drawingList.drawings[index].comment;
  }
  const auto count = static_cast<std::size_t>(drawingList.drawingCount);
  selectionLists.itemTexts.resize(count);
  selectionLists.selectedFlags.resize(count);
  selectionLists.detailTexts.resize(count);
  selectionLists.count = drawingList.drawingCount;
  return true;
}

// The list until the user has chosen drawings that fit beside `hostDirectory`, or given up.
bool runDrawingSelection() {
  return chooseEntriesThatFit("&&no_drwfisel", [] {
    startSpaceEstimate(targetDrive(script::hostDirectory));
    for (int i = 0; i < drawingList.drawingCount; ++i) {
      if (entryChosen(i)) addFileToEstimate(drawingList.drawings[i].size);
    }
  });
}

void deleteIfPresent(const std::string& path) {
  if (dosfile::guardedAccess(path.c_str(), 0) == 0) dosfile::guardedDelete(path.c_str());
}

enum class Conversion { next, failed, stopped };

// The conversion of an open drawing copy; a file that ends inside a field is reported here.
FontConversion convertCopy(platform::Stream& file) {
  GuardedDrawingFile drawing(file);
  const FontConversion result = convertDrawingTables(drawing, convertIdentifier);
  if (result == FontConversion::shortRead) screen::showMessage("&&err_rderr");
  return result;
}

// Copies one drawing to the work file, converts the copy and puts it in place of an earlier one.
Conversion convertDrawing(const char* name, StreamPtr& copy, CopyPaths& paths) {
  paths.input = script::pathIn(script::typefaceDirectory, name);
  paths.output = script::pathIn(script::hostDirectory, name);
  paths.temp = script::pathIn(script::hostDirectory, firstWorkFile);
  const std::string& inputPath = paths.input;
  const std::string& outputPath = paths.output;
  const std::string& tempPath = paths.temp;
  if (dosfile::copyFile(inputPath.c_str(), tempPath.c_str()) != 0) {
    deleteIfPresent(tempPath);
    return Conversion::failed;
  }
  screen::setMessageArgument(tempPath);
  if (dosfile::guardedOpen(tempPath.c_str(), dosfile::openFlags::read | dosfile::openFlags::update, copy) !=
      0) {
    deleteIfPresent(tempPath);
    return Conversion::failed;
  }
  // A drawing that ends before its tables, like one whose tables are not eight entries long, cannot be
  // converted: its plain copy goes in, as any later run would make it. A copy met by a failing file
  // service (given up, or refused), or whose close failed, may be unconverted or half converted only by
  // chance: it never takes the place of an earlier one, but the conversion's result does not stop the
  // action, so the next drawing goes on.
  const FontConversion converted = convertCopy(*copy);
  screen::setMessageArgument(inputPath);
  const dosfile::FileStatus closed = dosfile::guardedClose(copy);
  screen::setMessageArgument(nullptr);
  if (converted == FontConversion::failed || converted == FontConversion::writeFailed || closed != 0) {
    deleteIfPresent(tempPath);
    return Conversion::next;
  }
  const dosfile::FileStatus deleted = dosfile::guardedDelete(outputPath.c_str());
  if (deleted == dosfile::StatusAbort) {
    dosfile::guardedDelete(tempPath.c_str());
    return Conversion::stopped;
  }
  // Once the earlier copy is deleted, the work file holds the drawing's only converted copy; a rename
  // refused then stops here, before the next drawing's copy overwrites it.
  const dosfile::FileStatus renamed = dosfile::guardedRename(tempPath.c_str(), outputPath.c_str());
  if (renamed == dosfile::StatusAbort || (renamed != 0 && deleted == 0)) {
    if (renamed != dosfile::StatusAbort || deleted == 0) dosfile::reportCopyNotPlaced(outputPath.c_str(), renamed);
    if (deleted != 0) dosfile::guardedDelete(tempPath.c_str());
    return Conversion::stopped;
  }
  return Conversion::next;
}

}  // namespace

void clearDrawingList() {
  drawingList = DrawingList{};
}

int checkDrawingHeader(platform::Stream& file) {
  GuardedDrawingFile drawing(file);
  return checkDrawingHeader(drawing);
}

int convertDrawingFonts(platform::Stream& file) {
  switch (convertCopy(file)) {
    case FontConversion::done:
      return 0;
    case FontConversion::tableNotEight:
      return 1;
    case FontConversion::shortRead:
    case FontConversion::endOfFile:
    case FontConversion::failed:
    case FontConversion::writeFailed:
      break;
  }
  return -1;
}

void chooseDrawings() {
  clearSelectionLists();
  screen::showNotice("&&bldfn_msg");
  if (!listDrawings()) {
    script::continueAtAlternate();
    screen::setMessageArgument(nullptr);
    return;
  }
  if (drawingList.drawingCount == 0) {
    screen::showContinue("&&no_drawfi", screen::uiString(errorTitle));
    script::continueAtAlternate();
    return;
  }
  if (!runDrawingSelection()) script::continueAtAlternate();
}

void convertDrawings() {
  StreamPtr copy;
  CopyPaths paths;
  const auto fail = [&copy, &paths] {
    screen::setMessageArgument(paths.input);
    closeQuietly(copy);
    script::continueAtAlternate();
    screen::setMessageArgument(nullptr);
  };
  screen::setMessageArgument(screen::KeptText(script::hostDirectory));
  if (dosfile::makeDirectoryPath(script::hostDirectory) != 0) return fail();
  ProgressArea progress;
  for (int k = 0; k < drawingList.drawingCount; ++k) {
    if (!entryChosen(k)) continue;
    platform::KeyCode waiting = screen::peekKey();
    if (waiting == platform::keys::esc) {
      screen::userDeclined = true;
      screen::showContinue("&&term_msg0", screen::uiString(terminatedTitle));
      script::continueAtAlternate();
      return;
    }
    progress.show(drawingList.drawings[k].name);
    const Conversion conversion = convertDrawing(drawingList.drawings[k].name, copy, paths);
    if (conversion == Conversion::failed) return fail();
    if (conversion == Conversion::stopped) return script::continueAtAlternate();
  }
  screen::setMessageArgument(screen::KeptText(script::hostDirectory));
}

}  // namespace install
