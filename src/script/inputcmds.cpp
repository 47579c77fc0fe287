// "O" waits for one key, "N" lets the user edit a path, "r" asks for a drive letter; each chooses the
// next label through its branch block. Also the one-line edit field of the path entry.
#include <algorithm>
#include <cstring>

#include "dosfile/drives.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/commands.h"
#include "script/engine.h"

namespace script {

// Rebuilt at the start of each commandPathEntry and edited in place. The edit stops at pathWidth
// characters, so 68 plus the NUL fit well inside the 130 bytes.
char pathAnswer[130] = {};
char sourceDrive = 'A';

namespace {

using screen::screenState;
namespace keys = platform::keys;

constexpr int pathWidth = 68;

char upperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void upperCaseText(char* text) {
  for (; *text; ++text) *text = upperCase(*text);
}

// A row the script names must lie on the screen: anything else would write outside the display.
int screenRow(ScriptPos word) {
  const int row = readNumber(word);
  if (row < 0 || row >= screenState.rows) corrupted();
  return row;
}

// The field borrows `text` and edits it in place, so the buffer needs width + 1 bytes. `cursor` is
// an offset into the text, not a screen column.
struct Field {
  int row, column, width;
  int cursor;
  char* text;
  bool insert = true;
  int length = 0;  // characters shown at the last drawing
};

void drawField(Field& field) {
  screen::setColour(14);
  screen::hideCursor();
  screen::moveTo(field.row, field.column);
  const int printed = screen::printLine(field.text, '\0', field.width);
  // Blanks the rest of the field and one cell more, which wipes characters left by a deletion and
  // gives the cursor a cell behind a full text: with width 68 and 10 characters printed, 59 blanks
  // follow.
  screen::fillCells(field.width - printed + 1, ' ');
  // A "~~" in the text prints the message argument; the edits must still stay inside the text itself.
  field.length = std::min(printed, static_cast<int>(std::strlen(field.text)));
  // Covers a start cursor beyond the text and a text longer than the part shown; editKey relies on
  // the cursor never passing `length`.
  if (field.cursor > field.length) field.cursor = field.length;
  screen::moveTo(field.row, field.column + field.cursor);
  screen::showCursor();
}

void removeAt(char* text, int index) {
  // The count takes the NUL along: removing index 1 of "ABC" moves two bytes, "C" and the NUL. The
  // index must lie before the end of the text.
  std::memmove(text + index, text + index + 1, std::strlen(text + index));
}

void typeCharacter(Field& field, char c) {
  if (field.insert) {
    // Both lengths are tested because the printed length and the stored length can differ; the
    // stored one guards the buffer.
    if (field.length >= field.width || static_cast<int>(std::strlen(field.text)) >= field.width) {
      screen::beep();
      return;
    }
    char* at = field.text + field.cursor;
    std::memmove(at + 1, at, std::strlen(at) + 1);
    *at = c;
  } else {
    if (field.cursor >= field.width) {
      screen::beep();
      return;
    }
    // Typing over the terminator lengthens the text, so the new end is set first: in "AB" with the
    // cursor at 2, the NUL goes to 3 and the character to 2.
    if (field.text[field.cursor] == '\0') field.text[field.cursor + 1] = '\0';
    field.text[field.cursor] = c;
  }
  ++field.cursor;
}

// Acts on one key; returns the field's result (4 or 2) when the key ends the edit, else 0.
int editKey(Field& field, screen::KeyCode key) {
  switch (key) {
    case keys::left:
      if (field.cursor > 0)
        --field.cursor;
      else
        screen::beep();
      return 0;
    case keys::right:
      if (field.cursor < field.length)
        ++field.cursor;
      else
        screen::beep();
      return 0;
    case keys::home:
      field.cursor = 0;
      return 0;
    case keys::end:
      field.cursor = field.length;
      return 0;
    case keys::ins:
      field.insert = !field.insert;
      return 0;
    case keys::del:
      if (field.cursor < field.length)
        removeAt(field.text, field.cursor);
      else
        screen::beep();
      return 0;
    case keys::backspace:
      if (field.cursor > 0)
        removeAt(field.text, --field.cursor);
      else
        screen::beep();
      return 0;
    case keys::enter:
      return screen::EventEnter;
    case keys::esc:
      // Esc on a filled field only empties it; a second Esc, on the empty field, ends the edit. So
      // a caller that gets EventEscape finds an empty text.
      if (field.text[0] == '\0') return screen::EventEscape;
      field.text[0] = '\0';
      field.cursor = 0;
      return 0;
    default:
      // The range starts above the space, so a space beeps like any other key the field does not
      // take.
      if (key >= 0x21 && key <= 0x7E)
        typeCharacter(field, static_cast<char>(key));
      else
        screen::beep();
      return 0;
  }
}

bool isRefused(const char* refused, screen::KeyCode key) {
  // Zero is left out because strchr would find the terminating NUL, and codes from 0x100 up
  // because the cast would cut them: 0x141 would pass for 'A'.
  return refused && key != 0 && key < 0x100 && std::strchr(refused, static_cast<char>(key));
}

}  // namespace

int editField(int row, int column, int width, int cursor, char* text, const char* refused) {
  // Cuts the field at the right edge: on 80 columns, column 20 with width 68 leaves 60, while
  // column 6 keeps all 68.
  if (column + width >= screenState.columns) width = screenState.columns - column;
  Field field{row, column, width, cursor, text};
  for (;;) {
    drawField(field);
    screen::KeyCode key = screen::readKey();
    while (isRefused(refused, key)) {
      screen::beep();
      key = screen::readKey();
    }
    if (const int result = editKey(field, key)) return result;
  }
}

void commandOneKey() {
  // Kept so that each try searches the same branch block from its start, however many keys were
  // refused before.
  const ScriptPos letter = currentPos;
  for (;;) {
    const char typed = readCommandKey();
    // The branch gets the key in upper case but the screen shows it as typed: 'y' is looked up as
    // "Y". A zero from readCommandKey is passed on as no key text at all.
    const char keyText[2] = {upperCase(typed), '\0'};
    if (followBranch(letter, typed ? keyText : nullptr)) {
      if (typed) screen::putChar(static_cast<std::uint8_t>(typed));
      return;
    }
    screen::beep();
  }
}

void commandPathEntry() {
  pathAnswer[0] = '\0';
  if (proposedPath[0]) {
    const std::size_t length = std::min<std::size_t>(std::strlen(proposedPath), pathWidth);
    std::memcpy(pathAnswer, proposedPath, length);
    pathAnswer[length] = '\0';
  } else {
    // With no proposed path, the drive letter comes from the start directory: one that begins with
    // C offers C:\KFFONTS.
    const char offered[] = {dosfile::startDirectory[0], ':', '\\', 'K', 'F', 'F', 'O', 'N', 'T', 'S', '\0'};
    std::strcpy(pathAnswer, offered);
  }
  upperCaseText(pathAnswer);
  currentPos = nextWord(currentPos);
  const int row = screenRow(currentPos);
  // Centres a 72-column area and indents by 2: on 80 columns the field starts at column 6.
  const int column = (screenState.columns - 72) / 2 + 2;
  screen::lastEvent = static_cast<std::uint16_t>(
      editField(row, column, pathWidth, static_cast<int>(std::strlen(pathAnswer)), pathAnswer, nullptr));
  // The edit may have added small letters to the text converted before it. After Esc the text is
  // empty and there is nothing to convert.
  if (screen::lastEvent == screen::EventEnter) upperCaseText(pathAnswer);
  followBranch(currentPos, nullptr);
}

void commandDriveLetter() {
  currentPos = nextWord(currentPos);
  const int row = screenRow(currentPos);
  currentPos = nextWord(currentPos);
  // The prompt's position is kept because currentPos first moves two words on, to where
  // followBranch is to start.
  const ScriptPos prompt = currentPos;
  currentPos = nextWord(nextWord(currentPos));
  const char* text = scriptAt(labelText(requireLabel(LabelKind::Text, prompt)));

  screen::setColour(5);
  screen::moveTo(row, 5);
  // The drive letter is shown right behind the prompt: 20 printed characters put it at column 25.
  const int column = 5 + screen::printLine(text, '\r', 60);
  sourceDrive = 'A';
  screen::showCursor();
  for (;;) {
    screen::setColour(14);
    screen::moveTo(row, column);
    screen::putChar(static_cast<std::uint8_t>(sourceDrive));
    // A letter only changes the drive on show, and a refused one leaves the old drive standing.
    // The loop is left solely through a zero key for which followBranch finds a way.
    if (const char typed = readCommandKey()) {
      if (const char drive = dosfile::checkDrive(typed))
        sourceDrive = drive;
      else
        screen::beep();
    } else {
      if (followBranch(currentPos, nullptr)) return;
      screen::beep();
    }
  }
}

}  // namespace script
