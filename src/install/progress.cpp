/*
 * Draws each progress line at a row remembered between calls.
 */
#include "install/progress.h"

#include "screen/screen.h"
#include "screen/textbox.h"

namespace install {

void ProgressArea::show(const char* text, bool markup) {
  screen::setColour(5);
  int row = nextRow_;
  if (nextRow_ == bottom + 1) {
    // Once row 16 is used, nextRow_ stays at 17, so each later call scrolls first.
    screen::scrollUp(left, top, right, bottom);
    row = bottom;
  } else {
    ++nextRow_;
  }
  screen::moveTo(row, left);
  if (markup) {
    screen::printLine(text, '\0', width);
  } else {
    screen::writeText(text, '\0', width);
  }
}

}  // namespace install
