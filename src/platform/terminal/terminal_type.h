// What terminfo says about a terminal type before the presenter takes the terminal: whether the type is
// known and can draw the screen at all (put the cursor at any cell). A "dumb" terminal, or a printing
// one, would get the screen as a stream of blank lines while the installer ran blind, so it is refused
// as an unknown type is, and the terminal is left untouched.
#pragma once

namespace platform {

bool terminalCanDraw(const char* type, int terminalFd);

// Whether the terminal keeps a stack of window titles (CSI 22;0 t pushes, CSI 23;0 t pops), so that a
// title we set can be taken back at exit. terminfo does not say; the families that have one are known
// by name (tmux also under a "screen" type, where $TMUX says it is tmux).
bool terminalHasTitleStack(const char* type);

}  // namespace platform
