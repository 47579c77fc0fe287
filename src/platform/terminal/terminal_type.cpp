/*
 * Judges a terminal type by its terminfo entry for drawing, and by name prefixes and $TMUX for the
 * title stack.
 */
#include "platform/terminal/terminal_type.h"

#include <curses.h>
#include <term.h>

#include <cstdlib>
#include <string_view>

namespace platform {

bool terminalCanDraw(const char* type, int terminalFd) {
  if (type == nullptr || *type == '\0') return false;
  int error = 0;
  // With an error slot, setupterm says nothing on the terminal, whatever it finds.
  if (setupterm(type, terminalFd, &error) != OK) return false;
  const char* cursorAddress = tigetstr("cup");
  // tigetstr returns null for an absent capability and -1 for a name that is no string capability;
  // hc marks a hardcopy terminal.
  const bool canDraw = cursorAddress != nullptr && cursorAddress != reinterpret_cast<char*>(-1) &&
                       tigetflag("hc") <= 0;
  // Frees the entry setupterm loaded, on both outcomes.
  del_curterm(cur_term);
  return canDraw;
}

bool terminalHasTitleStack(const char* type) {
  if (type == nullptr) return false;
  const std::string_view name(type);
  for (std::string_view family : {"xterm", "tmux", "foot", "alacritty"})
    if (name.starts_with(family)) return true;
  const char* tmux = std::getenv("TMUX");
  return name.starts_with("screen") && tmux != nullptr && *tmux != '\0';
}

}  // namespace platform
