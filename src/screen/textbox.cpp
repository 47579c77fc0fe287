// Message boxes, the notice box and the help box, and the entry points that show a label's text.
#include "screen/textbox.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/machine.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/state.h"

namespace screen {

namespace {

// At 60 columns of text the box spans 64 columns: drawDialogBox gives left (80 - 60 - 6) / 2 = 7
// and right 70.
constexpr int messageWidthCap = 60;
constexpr int helpWidthCap = 62;
// With 20 lines on 25 rows the box runs from row 1 to row 22, which leaves rows below it for the
// shadow.
constexpr int lineCap = 20;

// The screen under the open help box or message box; the two never overlap.
ScreenBuffer dialogSaveBuffer;

// Frees the argument copy of a box whatever way the box is left.
using BlockCopy = std::unique_ptr<char[]>;

struct BoxFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The cap limits the length used for sizing and centring; the text itself is not cut here.
int cappedLength(const char* text, int cap) {
  return std::min(static_cast<int>(std::strlen(text)), cap);
}

// The framed style uses the single-line characters of code page 437. The other one draws blanks,
// so the box stands out by its colours alone.
void setDialogStyle(bool framed, ColourIndex frame, ColourIndex interior) {
  if (framed)
    setBoxStyle(0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3, frame, interior);
  else
    setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', frame, interior);
}

bool monochrome() {
  return screenState.displayKind != platform::DisplayKind::Colour;
}

// The centred box of `lines` rows and `width` columns of text, with its shadow.
BoxFrame drawDialogBox(int lines, int width) {
  BoxFrame box;
  // The 3 stands for the top and bottom frame rows and one row more; the 6 below stands for the
  // four columns beside the text and two more. drawShadow takes no position, so it has to follow
  // drawBox.
  box.top = (screenState.rows - lines - 3) / 2;
  box.left = (screenState.columns - width - 6) / 2;
  box.right = box.left + width + 3;
  box.bottom = box.top + lines + 1;
  drawBox(box.left, box.top, box.right, box.bottom);
  drawShadow(10);
  return box;
}

void printCentred(const char* text, int row, const BoxFrame& box, int width, int length) {
  // With left 7, width 60 and length 24 the text starts at column 7 + 18 + 2 = 27. The callers
  // make `width` at least `length`, so the difference cannot go negative.
  moveTo(row, box.left + (width - length) / 2 + 2);
  printLine(text, '\0', width);
}

void printBlockLines(const char* text, const BoxFrame& box, int lines, int width) {
  printBlock(text, box.top + 1, box.left + 2, lines, width);
}

// The text to show: a copy with the argument inserted while one is set, else the text itself.
const char* boxText(const char* text, BlockCopy& copy) {
  // The result may point into `copy`, so the caller must keep `copy` alive while it uses the text.
  // It is null when expandArgument runs out of memory, which the callers test for.
  if (!messageArgument()) return text;
  copy.reset(expandArgument(text));
  return copy.get();
}

// Never returns null, because scriptCorrupted leaves by an exception.
const char* labelTextOrFault(const char* label) {
  const char* text = resolveText(label);
  if (!text) scriptCorrupted();
  return text;
}

// Indexed by the value of ScriptFault, so the order must match that enum. The byte after a CR is
// skipped as if it were the LF, which is why a space follows it in these texts.
constexpr const char* faultTexts[] = {
    "\r   Cannot find KFINSTAL.SCR \r \r}",         // CannotFind
    "\r   Cannot open KFINSTAL.SCR \r \r}",         // CannotOpen
    "\r   Cannot read KFINSTAL.SCR \r \r}",         // CannotRead
    "\r   KFINSTAL.SCR is corrupted \r \r}",        // Corrupted
    "\r KFINSTAL.SCR has too many entries \r \r}",  // TooManyEntries
};

// The position is the message number, so entries cannot be moved. The strings are static, which
// lets noteFatalEnd keep a bare pointer to them.
constexpr const char* messageLabels[messageTableSize] = {
    "&&err_abort",     // 0
    "&&err_abort",     // 1
    "&&err_wprot",     // 2
    "&&err_invdr",     // 3
    "&&err_dnrdy",     // 4
    "&&err_nopap",     // 5
    "&&err_inval",     // 6
    "&&err_tmfil",     // 7
    "&&err_nofil",     // 8
    "&&err_curdr",     // 9
    "&&err_nomem",     // 10
    "&&err_endof",     // 11
    "&&err_dkerr",     // 12
    "&&err_wrerr",     // 13
    "&&err_rderr",     // 14
    "&&err_ncdir",     // 15
    "&&err_fndir",     // 16
    "&&mo1_msg01",     // 17
    "&&mo1_msg02",     // 18
    "&&mo1_msg03",     // 19
    "&&mo1_msg04",     // 20
    "&&mo1_msg05",     // 21
    "&&mo1_msg06",     // 22
    "&&term_msg0",     // 23
    "&&no_fonts0",     // 24
    "&&no_fonts1",     // 25
    "&&build_msg",     // 26
    "&&no_diskspace",  // 27
    "&&no_graphwell",  // 28
    "&&no_drawfi",     // 29
    "&&no_drwfisel",   // 30
    "&&bldfn_msg",     // 31
};

// Index of "&&err_nomem" in the table above; it must follow that entry if the table changes.
constexpr int noMemoryMessage = 10;

BoxObserver boxObserver = nullptr;
// The label of the box about to be drawn, handed on by the entry points.
const char* pendingLabel = nullptr;

// Reading clears the label, so it belongs to one box only and a later box with a built-in text
// reports none.
const char* takeLabel() {
  const char* label = pendingLabel;
  pendingLabel = nullptr;
  return label;
}

// The rows of the box's text as the display buffer holds them.
void tellObserver(const char* label, const char* title, const BoxFrame& box, int lines, int width) {
  // Reads the cells back from the display, so it must run after the text is printed and before the
  // screen is restored. The rows then show the text with its markup already applied.
  if (!boxObserver) return;
  std::vector<std::string> rows;
  const platform::Video& video = platform::video();
  for (int row = box.top + 1; row <= box.top + lines; ++row) {
    std::string cells;
    for (int column = box.left + 2; column < box.left + 2 + width; ++column)
      cells += static_cast<char>(video.charAt(row, column));
    // On an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    cells.erase(cells.find_last_not_of(' ') + 1);
    rows.push_back(std::move(cells));
  }
  boxObserver(label, title, rows);
}

// Set while the out-of-memory box is up, so that running out again inside it cannot recurse.
bool reportingNoMemory = false;

}  // namespace

// Takes the label before any early return, so a box that is not drawn leaves none behind for the
// next one. It returns 0 without waiting for a key when the argument copy fails or there is
// nothing to show; otherwise it returns the key that closed the box.
platform::KeyCode messageBox(const char* text, const char* title, const char* footer, bool escCloses,
                             bool enterCloses) {
  const char* label = takeLabel();
  setColour(4);
  BlockCopy copy;
  text = boxText(text, copy);
  if (!text) return 0;

  // Measured after the argument is inserted, so a long file name widens the box up to the cap.
  const BlockSize size = measureBlock(text);
  // Only a null title gets the default; an empty one stays empty.
  if (!title) title = uiString(10);
  if (!footer) footer = "";
  const int titleLength = cappedLength(title, messageWidthCap);
  const int footerLength = cappedLength(footer, messageWidthCap);
  const int width = std::min(std::max({size.width, titleLength, footerLength}), messageWidthCap);
  const int lines = std::min(size.lines, lineCap);
  if (width == 0 || lines == 0) return 0;

  // Must come before the first drawing, since the restore at the end puts back exactly what is
  // saved here.
  saveScreen(dialogSaveBuffer);
  setDialogStyle(monochrome(), 15, 16);
  const BoxFrame box = drawDialogBox(lines, width);
  setColour(15);
  // Title and footer are written over the top and bottom frame rows, so they have to come after
  // the box is drawn.
  printCentred(title, box.top, box, width, titleLength);
  printCentred(footer, box.bottom, box, width, footerLength);
  setColour(16);
  printBlockLines(text, box, lines, width);
  tellObserver(label, title, box, lines, width);

  platform::KeyCode key;
  for (;;) {
    // Sounds once when the box opens and again after each key that does not close it. Ctrl-Break
    // closes the box whatever the two flags say.
    beep();
    key = waitKey();
    if (key == platform::keys::ctrlBreak || (key == platform::keys::esc && escCloses) ||
        (key == platform::keys::enter && enterCloses))
      break;
  }
  restoreScreen(dialogSaveBuffer);
  return key;
}

// Neither saves the screen nor waits for a key: the box stays up while the caller goes on, and
// removing it is left to later drawing.
void noticeBox(const char* text) {
  const char* label = takeLabel();
  BlockCopy copy;
  text = boxText(text, copy);
  if (!text) return;
  const BlockSize size = measureBlock(text);
  const int width = std::min(size.width, messageWidthCap);
  const int lines = std::min(size.lines, lineCap);
  if (width == 0 || lines == 0) return;

  setDialogStyle(monochrome(), 15, 16);
  const BoxFrame box = drawDialogBox(lines, width);
  setColour(16);
  printBlockLines(text, box, lines, width);
  tellObserver(label, "", box, lines, width);
}

// Does nothing while no help text is set. Only Esc leaves the box; other keys, Ctrl-Break among
// them, just beep. It shares the save buffer with messageBox, so neither may open inside the
// other.
void showHelp() {
  if (!helpText) return;
  const BlockSize size = measureBlock(helpText);
  const char* title = uiString(8);
  const char* footer = uiString(7);
  const int titleLength = cappedLength(title, helpWidthCap);
  const int footerLength = cappedLength(footer, helpWidthCap);
  const int width = std::min(std::max({size.width, titleLength, footerLength}), helpWidthCap);
  const int lines = std::min(size.lines, lineCap);
  if (width == 0 || lines == 0) return;

  saveScreen(dialogSaveBuffer);
  setDialogStyle(false, 2, 3);
  const BoxFrame box = drawDialogBox(lines, width);
  setColour(2);
  printCentred(title, box.top, box, width, titleLength);
  printCentred(footer, box.bottom, box, width, footerLength);
  setColour(3);
  printBlockLines(helpText, box, lines, width);

  while (waitKey() != platform::keys::esc) beep();
  restoreScreen(dialogSaveBuffer);
}

void setBoxObserver(BoxObserver observer) {
  boxObserver = observer;
}

// The label is looked up before it is made pending. If the lookup fails, the fault box opens with
// no pending label, as its text is built in. The other label entry points keep the same order.
platform::KeyCode showMessage(const char* label) {
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  return messageBox(text, nullptr, uiString(9), true, false);
}

// A key other than Enter marks the user as having declined; Enter leaves an earlier mark as it is.
platform::KeyCode askRetry(const char* label) {
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  const platform::KeyCode key = messageBox(text, nullptr, uiString(5), true, true);
  if (key != platform::keys::enter) userDeclined = true;
  return key;
}

// Works as askRetry does, but a null title here falls back to interface string 10 in messageBox.
platform::KeyCode askRetryTitled(const char* label, const char* title) {
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  const platform::KeyCode key = messageBox(text, title, uiString(5), true, true);
  if (key != platform::keys::enter) userDeclined = true;
  return key;
}

// Esc does not close this box, so the caller gets back Enter or Ctrl-Break once it has been shown.
platform::KeyCode showContinue(const char* label, const char* title) {
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  return messageBox(text, title, uiString(6), false, true);
}

void showNotice(const char* label) {
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  noticeBox(text);
}

// Records the end before the label is looked up, so a missing label still leaves this message as
// the recorded cause and not the script fault that follows. The key is ignored: every way out is
// an exception.
void showFatal(const char* label) {
  noteFatalEnd(reportingNoMemory ? FatalCause::OutOfMemory : FatalCause::Message, 0, label);
  const char* text = labelTextOrFault(label);
  pendingLabel = label;
  messageBox(text, nullptr, uiString(11), true, false);
  throw QuitRequest{};
}

// An index outside the table gives a null label, which resolveText does not find, so the run ends
// as a corrupted script.
void showFatalCode(int messageIndex) {
  showFatal(messageLabel(messageIndex));
}

// showFatalCode always leaves by an exception, so the catch block is where the flag is cleared,
// and the exception then travels on. A second call while the box is up throws at once and opens no
// box.
void outOfMemory() {
  if (reportingNoMemory) throw QuitRequest{};
  reportingNoMemory = true;
  try {
    showFatalCode(noMemoryMessage);
  } catch (...) {
    reportingNoMemory = false;
    throw;
  }
}

void scriptCorrupted() {
  failScript(ScriptFault::Corrupted);
}

// Needs no script text, so it works even when the script could not be read.
void failScript(ScriptFault fault) {
  noteFatalEnd(FatalCause::ScriptFault, static_cast<int>(fault));
  messageBox(faultTexts[static_cast<int>(fault)], nullptr, uiString(11), true, false);
  throw QuitRequest{};
}

// The bounds test covers negative numbers too; callers must be ready for null.
const char* messageLabel(int index) {
  if (index < 0 || index >= messageTableSize) return nullptr;
  return messageLabels[index];
}

}  // namespace screen
