#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminal_presenter.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_guard.h"
#include "platform/terminal/terminal_type.h"

#if defined(__SANITIZE_ADDRESS__)
#define KF_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KF_LEAK_CHECKER 1
#endif
#endif
#ifdef KF_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {

// ncurses keeps one block of its start-up settings for the life of the process; the leak checker of
// sanitized builds is told not to count it.
SCREEN* openScreen(const char* type, std::FILE* out, std::FILE* in) {
#ifdef KF_LEAK_CHECKER
  __lsan::ScopedDisabler notALeak;
#endif
  return newterm(type, out, in);
}

constexpr int statusRow = Video::rows;  // the 26th row
// The platform keys, shorter and shorter for when both diskette drives or Scroll Lock need the room.
constexpr std::string_view platformKeys[] = {
    "F12 next disk  Shift-F12 eject  F11 ScrLk  Ctrl-L redraw",
    "F12 disk  Sh-F12 eject  F11 ScrLk  ^L redraw",
    "F12 disk  Sh-F12 eject  ^L redraw",
};

SCREEN* screenOf(void* screen) {
  return static_cast<SCREEN*>(screen);
}

// terminfo strings for the signal handler's way out; absent capabilities are skipped.
std::string emergencyBytes() {
  std::string bytes;
  bool alternateScreen = false;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) continue;
    bytes += value;
    if (std::strcmp(name, "rmcup") == 0) alternateScreen = true;
  }
  if (!alternateScreen) bytes += "\r\n";
  return bytes;
}

}  // namespace

namespace {

// Characters of a UTF-8 text (each a column: the names shown are checked to hold no control characters).
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string driveSummary(const DiskChanger* changer) {
  std::string text = changer ? changer->statusText() : std::string();
  return text.empty() ? "no diskette drives" : text;
}

}  // namespace

std::string statusLine(const DiskChanger* changer, bool scrollLock) {
  std::string left = driveSummary(changer);
  if (scrollLock) left += "  Scroll Lock";
  std::string line = " " + left;
  // The keys go to the right, as long a form as fits; the diskettes come first.
  const std::size_t room = Video::columns - 1;
  std::size_t width = characters(line);
  for (std::string_view keys : platformKeys) {
    if (width + 2 + keys.size() > room) continue;
    line += std::string(room - width - keys.size(), ' ') + std::string(keys);
    width = room;
    break;
  }
  if (width < Video::columns) line += std::string(Video::columns - width, ' ');
  return line;
}

std::string windowTitle(const DiskChanger* changer) {
  const std::string drives = changer ? changer->statusText() : std::string();
  return drives.empty() ? std::string("kfinstal") : "kfinstal - " + drives;
}

