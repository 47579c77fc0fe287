// The script's commands, each working on `currentPos` from its letter, and the one-line edit field of
// the path entry. The command loop dispatches to them by letter.
#pragma once

#include "script/scripttext.h"

namespace script {

void commandGoTo();         // "G"
void commandCallAction();   // "J"
void commandDisplay();      // "D"
void commandSettings();     // "A"
void commandOneKey();       // "O"
void commandPathEntry();    // "N"
void commandDriveLetter();  // "r"
void commandMenu();         // "S"

// Returns 4 (`EventEnter`) when the text is accepted with Enter, 2 (`EventEscape`) when the field is
// left with Esc while empty. `refused` is a NUL-terminated list of characters that only beep, or nullptr.
int editField(int row, int column, int width, int cursor, char* text, const char* refused);

// Every handler that meets a missing label or a malformed command ends the run through this.
[[noreturn]] void corrupted();

// The label of `kind` named by the token at `nameToken`; a missing one is a corrupted script.
ScriptPos requireLabel(LabelKind kind, ScriptPos nameToken);

}  // namespace script
