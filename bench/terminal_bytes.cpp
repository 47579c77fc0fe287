// Bytes sent to the terminal for one character typed into the edit field, and for one full repaint
// (Ctrl-L), by kfinstal on a pseudo-terminal with TERM=xterm-256color. One changed cell should cost
// tens of bytes, not a repaint.
//
//   terminal_bytes
#include <cstdio>

#include "pty_session.h"

int main() {
  bench::PtySession session;
  session.readUntil("Press F1 at any time");
  session.readUntilQuiet();
  session.type("\r");
  session.readUntil("Main Menu");
  session.type("i\r");
  session.readUntil("Source drive");
  session.type("\r");
  session.readUntil("KFFONTS");
  session.readUntilQuiet();

  session.type("X");
  const std::string typed = session.readUntilQuiet();
  session.type("\x0C");
  const std::string repaint = session.readUntilQuiet();
  std::printf("one character typed into the edit field: %zu bytes\n", typed.size());
  std::printf("one full repaint (Ctrl-L):                %zu bytes\n", repaint.size());

  session.type("\x1B\x1B");  // clear the field, leave it
  session.readUntil("Main Menu");
  session.type("\x1B");
  session.readUntil("Do you want to leave");
  session.type("y");
  const int status = session.wait();
  const bool ok = status == 255 && typed.find('X') != std::string::npos && typed.size() < 100;
  if (!ok) std::printf("unexpected: exit status %d, typed bytes %zu\n", status, typed.size());
  return ok ? 0 : 1;
}