std::vector<std::string> noticeLines(int columns, int rows) {
  const std::string text = "kfinstal needs a terminal of at least " + std::to_string(Video::columns) + " x " +
                           std::to_string(fewestRows) + " (this one is " + std::to_string(columns) + " x " +
                           std::to_string(rows) + "). Make it larger, or press Ctrl-C to leave.";
  const std::size_t width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // A word wider than the terminal is cut where the terminal ends.
    for (; line.size() > width; line.erase(0, width)) lines.push_back(line.substr(0, width));
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TerminalPresenter::TerminalPresenter(Video& video, const DiskChanger* changer,
                                     const PresenterSettings& settings)
    : video_(video), changer_(changer), settings_(settings) {
  if (!::isatty(settings.inputFd) || !::isatty(settings.outputFd))
    throw PlatformExit{
        4, "standard input and output are not a terminal (for an unattended run, use --keys FILE)"};
  ::tcgetattr(settings.inputFd, &modes_);
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  terminalGuard::install();
  in_ = ::fdopen(::dup(settings.inputFd), "r");
  out_ = ::fdopen(::dup(settings.outputFd), "w");
  const char* type = settings.terminalType ? settings.terminalType : std::getenv("TERM");
  if (in_ && out_ && terminalCanDraw(type, settings.outputFd)) screen_ = openScreen(type, out_, in_);
  titleStack_ = terminalHasTitleStack(type);
  if (!screen_) {
    if (in_) std::fclose(in_);
    if (out_) std::fclose(out_);
    in_ = out_ = nullptr;
    throw PlatformExit{4, std::string("cannot draw on the terminal (TERM=") + (type ? type : "") +
                              "): set TERM to a type terminfo knows that can place the cursor, or use "
                              "--keys FILE for an unattended run"};
  }
  set_term(screenOf(screen_));
  raw();  // Ctrl-C is Ctrl-Break, not SIGINT; no flow control keys either
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // keys are decoded by us, from the raw bytes
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  typeahead(-1);  // never cut an update short because keys are waiting: they are ours to read
  armGuard();

  const bool wantMono = settings.colour == ColourChoice::mono ||
                        (settings.colour == ColourChoice::automatic && (settings.noColor || !has_colors()));
  kind_ = wantMono ? DisplayKind::Monochrome : DisplayKind::Colour;
  if (kind_ == DisplayKind::Colour) startColours();
  requestSize();
  curs_set(0);
  cursorShown_ = 0;
}

TerminalPresenter::~TerminalPresenter() {
  restore();
}

void TerminalPresenter::startColours() {
  if (!has_colors() || start_color() == ERR) return;
  sixteenColours_ = COLORS >= 16 && COLOR_PAIRS >= 128;
  if (COLOR_PAIRS < 64) return;  // too few to show the attributes; monochrome looks it is
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const int colours = sixteenColours_ ? 16 : 8;
  for (int background = 0; background < 8; ++background)
    for (int foreground = 0; foreground < colours; ++foreground)
      if (const int pair = colourPair(foreground, background, sixteenColours_); pair != 0)
        init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
  colours_ = true;
}

void TerminalPresenter::armGuard() {
  terminalGuard::arm([this] { restore(); }, emergencyBytes() + titleBack() + sizeBack(), settings_.outputFd,
                     modes_);
}

// What puts a terminal we made grow back to its old size.
std::string TerminalPresenter::sizeBack() const {
  if (!grown_) return {};
  return "\x1B[8;" + std::to_string(oldRows_) + ";" + std::to_string(oldColumns_) + "t";
}

// A terminal too small even with a row left out: ask for room for the screen and the status line (the
// xterm window manipulation request, honoured by many emulators and ignored by the rest), and give the
// answer a moment to arrive as SIGWINCH. At 80 x 24 the screen fits, and the window is left alone.
void TerminalPresenter::requestSize() {
  if (LINES >= fewestRows && COLS >= Video::columns) return;
  oldRows_ = LINES;
  oldColumns_ = COLS;
  askedRows_ = std::max(LINES, Video::rows + 1);
  askedColumns_ = std::max(COLS, Video::columns);
  const std::string request =
      "\x1B[8;" + std::to_string(askedRows_) + ";" + std::to_string(askedColumns_) + "t";
  std::fputs(request.c_str(), out_);
  std::fflush(out_);
  pollfd wake{terminalGuard::wakeFd(), POLLIN, 0};
  if (wake.fd >= 0 && ::poll(&wake, 1, 200) > 0) handleResize();
}

// Also what comes back from being stopped (SIGCONT): the shell may have put its own modes back meanwhile.
void TerminalPresenter::handleResize() {
  reset_prog_mode();
  winsize size{};
  if (::ioctl(settings_.outputFd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  // Grown as asked (the answer may come late), or resized by the user since: only in the first case
  // does the old size go back at exit.
  if (const bool grown = askedRows_ > 0 && LINES == askedRows_ && COLS == askedColumns_; grown != grown_) {
    grown_ = grown;
    armGuard();
  }
  repaint();
}

void TerminalPresenter::repaint() {
  shadow_.invalidate();
  statusShown_.clear();
  cursorShown_ = -1;
  noticeShown_ = false;
  if (screen_) {
    clearok(curscr, TRUE);
    werase(stdscr);
  }
}

bool TerminalPresenter::drawNotice() {
  if (noticeShown_) return false;
  werase(stdscr);
  const std::vector<std::string> lines = noticeLines(COLS, LINES);
  for (int row = 0; row < LINES && row < static_cast<int>(lines.size()); ++row)
    mvwaddnstr(stdscr, row, 0, lines[row].c_str(), static_cast<int>(lines[row].size()));
  curs_set(0);
  cursorShown_ = 0;
  noticeShown_ = true;
  return true;
}

int TerminalPresenter::terminalRow(int row) const {
  return LINES < Video::rows ? leftOut_.terminalRow(row) : row;
}

bool TerminalPresenter::drawCells() {
  std::vector<CellRange> ranges = shadow_.update(video_);
  if (LINES < Video::rows) {
    const int before = leftOut_.row();
    if (leftOut_.update(video_) != before) {
      // The rows between the old and the new row left out move: all are sent again.
      ranges.clear();
      for (int row = 0; row < Video::rows; ++row) ranges.push_back({row, 0, Video::columns - 1});
    }
  }
  cchar_t cells[Video::columns];
  for (const CellRange& range : ranges) {
    const int shownRow = terminalRow(range.row);
    if (shownRow < 0) continue;
    for (int column = range.first; column <= range.last; ++column) {
      const std::uint8_t attribute = video_.attrAt(range.row, column);
      const CellStyle style = kind_ == DisplayKind::Colour && colours_
                                  ? colourStyle(attribute, sixteenColours_)
                                  : monoStyle(attribute);
      const std::uint8_t code = video_.charAt(range.row, column);
      wchar_t glyph[2] = {L' ', 0};
      if (!style.blank) glyph[0] = utf8_ ? static_cast<wchar_t>(cp437ToUnicode(code)) : cp437ToAscii(code);
      attr_t attrs = A_NORMAL;
      if (style.bold) attrs |= A_BOLD;
      if (style.blink) attrs |= A_BLINK;
      if (style.reverse) attrs |= A_REVERSE;
      if (style.underline) attrs |= A_UNDERLINE;
      const int pair = kind_ == DisplayKind::Colour && colours_
                           ? colourPair(style.foreground, style.background, sixteenColours_)
                           : 0;
      setcchar(&cells[column - range.first], glyph, attrs, static_cast<short>(pair), nullptr);
    }
    mvwadd_wchnstr(stdscr, shownRow, range.first, cells, range.last - range.first + 1);
  }
  return !ranges.empty();
}

bool TerminalPresenter::drawStatus() {
  if (LINES <= statusRow) return false;
  const std::string line = shown(statusLine(changer_, scrollLock_));
  if (line == statusShown_) return false;
  wattr_set(stdscr, A_REVERSE, 0, nullptr);
  mvwaddnstr(stdscr, statusRow, 0, line.c_str(), static_cast<int>(line.size()));
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  statusShown_ = line;
  return true;
}

std::string TerminalPresenter::shown(std::string text) const {
  if (utf8_) return text;
  std::string ascii;
  for (std::string_view rest = text; !rest.empty();) {
    char32_t c = 0;
    const int length = decodeUtf8(rest, c);
    ascii += length > 0 && c < 0x80 ? static_cast<char>(c) : '?';
    rest.remove_prefix(length > 0 ? static_cast<std::size_t>(length) : 1);
  }
  return ascii;
}

void TerminalPresenter::showDiskettes() {
  if (!screen_ || LINES > statusRow) return;  // the status line shows it
  noticeUntil_ = std::chrono::steady_clock::now() + disketteNoticeTime;
}

int TerminalPresenter::disketteNoticeTimeoutMs() const {
  if (!noticeUntil_) return -1;
  const auto left = *noticeUntil_ - std::chrono::steady_clock::now();
  return std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// Over the bottom row, in curses' picture only: the display buffer (and so the screen log) never has it.
// When its time is up, the buffer rows that can be shown there (one may be left out) are sent again.
void TerminalPresenter::endDisketteNotice() {
  noticeUntil_.reset();
  shadow_.invalidateRow(Video::rows - 2);
  shadow_.invalidateRow(Video::rows - 1);
}

bool TerminalPresenter::drawDisketteNotice() {
  if (!noticeUntil_) return false;
  std::string summary = " ";
  summary += driveSummary(changer_);
  std::string line = shown(summary);
  if (const std::size_t width = characters(line); width < Video::columns) line += std::string(Video::columns - width, ' ');
  wattr_set(stdscr, A_REVERSE, 0, nullptr);
  mvwaddnstr(stdscr, LINES - 1, 0, line.c_str(), static_cast<int>(line.size()));
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  return true;
}

// The title goes onto the terminal's stack first, so the one it had comes back at exit; a terminal
// without the stack keeps its own title.
void TerminalPresenter::updateTitle() {
  if (!titleStack_) return;
  const std::string title = shown(windowTitle(changer_));
  if (titlePushed_ && title == titleShown_) return;
  std::string bytes;
  if (!titlePushed_) bytes = "\x1B[22;0t";
  bytes += "\x1B]2;" + title + "\x07";
  std::fputs(bytes.c_str(), out_);
  std::fflush(out_);
  titleShown_ = title;
  if (!titlePushed_) {
    titlePushed_ = true;
    armGuard();
  }
}

std::string TerminalPresenter::titleBack() const {
  return titlePushed_ ? "\x1B[23;0t" : "";
}

bool TerminalPresenter::placeCursor() {
  const bool visible = video_.cursorVisible();
  const int row = video_.cursorRow(), column = video_.cursorColumn();
  if (cursorShown_ == (visible ? 1 : 0) && (!visible || (row == cursorRow_ && column == cursorColumn_)))
    return false;
  curs_set(visible ? 1 : 0);  // a terminal that cannot hide it has it parked in the corner by present()
  cursorShown_ = visible ? 1 : 0;
  cursorRow_ = row;
  cursorColumn_ = column;
  return true;
}

void TerminalPresenter::present() {
  if (!screen_) return;
  lastPresent_ = std::chrono::steady_clock::now();
  checkResize();
  bool changed;
  if (tooSmall_) {
    changed = drawNotice();
  } else {
    if (noticeShown_) repaint();
    if (noticeUntil_ && (disketteNoticeTimeoutMs() == 0 || LINES > statusRow)) endDisketteNotice();
    changed = drawCells();
    changed = drawDisketteNotice() || changed;
    changed = drawStatus() || changed;
    changed = placeCursor() || changed;
    if (video_.cursorVisible())
      wmove(stdscr, terminalRow(video_.cursorRow()), video_.cursorColumn());
    else
      wmove(stdscr, std::min(LINES, Video::rows) - 1, Video::columns - 1);
  }
  if (changed) wrefresh(stdscr);
  updateTitle();
}

void TerminalPresenter::checkResize() {
  if (!screen_) return;
  if (terminalGuard::drain()) handleResize();
  tooSmall_ = LINES < fewestRows || COLS < Video::columns;
}

bool TerminalPresenter::presentIfDue() {
  if (std::chrono::steady_clock::now() - lastPresent_ < busyInterval) return false;
  present();
  return true;
}

void TerminalPresenter::bell() {
  present();
  if (!screen_) return;
  if (settings_.bell == BellMode::audible)
    beep();
  else if (settings_.bell == BellMode::visual)
    flash();
}

void TerminalPresenter::restore() {
  if (!screen_) return;
  set_term(screenOf(screen_));
  curs_set(1);
  endwin();
  if (const std::string back = titleBack() + sizeBack(); !back.empty()) {
    std::fputs(back.c_str(), out_);
    std::fflush(out_);
  }
  delscreen(screenOf(screen_));
  screen_ = nullptr;
  std::fclose(in_);
  std::fclose(out_);
  in_ = out_ = nullptr;
  terminalGuard::restore();  // disarms; the terminal modes go back to what they were
}

}  // namespace platform
