// Shows the display buffer on the terminal with ncursesw: code page 437 glyphs (ASCII stand-ins when the
// locale is not UTF-8), colour or monochrome attributes, the cursor, only the cells that changed, a
// status line on a 26th row, one row of the 25 left out on a 24-row terminal, a notice while the
// terminal is smaller than 80 x 24. Owns the terminal for the run and gives it back, at the size it had
// when we asked it to grow (also through terminalGuard on the abnormal paths).
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/options.h"
#include "platform/terminal/terminal_cells.h"
#include "platform/video.h"
#include "platform/dos/virtual_dos.h"

namespace platform {

struct PresenterSettings {
  ColourChoice colour = ColourChoice::automatic;
  BellMode bell = BellMode::audible;
  bool noColor = false;  // the NO_COLOR environment variable is set
  int inputFd = 0;       // the terminal
  int outputFd = 1;
  const char* terminalType = nullptr;  // nullptr: $TERM
};

// The 26th row: what is in each diskette drive, Scroll Lock when it is on, and the platform keys; UTF-8,
// 80 characters.
std::string statusLine(const DiskChanger* changer, bool scrollLock);
// The terminal's window title: the program and what is in each diskette drive.
std::string windowTitle(const DiskChanger* changer);

// The smallest terminal the screen is shown on: one row may be left out, the status line then is not.
inline constexpr int fewestRows = Video::rows - 1;
// The notice a terminal of `columns` x `rows` shows instead of the screen, in lines of at most
// `columns` characters.
std::vector<std::string> noticeLines(int columns, int rows);

class TerminalPresenter : public VideoListener {
 public:
  // Throws PlatformExit (status 4) when there is no usable terminal.
  TerminalPresenter(Video& video, const DiskChanger* changer, const PresenterSettings& settings);
  ~TerminalPresenter() override;
  TerminalPresenter(const TerminalPresenter&) = delete;
  TerminalPresenter& operator=(const TerminalPresenter&) = delete;

  DisplayKind displayKind() const { return kind_; }
  bool utf8() const { return utf8_; }

  // Brings the terminal up to date with the buffer (and handles a resize that came in meanwhile).
  void present();
  // present() when the last one is more than 50 ms ago: for the installer's busy stretches.
  bool presentIfDue();
  // Forgets what the terminal shows and draws everything again (Ctrl-L).
  void repaint();
  // Takes in a resize that came in meanwhile, without drawing.
  void checkResize();
  // The terminal is smaller than 80 x 24 and shows the notice instead of the screen.
  bool tooSmall() const { return tooSmall_; }
  void setScrollLock(bool on) { scrollLock_ = on; }
  // A platform key changed a diskette: a terminal without the status line shows what is in the drives
  // over its bottom row for `disketteNoticeTime`, outside the display buffer.
  void showDiskettes();
  // Milliseconds until the bottom row is to be drawn again, or -1 when nothing waits for that.
  int disketteNoticeTimeoutMs() const;

  static constexpr auto disketteNoticeTime = std::chrono::seconds(2);
  void bell() override;
  // Gives the terminal back; idempotent.
  void restore();

  static constexpr auto busyInterval = std::chrono::milliseconds(50);

 private:
  void startColours();
  void requestSize();
  void handleResize();
  void armGuard();
  std::string sizeBack() const;
  bool drawNotice();
  bool drawCells();
  int terminalRow(int row) const;
  bool drawStatus();
  bool drawDisketteNotice();
  void endDisketteNotice();
  void updateTitle();
  std::string titleBack() const;
  // The status line's text as the terminal can show it: ASCII stand-ins without UTF-8.
  std::string shown(std::string text) const;
  bool placeCursor();

  Video& video_;
  const DiskChanger* changer_;
  PresenterSettings settings_;
  DisplayKind kind_ = DisplayKind::Colour;
  bool utf8_ = false;
  bool colours_ = false;  // colour pairs are in use
  bool sixteenColours_ = false;
  void* screen_ = nullptr;  // SCREEN*
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  termios modes_{};  // the terminal's modes before we changed them
  ScreenShadow shadow_;
  RowLeftOut leftOut_;
  // The size the terminal had when we asked it to grow, and the size asked for: it goes back at exit
  // when the terminal took the size asked for and kept it.
  int oldRows_ = 0, oldColumns_ = 0;
  int askedRows_ = 0, askedColumns_ = 0;
  bool grown_ = false;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  bool scrollLock_ = false;
  std::string statusShown_;
  bool titleStack_ = false;  // the terminal can take a title back (see terminalHasTitleStack)
  bool titlePushed_ = false;
  std::string titleShown_;
  std::optional<std::chrono::steady_clock::time_point> noticeUntil_;  // the diskette notice is shown
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int cursorRow_ = -1, cursorColumn_ = -1;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace platform
