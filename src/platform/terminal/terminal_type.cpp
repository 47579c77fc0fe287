#include "platform/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>

namespace platform {

bool terminalCanDraw(const char* type, int terminalFd) {
  if (type == nullptr || *type == '\0') return false;
  int error = 0;
  // With an error slot, setupterm says nothing on the terminal, whatever it finds.
  if (setupterm(type, terminalFd, &error) != OK) return false;
  const char* cursorAddress = tigetstr("cup");
  const bool canDraw = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1) &&
                       tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return canDraw;
}

}  // namespace platform
