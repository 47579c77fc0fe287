// Bytes sent to the terminal in a selection list of 20 entries (the typefaces installed in
// C:\KFFONTS, as the build offers them), by kfinstal on a pseudo-terminal with TERM=xterm-256color:
// one Down key that moves the highlight, one that scrolls the window, and one full repaint (Ctrl-L).
// A highlight move should cost a few hundred bytes at most, not a repaint.
//
//   list_bytes
#include <cstdio>
#include <fstream>
#include <string>

#include "pty_session.h"

namespace {

constexpr int entryCount = 20;

// Typefaces as the build list finds them: a description, and an outline font file beside it.
void installTypefaces(const std::filesystem::path& c) {
  const std::filesystem::path dir = c / "KFFONTS";
  std::filesystem::create_directories(dir);
  std::filesystem::create_directories(c / "HV");
  for (int k = 1; k <= entryCount; ++k) {
    char description[160], number[8];
    std::snprintf(number, sizeof number, "%d", 1000 + k);
    std::snprintf(description, sizeof description,
                  "msshortface=List%d\r\nmsface=List face %02d\r\nfontform=Book\r\nimage=Listed\r\n"
                  "usage=Counting bytes\r\ncompatible=None\r\n",
                  k, k);
    std::ofstream(dir / (std::string("KF") + number + ".TDF"), std::ios::binary) << description;
    std::ofstream(dir / (std::string("QV00") + number + ".OLN"), std::ios::binary) << "outline";
  }
}

}  // namespace

int main() {
  bench::PtySession session;
  installTypefaces(session.driveC());
  session.readUntil("Press F1 at any time");
  session.readUntilQuiet();
  session.type("\r");
  session.readUntil("Main Menu");
  session.type("b\r");
  session.readUntil("Step 1 of 3");
  session.type("\r");
  session.readUntil("program's directory");
  session.type("\r");
  session.readUntil("List face 01");
  session.readUntilQuiet();

  const std::string down = "\x1B[B";
  session.type(down);
  const std::string move = session.readUntilQuiet();
  // Down again until the window scrolls: the hint for entries above appears.
  std::string scroll;
  for (int i = 2; i < entryCount && scroll.empty(); ++i) {
    session.type(down);
    std::string sent = session.readUntilQuiet();
    if (sent.find("More above") != std::string::npos) scroll = sent;
  }
  session.type("\x0C");
  const std::string repaint = session.readUntilQuiet();
  std::printf("one Down key that moves the highlight in a %d-entry list: %zu bytes\n", entryCount,
              move.size());
  std::printf("one Down key that scrolls the list:                   %zu bytes\n", scroll.size());
  std::printf("one full repaint of the list screen (Ctrl-L):         %zu bytes\n", repaint.size());

  session.type("\x1B");  // leave the list, its closing screen, then the installer
  session.readUntilQuiet();
  session.type("\x1B");
  session.readUntilQuiet();
  session.type("\x1B");
  session.readUntil("Do you want to leave");
  session.type("y");
  const int status = session.wait();
  const bool ok = status == 255 && !move.empty() && !scroll.empty() && move.size() < repaint.size();
  if (!ok) std::printf("unexpected: exit status %d, or the list did not move or scroll\n", status);
  return ok ? 0 : 1;
}
