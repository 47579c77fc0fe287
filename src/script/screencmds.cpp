// "D" paints an information screen from three text blocks; "A" sets the help text and the frame lines
// of the list screens.
#include <algorithm>

#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"
#include "script/commands.h"
#include "script/engine.h"

namespace script {

namespace {

using screen::screenState;

constexpr int textColumn = 15;
constexpr int textWidth = 60;
constexpr int firstTextRow = 3;

bool endsBlock(ScriptPos line) {
  // The position is tested first, and a "}" counts only as the first character of the line;
  // further along it is ordinary text.
  return line >= blockEnd() || scriptChar(line) == '}';
}

void paintBackground() {
  screen::setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', 4, 5);
  screen::drawBox(0, 0, screenState.columns - 1, screenState.rows - 1);
  screen::setBoxStyle(' ', ' ', ' ', ' ', ' ', ' ', 13, 13);
  // Drawn after the full-screen box because it lies on top of it. drawBox takes columns before
  // rows, while moveTo takes the row first.
  screen::drawBox(5, 2, 12, 5);
  screen::setColour(13);
  screen::moveTo(3, 6);
  screen::printLine("Orvex", '\0', 5);
}

void printStatusLine(ScriptPos status) {
  screen::setColour(4);
  const int room = screenState.columns - 4;
  // Capping the width at `room` keeps the start column from falling below 2. On 80 columns `room`
  // is 76, so a text of 20 starts at (76 - 20) / 2 + 2 = 30.
  const int width = std::min(screen::visibleLength(scriptAt(status), '\r'), room);
  screen::moveTo(screenState.rows - 1, (room - width) / 2 + 2);
  screen::printLine(scriptAt(status), '\r', room);
}

// Prints the block's lines from `row` down, never onto the status row; returns the row after the last.
int printBlockLines(ScriptPos line, int row) {
  for (; !endsBlock(line) && row < screenState.rows - 1; line = nextLine(line), ++row) {
    screen::moveTo(row, textColumn);
    screen::printLine(scriptAt(line), '\r', textWidth);
  }
  return row;
}

// The label's first text line, as the screen layer's pointers hold it.
const char* textOf(LabelKind kind, ScriptPos nameToken) {
  return scriptAt(labelText(requireLabel(kind, nameToken)));
}

bool isNull(ScriptPos value) {
  // This word stands in the place of a label name and means "no text", so callers test it before
  // they look up a label that would be required.
  return sameToken(scriptAt(value), "&&NULL");
}

void setFooter(ScriptPos value) {
  // Clears every line first, so a footer shorter than the one before leaves no old line behind.
  for (const char*& line : screen::footerLines) line = nullptr;
  if (!isNull(value)) {
    ScriptPos line = labelText(requireLabel(LabelKind::Text, value));
    for (const char*& footer : screen::footerLines) {
      if (endsBlock(line)) break;
      footer = scriptAt(line);
      line = nextLine(line);
    }
  }
  screen::footerRow = screenState.rows - 4;
}

}  // namespace

void commandDisplay() {
  paintBackground();
  currentPos = nextWord(currentPos);
  // The script names body, status line and title in that order, but the title is printed first, so
  // the body's position is kept until the title's height is known.
  const ScriptPos body = labelText(requireLabel(LabelKind::Text, currentPos));
  currentPos = nextWord(currentPos);
  printStatusLine(labelText(requireLabel(LabelKind::Text, currentPos)));
  currentPos = nextWord(currentPos);
  const ScriptPos title = labelText(requireLabel(LabelKind::Text, currentPos));
  currentPos = nextWord(currentPos);

  screen::setColour(6);
  const int row = printBlockLines(title, firstTextRow);
  screen::setColour(5);
  // One row stays empty between the two: a title of two lines fills rows 3 and 4, printBlockLines
  // returns 5, and the body starts at 6.
  printBlockLines(body, row + 1);
  screen::hideCursor();
}

void commandSettings() {
  currentPos = nextBrace(currentPos);
  for (;;) {
    currentPos = nextLine(currentPos);
    // The key is the first character of the line, so a line that starts with a space or tab is
    // passed over.
    const char key = scriptChar(currentPos);
    if (key == '}') return;
    if (key == ' ' || key == '\t' || key == '\n') continue;
    currentPos = nextWord(currentPos);
    // This also ends the loop when the closing "}" is absent: at the end of the block scriptChar
    // gives a NUL, which is not "=".
    if (scriptChar(currentPos) != '=') corrupted();
    currentPos = nextWord(currentPos);
    switch (key) {
      case 'D':
        screen::helpText = textOf(LabelKind::Help, currentPos);
        break;
      case 'H':
        screen::headerText = isNull(currentPos) ? nullptr : textOf(LabelKind::Text, currentPos);
        break;
      case 'T':
        setFooter(currentPos);
        break;
      default:
        corrupted();
    }
  }
}

}  // namespace script
