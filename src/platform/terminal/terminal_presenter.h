// Shows the display buffer on the terminal with ncursesw: code page 437 glyphs (ASCII stand-ins when the
// locale is not UTF-8), colour or monochrome attributes, the cursor, only the cells that changed, a
// status line on a 26th row, a notice while the terminal is smaller than 80 x 25. Owns the terminal
// for the run and gives it back (also through terminalGuard on the abnormal paths).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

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

// The 26th row: what is in each diskette drive, Scroll Lock when it is on, and the platform keys.
std::string statusLine(const DiskChanger* changer, bool scrollLock);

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
  // The terminal is smaller than 80 x 25 and shows the notice instead of the screen.
  bool tooSmall() const { return tooSmall_; }
  void setScrollLock(bool on) { scrollLock_ = on; }

  void bell() override;
  // Gives the terminal back; idempotent.
  void restore();

  static constexpr auto busyInterval = std::chrono::milliseconds(50);

 private:
  void startColours();
  void requestSize();
  void handleResize();
  bool drawNotice();
  bool drawCells();
  bool drawStatus();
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
  ScreenShadow shadow_;
  bool tooSmall_ = false;
  bool noticeShown_ = false;
  bool scrollLock_ = false;
  std::string statusShown_;
  int cursorShown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  int cursorRow_ = -1, cursorColumn_ = -1;
  std::chrono::steady_clock::time_point lastPresent_{};
};

}  // namespace platform
