// Text blocks and message boxes: the script line printer with its markup (DEL + two digits selects a
// colour index, "~~" inserts `messageArgument`), block measurement, and the boxes that show a text by
// label with a title, a footer and a set of closing keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace screen {

struct BlockSize {
  int lines = 0;
  int width = 0;
};

int printLine(const char* text, char terminator, int width);
// Up to `lines` lines of a block, one a row from (`top`, `column`), each `width` wide. A CR without its
// LF takes the next byte with it when the next line is found, so a line can start past the block's last
// CR: such a line ends at the "}", and nothing after the "}" is shown (the text may be a copy that ends
// there).
void printBlock(const char* text, int top, int column, int lines, int width);
int visibleLength(const char* text, char terminator);
BlockSize measureBlock(const char* block);
// The start of the line after `line`: two bytes past its CR, or one byte on when `line` rests on an LF.
const char* nextTextLine(const char* line);
// A heap copy of the block with the first "~~" replaced by `messageArgument`; nullptr when memory runs
// out. The caller frees it with `delete[]`.
char* expandArgument(const char* block);

void showHelp();
platform::KeyCode messageBox(const char* text, const char* title, const char* footer, bool escCloses,
                             bool enterCloses);
void noticeBox(const char* text);

// Entry points by label name (a token such as "&&err_dkerr"). A label that cannot be found is the
// script fault Corrupted.
platform::KeyCode showMessage(const char* label);
platform::KeyCode askRetry(const char* label);
platform::KeyCode askRetryTitled(const char* label, const char* title);
platform::KeyCode showContinue(const char* label, const char* title);
void showNotice(const char* label);
[[noreturn]] void showFatal(const char* label);
[[noreturn]] void showFatalCode(int messageIndex);
[[noreturn]] void outOfMemory();
[[noreturn]] void scriptCorrupted();

// Told of every message box and notice once it is drawn: its label (nullptr for a built-in text), its
// title ("" for a notice) and its text rows as shown, code page 437, blanks at the end cut. For the
// report; none is installed otherwise.
using BoxObserver = void (*)(const char* label, const char* title, const std::vector<std::string>& rows);
void setBoxObserver(BoxObserver observer);

// The five fatal script faults with their built-in texts.
enum class ScriptFault { CannotFind = 0, CannotOpen = 1, CannotRead = 2, Corrupted = 3, TooManyEntries = 4 };
[[noreturn]] void failScript(ScriptFault fault);

// The message table of the file services: 32 labels, entry n names the message of status -n.
inline constexpr int messageTableSize = 32;
const char* messageLabel(int index);

}  // namespace screen
