// The form screen that carries every selection list: full-screen frame, centred header line, up to
// three footer lines, and the details panel on the right for the current entry.
#pragma once

namespace screen {

inline constexpr int formAnchorRow = 2;

void drawForm();
void drawFormFrame();
void drawFormHeader();
void drawFormFooter();
void showDetails(const char* text, const char* title, char titleTerminator);

}  // namespace screen
