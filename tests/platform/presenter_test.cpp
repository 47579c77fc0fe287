/*
 * Checks the way from a screen of character and attribute pairs to the bytes a terminal gets, and
 * from typed bytes back to keys. The first tests call the mapping and text functions and the two
 * trackers, ScreenShadow and RowLeftOut, directly. The PtyTest ones put a TerminalPresenter on the
 * slave end of a pseudo-terminal and play the terminal at the master end. Settings and starting
 * size go in before the presenter is built; then a test changes video_, calls present() and reads
 * sent(). That call takes the bytes out, so earlier output must be drained before a later step is
 * judged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <optional>
#include <regex>
#include <string>

#include "platform/machine.h"
#include "platform/terminal/terminal_cells.h"
#include "platform/terminal/terminal_keyboard.h"
#include "platform/terminal/terminal_presenter.h"

namespace platform {
namespace {

TEST(CellStyle, MapsColourAttributesWithAndWithoutSixteenColours) {
  struct Case {
    std::uint8_t attribute;
    bool sixteen;
    CellStyle style;
  };
  // The adapter numbers blue 1 and red 4, the terminal the other way round, so bits 0 and 2 trade
  // places: 0x1E is foreground 14, giving 8 + 3 = 11, on background 1, giving 4. Bit 7 is blink,
  // not part of the background, so 0x86 stays on 0.
  const Case cases[] = {
      {0x07, true, {7, 0, false, false, false, false, false}},
      {0x1F, true, {15, 4, false, false, false, false, false}},  // bright white on blue
      {0x1F, false, {7, 4, true, false, false, false, false}},   // bold stands in for bright
      {0x4F, true, {15, 1, false, false, false, false, false}},  // on red
      {0x3F, true, {15, 6, false, false, false, false, false}},  // on cyan
      {0x1E, true, {11, 4, false, false, false, false, false}},  // yellow on blue
      {0x06, true, {3, 0, false, false, false, false, false}},   // brown
      {0x08, false, {0, 0, true, false, false, false, false}},   // dark grey: bold black
      {0x86, true, {3, 0, false, true, false, false, false}},    // blinking
      {0x70, true, {0, 7, false, false, false, false, false}},
  };
  // The attribute is cast to int for the message because a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases)
    EXPECT_EQ(colourStyle(c.attribute, c.sixteen), c.style)
        << std::hex << int(c.attribute) << " " << c.sixteen;
}

TEST(CellStyle, MapsMonochromeAttributesAsTheMonochromeAdapterDoes) {
  struct Case {
    std::uint8_t attribute;
    bool bold, blink, reverse, underline, blank;
  };
  // Only a few values have a look of their own here; the rest is bit 3 for bold and bit 7 for
  // blink. 0x08 has the bold bit set and is still blank, so blank has to win over bold.
  const Case cases[] = {
      {0x07, false, false, false, false, false},  // normal
      {0x70, false, false, true, false, false},   // reverse
      {0xF0, false, true, true, false, false},    // reverse blinking
      {0x00, false, false, false, false, true},   // blank
      {0x08, false, false, false, false, true},  {0x0F, true, false, false, false, false},  // bright
      {0x01, false, false, false, true, false},                                             // underlined
      {0x87, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    const CellStyle style = monoStyle(c.attribute);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array{style.bold, style.blink, style.reverse, style.underline, style.blank}),
              (std::array{c.bold, c.blink, c.reverse, c.underline, c.blank}))
        << std::hex << int(c.attribute);
  }
}

TEST(CellStyle, GivesEveryColourCombinationItsOwnPairWithGreyOnBlackAsPairZero) {
  for (bool sixteen : {false, true}) {
    const int colours = sixteen ? 16 : 8;
    std::vector<bool> used(colours * 8, false);
    for (int background = 0; background < 8; ++background)
      for (int foreground = 0; foreground < colours; ++foreground) {
        const int pair = colourPair(foreground, background, sixteen);
        // The range has to be asserted before the pair is used as an index. In range and without
        // repeats, the 64 or 128 combinations use each pair number exactly once.
        ASSERT_GE(pair, 0);
        ASSERT_LT(pair, colours * 8);
        EXPECT_FALSE(used[pair]) << foreground << " on " << background;
        used[pair] = true;
      }
    EXPECT_EQ(colourPair(7, 0, sixteen), 0);
  }
}

// A cell is two bytes, character then attribute: row 3, column 10 is cell 250, at bytes 500 and
// 501. Nothing checks the bounds, so callers keep row and column on the screen.
void setCell(Video& video, int row, int column, std::uint8_t character, std::uint8_t attribute) {
  video.buffer()[(row * Video::columns + column) * 2] = character;
  video.buffer()[(row * Video::columns + column) * 2 + 1] = attribute;
}

TEST(ScreenShadow, ReportsTheSpanOfChangedCellsPerRow) {
  Video video;
  ScreenShadow shadow;
  EXPECT_EQ(shadow.update(video).size(), 25u);  // unknown at first: every row whole
  // update() reports the changes and also remembers the screen, so asking again without a change
  // gives nothing.
  EXPECT_TRUE(shadow.update(video).empty());
  setCell(video, 3, 10, 'x', 0x07);
  setCell(video, 7, 2, 'y', 0x07);
  // Two changes in one row make one span that includes the untouched cells between them: columns 2
  // and 70 give 2 to 70, both ends counted.
  setCell(video, 7, 70, 'z', 0x07);
  setCell(video, 9, 79, 0, 0x70);  // an attribute alone is a change too
  const auto ranges = shadow.update(video);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ((std::array{ranges[0].row, ranges[0].first, ranges[0].last}), (std::array{3, 10, 10}));
  EXPECT_EQ((std::array{ranges[1].row, ranges[1].first, ranges[1].last}), (std::array{7, 2, 70}));
  EXPECT_EQ((std::array{ranges[2].row, ranges[2].first, ranges[2].last}), (std::array{9, 79, 79}));
  // This forgets the remembered cells, so all 25 rows come back although the screen is the same.
  shadow.invalidate();
  EXPECT_EQ(shadow.update(video).size(), 25u);
}

// Every row has something on it (so none is blank), all in one colour.
void fillRows(Video& video) {
  for (int row = 0; row < Video::rows; ++row) {
    for (int column = 0; column < Video::columns; ++column) setCell(video, row, column, ' ', 0x1F);
    // Row 0 gets A and row 24 gets Y, so a test that reads the output back can tell which rows it
    // shows.
    setCell(video, row, 2, static_cast<std::uint8_t>('A' + row), 0x1F);
  }
}
// Blank means spaces in one attribute all along the row; one cell of another colour would show,
// and RowLeftOut then counts the row as used.
void blankOut(Video& video, int row, std::uint8_t attribute = 0x1F) {
  for (int column = 0; column < Video::columns; ++column) setCell(video, row, column, ' ', attribute);
}

TEST(RowLeftOut, LeavesOutABlankRowOrElseTheRowFarthestFromTheCursorAndTheLastWrites) {
  struct Case {
    const char* what;
    void (*screen)(Video&);
    int first;               // the row left out of the first screen
    void (*change)(Video&);  // then this change
    int after;
  };
  // A blank row without the cursor comes first; failing that, the row whose nearest neighbour
  // among the cursor and the rows just written is farthest away. With the cursor on 20 and rows 0
  // and 4 written, row 12 is 8 from both 4 and 20, while row 24 is only 4 from the cursor. Row 80
  // in setCursor(80, 25) is off the screen, so there the cursor has no say.
  const Case cases[] = {
      {"a blank row", [](Video& v) { fillRows(v), blankOut(v, 9); }, 9, [](Video&) {}, 9},
      {"never the cursor's row, blank or not",
       [](Video& v) { fillRows(v), blankOut(v, 9), blankOut(v, 20), v.setCursor(9, 5); }, 20,
       [](Video& v) { fillRows(v), v.setCursor(24, 0); }, 0},
      {"a row of spaces in two colours is not blank",
       [](Video& v) { fillRows(v), blankOut(v, 3), setCell(v, 3, 0, ' ', 0x71), blankOut(v, 20); }, 20,
       [](Video&) {}, 20},
      {"without a blank row, far from the cursor", [](Video& v) { fillRows(v), v.setCursor(3, 0); }, 24,
       [](Video& v) { v.setCursor(3, 10); }, 24},
      {"kept while other rows change", [](Video& v) { fillRows(v), v.setCursor(80, 25); }, 0,
       [](Video& v) { setCell(v, 12, 40, 'x', 0x1F); }, 0},
      {"moved away from the rows just written when they include it",
       [](Video& v) { fillRows(v), v.setCursor(80, 25); }, 0,
       [](Video& v) { setCell(v, 0, 40, 'x', 0x1F), setCell(v, 3, 40, 'x', 0x1F); }, 24},
      {"far from both the cursor and the rows written", [](Video& v) { fillRows(v), v.setCursor(20, 0); }, 0,
       [](Video& v) { setCell(v, 0, 40, 'x', 0x1F), setCell(v, 4, 40, 'x', 0x1F); }, 12},
      {"a blank row that appears is taken", [](Video& v) { fillRows(v), v.setCursor(80, 25); }, 0,
       [](Video& v) { blankOut(v, 15); }, 15},
      {"moved off a blank row the cursor comes to",
       [](Video& v) { fillRows(v), blankOut(v, 9), blankOut(v, 20), v.setCursor(80, 25); }, 9,
       [](Video& v) { v.setCursor(9, 1); }, 20},
      {"among rows alike, the one with least on it",
       [](Video& v) {
         fillRows(v), v.setCursor(80, 25);
         // Each row but 17 gets a second character, so row 17, with its letter alone, has the
         // least to lose.
         for (int row = 0; row < Video::rows; ++row)
           if (row != 17) setCell(v, row, 3, 'x', 0x1F);
       },
       17, [](Video&) {}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Video video;
    // The object carries its choice from one update() to the next, so each case needs a new one,
    // and the second answer depends on the first as well as on the change.
    RowLeftOut leftOut;
    c.screen(video);
    EXPECT_EQ(leftOut.update(video), c.first);
    c.change(video);
    EXPECT_EQ(leftOut.update(video), c.after);
  }
}

TEST(RowLeftOut, ShowsTheOtherRowsInOrderOnTwentyFourRows) {
  Video video;
  RowLeftOut leftOut;
  EXPECT_EQ(leftOut.terminalRow(24), 24) << "nothing is left out before the first choice";
  fillRows(video);
  blankOut(video, 9);
  ASSERT_EQ(leftOut.update(video), 9);
  // Rows above the one left out keep their number, those below move up by one, and the one left
  // out gives -1: with row 9 gone, 10 lands on 9 and 24 on 23.
  EXPECT_EQ((std::array{leftOut.terminalRow(0), leftOut.terminalRow(8), leftOut.terminalRow(9),
                        leftOut.terminalRow(10), leftOut.terminalRow(24)}),
            (std::array{0, 8, -1, 9, 23}));
}

TEST(Notice, SaysTheSizeNeededAndHowToLeaveWithinTheTerminalsWidth) {
  // The longest words, "kfinstal" and "terminal", have 8 letters, so 8 is the narrowest width that
  // needs no cut; 5 and 1 force cuts, and 200 takes the text in one line.
  for (const int width : {200, 79, 60, 20, 12, 8, 5, 1}) {
    SCOPED_TRACE(width);
    const std::string text = "kfinstal needs a terminal of at least 80 x 24 (this one is " +
                             std::to_string(width) + " x 20). Make it larger, or press Ctrl-C to leave.";
    std::string joined, unbroken;
    for (const std::string& line : noticeLines(width, 20)) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(width));
      EXPECT_FALSE(line.empty() || line.front() == ' ' || line.back() == ' ') << "[" << line << "]";
      joined += (joined.empty() ? "" : " ") + line;
      unbroken += line;
    }
    // Where every word fits, lines break only at spaces; narrower, words are cut but nothing is lost.
    if (width >= 8) {
      EXPECT_EQ(joined, text);
    }
    // At a cut there was no space to lose and at a normal break there was one, so the narrow
    // widths can be compared only with the spaces taken out of both sides.
    std::string textUnbroken = text;
    std::erase(textUnbroken, ' ');
    std::erase(unbroken, ' ');
    EXPECT_EQ(unbroken, textUnbroken);
  }
}

// A presenter and keyboard on a pseudo-terminal: what we would send to a real terminal arrives at the
// master side, and what we write there is what a user typed.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The presenter takes the glyphs' encoding from the locale; the tests' expectations are UTF-8
    // whatever the locale they are run in (a fresh Debian machine has none set).
    if (const char* all = std::getenv("LC_ALL")) savedLocale_ = all;
    ::setenv("LC_ALL", "C.UTF-8", 1);
    // The slave can be opened only after grantpt() and unlockpt(). O_NOCTTY keeps the pair from
    // becoming the test runner's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    // 25 rows for the screen and one for the status line; tests of other sizes set theirs before
    // they build a presenter.
    setSize(26, 80);
    settings_.inputFd = slave_;
    settings_.outputFd = slave_;
    settings_.terminalType = "xterm-256color";
    settings_.colour = ColourChoice::colour;
    for (int row = 0; row < Video::rows; ++row)
      for (int column = 0; column < Video::columns; ++column) setCell(video_, row, column, ' ', 0x1F);
  }
  void TearDown() override {
    // TearDown() runs even when an assertion in SetUp() failed, so either descriptor may still be
    // -1.
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    if (savedLocale_)
      ::setenv("LC_ALL", savedLocale_->c_str(), 1);
    else
      ::unsetenv("LC_ALL");
    // Changing the environment does not change the locale in force; this call takes the restored
    // value up.
    std::setlocale(LC_CTYPE, "");
  }

  // This changes the size without telling a presenter that is already running; resized() does
  // both. An ASSERT in a helper leaves the helper alone, not the test that called it.
  void setSize(int rows, int columns) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }
  // The terminal's SIGWINCH goes to its foreground process, which we are not; send it ourselves.
  void resized(int rows, int columns) {
    // The new size has to be in place before the signal, or whoever asks on its arrival would read
    // the old one. raise() returns after the handler has run, so the next call in the test comes
    // after it.
    setSize(rows, columns);
    ::raise(SIGWINCH);
  }

  // Everything sent to the terminal so far.
  std::string sent() {
    std::string bytes;
    pollfd fd{master_, POLLIN, 0};
    // Output counts as complete after 50 ms of silence, so a test that expects nothing pays that
    // wait once.
    while (::poll(&fd, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      // poll() also wakes for a hangup or an error, where read() brings nothing; without this the
      // loop would spin.
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }
  void type(std::string_view bytes) {
    // Tests type only once a presenter is built, since a terminal in its default line mode holds
    // keys back until the end of a line.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  // Empty when LC_ALL was not set at all, which TearDown() restores by unsetting it, not by
  // setting an empty value.
  std::optional<std::string> savedLocale_;
  Video video_;
  PresenterSettings settings_;
};

// Stands in for the diskette drives. Only nextDisk() and toggleEject() leave a trace in the log,
// as "next A;" or "eject A;", so an empty log shows that neither key acted. Tests set text to
// choose what the status line says.
class FakeChanger : public DiskChanger {
 public:
  int diskCount(char) const override { return 2; }
  int insertedDisk(char) const override { return 1; }
  void insertDisk(char, int) override {}
  void ejectDisk(char) override {}
  void nextDisk(char drive) override { log += std::string("next ") + drive + ";"; }
  void toggleEject(char drive) override { log += std::string("eject ") + drive + ";"; }
  std::string statusText() const override { return text; }
  std::string text = "A: disk 1/2";
  std::string log;
};

TEST(StatusLine, ShowsTheDrivesAndAsLongAFormOfTheKeysAsFits) {
  // The three forms are 56, 44 and 33 columns wide, and one blank column stays free at the right.
  // " A: disk 1/3" is 12 wide, so 12 + 56 + 1 = 69 fits in 80; with "  Scroll Lock" it is 25, and
  // 25 + 56 + 1 = 82 does not, so the 44-column form is taken.
  const std::string full = "F12 next disk  Shift-F12 eject  F11 ScrLk  Ctrl-L redraw";
  const std::string shorter = "F12 disk  Sh-F12 eject  F11 ScrLk  ^L redraw";
  const std::string shortest = "F12 disk  Sh-F12 eject  ^L redraw";
  const struct {
    const char* drives;
    bool scrollLock;
    std::string left;
    // A reference to one of the three strings above, which therefore have to outlive the table.
    const std::string& keys;
  } cases[] = {
      {"A: disk 1/3", false, " A: disk 1/3", full},
      {"A: disk 1/3", true, " A: disk 1/3  Scroll Lock", shorter},
      {"A: disk 1/3  B: disk 1/1", false, " A: disk 1/3  B: disk 1/1", shorter},
      {"A: disk 10/12  B: disk 10/12", true, " A: disk 10/12  B: disk 10/12  Scroll Lock", shortest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    FakeChanger changer;
    changer.text = c.drives;
    const std::string line = statusLine(&changer, c.scrollLock);
    ASSERT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(0, c.left.size()), c.left);
    EXPECT_EQ(line.substr(79 - c.keys.size(), c.keys.size()), c.keys);
    // The first character after the left part must be where the keys start, so nothing but spaces
    // lies between them.
    EXPECT_EQ(line.find_first_not_of(' ', c.left.size()), 79 - c.keys.size());
  }
  EXPECT_EQ(statusLine(nullptr, false).substr(0, 19), " no diskette drives");
  // A name beyond ASCII takes one column a character, not one a byte.
  FakeChanger accented;
  accented.text = "A: \u00C9T\u00C9 (1/3)";
  const std::string line = statusLine(&accented, false);
  EXPECT_EQ(line.size(), 82u);
  EXPECT_EQ(line.substr(line.size() - 1 - full.size(), full.size()), full);
  EXPECT_EQ(windowTitle(&accented), "kfinstal - A: \u00C9T\u00C9 (1/3)");
  EXPECT_EQ(windowTitle(nullptr), "kfinstal");
}

TEST_F(PtyTest, SendsOnlyTheCellsThatChanged) {
  TerminalPresenter presenter(video_, nullptr, settings_);
  setCell(video_, 2, 5, 0xC9, 0x1F);  // ╔
  setCell(video_, 2, 6, 'H', 0x1F);
  presenter.present();
  const std::string first = sent();
  // The corner and the H share an attribute and stand side by side, so they must arrive with no
  // cursor move or colour change between them.
  EXPECT_NE(first.find("\xE2\x95\x94H"), std::string::npos);

  setCell(video_, 10, 40, 0x82, 0x1F);  // é
  presenter.present();
  const std::string second = sent();
  EXPECT_NE(second.find("\xC3\xA9"), std::string::npos);
  // The corner is still on the screen but was sent before, so finding it here would mean that old
  // cells go out again.
  EXPECT_EQ(second.find("\xE2\x95\x94"), std::string::npos);
  EXPECT_LT(second.size(), 64u) << "one cell should not cost a repaint: " << ::testing::PrintToString(second);

  presenter.present();
  EXPECT_EQ(sent(), "");  // nothing changed, nothing sent

  // video_ has not changed since, so only the repaint can bring the corner back.
  presenter.repaint();
  presenter.present();
  EXPECT_NE(sent().find("\xE2\x95\x94H"), std::string::npos);
}

TEST_F(PtyTest, ShowsTheStatusLineOnTheTwentySixthRow) {
  FakeChanger changer;
  TerminalPresenter presenter(video_, &changer, settings_);
  presenter.present();
  const std::string bytes = sent();
  EXPECT_NE(bytes.find("A: disk 1/2"), std::string::npos);
  EXPECT_NE(bytes.find("F12 next disk"), std::string::npos);
}

TEST_F(PtyTest, FallsBackToAsciiWithoutUtf8) {
  // The presenter reads the locale at start; a non-UTF-8 locale gives the stand-ins.
  const char* saved = std::getenv("LC_ALL");
  // A copy, because the setenv() below may invalidate the pointer getenv() gave. The value is the
  // one SetUp() put in; TearDown() deals with the caller's own.
  const std::string savedValue = saved ? saved : "";
  ::setenv("LC_ALL", "C", 1);
  {
    TerminalPresenter presenter(video_, nullptr, settings_);
    EXPECT_FALSE(presenter.utf8());
    setCell(video_, 1, 1, 0xC9, 0x1F);
    setCell(video_, 1, 2, 0xCD, 0x1F);
    setCell(video_, 1, 3, 0xB1, 0x1F);
    presenter.present();
    const std::string bytes = sent();
    EXPECT_NE(bytes.find("+-#"), std::string::npos) << ::testing::PrintToString(bytes);
  }
  if (saved)
    ::setenv("LC_ALL", savedValue.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
  std::setlocale(LC_CTYPE, "");
}

TEST_F(PtyTest, KeyboardDecodesInputAndKeepsThePlatformKeys) {
  FakeChanger changer;
  TerminalPresenter presenter(video_, &changer, settings_);
  TerminalKeyboard keyboard(presenter, changer, slave_, 25);
  // Six inputs but four keystrokes: a, cursor up, F12, Ctrl-C, F11 and Enter. F12 goes to the
  // changer and F11 switches Scroll Lock, both inside readKeystroke(), which carries on to the
  // next key instead of returning them.
  type("a\x1B[A\x1B[24~\x03\x1B[23~\r");
  EXPECT_EQ(keyboard.readKeystroke(), 'a');
  EXPECT_EQ(keyboard.readKeystroke(), keys::up);
  EXPECT_EQ(keyboard.readKeystroke(), keys::ctrlBreak);  // Ctrl-C, not a signal
  EXPECT_EQ(keyboard.readKeystroke(), keys::enter);
  EXPECT_EQ(changer.log, "next A;");
  EXPECT_EQ(keyboard.shiftFlags(), shiftFlags::scrollLock);
}

TEST_F(PtyTest, TellsALoneEscFromASequenceByWaiting) {
  TerminalPresenter presenter(video_, nullptr, settings_);
  FakeChanger changer;
  TerminalKeyboard keyboard(presenter, changer, slave_, 40);
  type("\x1B");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard.readKeystroke(), keys::esc);
  // The keyboard was built with a delay of 40 ms; 35 leaves a little slack in the measurement.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(35));
  // Peeking lets the delay run out too: an Esc typed during a long action is seen.
  type("\x1B");
  KeyCode next = 0;
  // Inside the 40 ms the Esc may still begin a sequence, so no key is reported yet. The 60 ms
  // sleep outlasts the delay, and the second peek finds it.
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));
  ::usleep(60 * 1000);
  ASSERT_TRUE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(next, keys::esc);
}

TEST_F(PtyTest, APasteLongerThanTheKeyboardBufferLosesNothing) {
  FakeChanger changer;
  TerminalPresenter presenter(video_, &changer, settings_);
  TerminalKeyboard keyboard(presenter, changer, slave_, 25);
  // 32 characters, with each doubled backslash counted as one.
  const std::string pasted = "C:\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZ";
  type(pasted);
  ::usleep(20 * 1000);
  KeyCode next = 0;
  ASSERT_TRUE(keyboard.keystrokeWaiting(next));
  std::string read;
  // Peeking before each read matters: had a character been lost, readKeystroke() would wait for
  // one that never comes, while this ends the loop and lets the comparison fail.
  while (read.size() < pasted.size() && keyboard.keystrokeWaiting(next))
    read += static_cast<char>(keyboard.readKeystroke());
  EXPECT_EQ(read, pasted);
  // A PC beeps when its keyboard buffer is full, so a count of 0 shows that no key was turned
  // away.
  EXPECT_EQ(video_.bellCount(), 0u);
}

TEST_F(PtyTest, TwentyFourRowsShowTheScreenWithoutAskingForMore) {
  setSize(24, 80);
  FakeChanger changer;
  fillRows(video_);
  blankOut(video_, 12);
  TerminalPresenter presenter(video_, &changer, settings_);
  presenter.present();
  EXPECT_FALSE(presenter.tooSmall());
  const std::string bytes = sent();
  // ESC [ 8 ; rows ; columns t is xterm's request to resize the window.
  EXPECT_EQ(bytes.find("\x1B[8;"), std::string::npos) << "a resize asked for";
  EXPECT_EQ(bytes.find("F12 next disk"), std::string::npos) << "no room for the status line";
  EXPECT_EQ(bytes.find("needs a terminal"), std::string::npos);
  // Every row's letter, in order, but the blank row's.
  const std::string text =
      std::regex_replace(bytes, std::regex("\x1B(\\[[0-9;?]*[A-Za-z]|[()][A-Z0-9]|[>=]|\\][^\x07]*\x07)"), "");
  // The escape sequences have to go first, since many end in a capital such as H, which would pass
  // for a row's letter.
  std::string letters;
  for (char c : text)
    if (c >= 'A' && c <= 'Z') letters += c;
  // M is the one missing: 'A' + 12, the row blanked above.
  EXPECT_EQ(letters, "ABCDEFGHIJKLNOPQRSTUVWXY") << ::testing::PrintToString(bytes);
}

TEST_F(PtyTest, TooSmallATerminalIsAskedToGrowAndGetsItsSizeBackAtExit) {
  // The request raises only the side that is too small: 20 x 60 asks for 26 x 80, but 30 x 70
  // keeps its 30 rows. The old size is given back only if the terminal ended up at exactly the
  // size asked for.
  const struct {
    int rows, columns;
    const char* asked;
    int grownRows, grownColumns;  // what the terminal then does
    bool sizeBack;
  } cases[] = {
      {20, 60, "\x1B[8;26;80t", 26, 80, true},
      {30, 70, "\x1B[8;30;80t", 30, 80, true},
      {20, 60, "\x1B[8;26;80t", 40, 120, false},  // the user made it larger still: that size stays
      {20, 60, "\x1B[8;26;80t", 20, 60, false},   // the request was ignored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.grownRows) + "x" + std::to_string(c.grownColumns));
    setSize(c.rows, c.columns);
    // Drops anything the previous round's presenter sent while it was destroyed, so that it cannot
    // be taken for this round's request.
    sent();
    TerminalPresenter presenter(video_, nullptr, settings_);
    // The request comes from the constructor; present() has not been called yet.
    EXPECT_NE(sent().find(c.asked), std::string::npos);
    // A pseudo-terminal does not act on the request, so the test plays the terminal's answer
    // itself.
    resized(c.grownRows, c.grownColumns);
    presenter.present();
    sent();
    presenter.restore();
    const std::string back = "\x1B[8;" + std::to_string(c.rows) + ";" + std::to_string(c.columns) + "t";
    EXPECT_EQ(sent().find(back) != std::string::npos, c.sizeBack);
  }
}

TEST_F(PtyTest, AKilledRunGivesTheOldSizeBackToo) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The signal has to end a whole process, hence the child, which shares the pseudo-terminal with
  // its parent. No destructor runs there, so what goes back to the terminal comes from the
  // signal's handling. _exit() is reached only if the signal did not kill, and then status 0 fails
  // the check below.
  if (child == 0) {
    setSize(20, 60);
    TerminalPresenter presenter(video_, nullptr, settings_);
    resized(26, 80);  // as asked
    presenter.present();
    ::raise(SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  const std::string bytes = sent();
  // The first sequence leaves the alternate screen. If it is missing, leave is npos, the largest
  // value there is, and the comparison below fails as it should.
  const std::size_t leave = bytes.rfind("\x1B[?1049l"), back = bytes.rfind("\x1B[8;20;60t");
  ASSERT_NE(back, std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_LT(leave, back) << "the size goes back after the screen is left";
}

TEST_F(PtyTest, KeysAtTheNoticeAreDroppedAndCtrlCLeaves) {
  setSize(20, 60);
  FakeChanger changer;
  TerminalPresenter presenter(video_, &changer, settings_);
  TerminalKeyboard keyboard(presenter, changer, slave_, 25);
  presenter.present();
  EXPECT_TRUE(presenter.tooSmall());
  const std::string notice = sent();
  EXPECT_NE(notice.find("at least 80 x 24"), std::string::npos) << ::testing::PrintToString(notice);
  EXPECT_NE(notice.find("Ctrl-C"), std::string::npos) << ::testing::PrintToString(notice);
  type("x\r\x1B[24~");  // F12 too: the diskette stays
  ::usleep(20 * 1000);
  KeyCode next = 0;
  EXPECT_FALSE(keyboard.keystrokeWaiting(next));
  resized(24, 80);
  // The keys must have been thrown away, not kept: once the screen fits again, a late Enter or F12
  // would act on something the user could not see when typing it.
  EXPECT_FALSE(keyboard.keystrokeWaiting(next)) << "a key typed at the notice acted: " << next;
  EXPECT_FALSE(presenter.tooSmall());
  EXPECT_EQ(changer.log, "");
  type("y");
  ::usleep(20 * 1000);
  ASSERT_TRUE(keyboard.keystrokeWaiting(next));
  EXPECT_EQ(next, 'y');

  resized(10, 40);
  presenter.present();
  type("\x03");
  ::usleep(20 * 1000);
  // On a normal screen Ctrl-C is a keystroke for the program, but at the notice it comes out as an
  // exception, and from a mere peek. 130 is 128 plus SIGINT's number 2.
  try {
    keyboard.keystrokeWaiting(next);
    FAIL() << "Ctrl-C at the notice did not leave";
  } catch (const PlatformExit& exit) {
    EXPECT_EQ(exit.status, 130);
  }
}

TEST_F(PtyTest, ChoosesTheDisplayKind) {
  struct Case {
    ColourChoice choice;
    bool noColor;
    const char* terminal;
    DisplayKind kind;
  };
  // The automatic choice weighs noColor and what the terminal can do; an explicit one overrides,
  // as with mono on a 256-colour terminal or colour despite noColor.
  const Case cases[] = {
      {ColourChoice::automatic, false, "xterm-256color", DisplayKind::Colour},
      {ColourChoice::automatic, true, "xterm-256color", DisplayKind::Monochrome},  // NO_COLOR
      {ColourChoice::automatic, false, "xterm-mono", DisplayKind::Monochrome},     // no colours
      {ColourChoice::mono, false, "xterm-256color", DisplayKind::Monochrome},
      {ColourChoice::colour, true, "xterm-256color", DisplayKind::Colour},  // --colour wins over NO_COLOR
  };
  for (const Case& c : cases) {
    settings_.colour = c.choice;
    settings_.noColor = c.noColor;
    settings_.terminalType = c.terminal;
    TerminalPresenter presenter(video_, nullptr, settings_);
    EXPECT_EQ(presenter.displayKind(), c.kind) << c.terminal << " " << c.noColor;
  }
}

TEST_F(PtyTest, MonochromeShowsReverseAndBlankWithoutColours) {
  settings_.colour = ColourChoice::mono;
  TerminalPresenter presenter(video_, nullptr, settings_);
  presenter.present();
  sent();
  setCell(video_, 4, 4, 'R', 0x70);
  setCell(video_, 4, 10, 'Q', 0x00);  // blank: the character is not shown
  presenter.present();
  const std::string bytes = sent();
  EXPECT_NE(bytes.find("7mR"), std::string::npos) << ::testing::PrintToString(bytes);
  EXPECT_EQ(bytes.find('Q'), std::string::npos) << ::testing::PrintToString(bytes);
  // Background colours are 40 to 47, so their sequences start this way. Both cells are on terminal
  // row 5, so a cursor move to that row does not.
  EXPECT_EQ(bytes.find("\x1B[4"), std::string::npos) << "no colours: " << ::testing::PrintToString(bytes);
}

TEST_F(PtyTest, SoundsTheBellAsAsked) {
  const std::pair<BellMode, std::string> cases[] = {
      {BellMode::audible, "\a"},
      {BellMode::visual, "\x1B[?5h"},  // xterm's flash
      {BellMode::off, ""},
  };
  for (const auto& [mode, expected] : cases) {
    settings_.bell = mode;
    TerminalPresenter presenter(video_, nullptr, settings_);
    presenter.present();
    sent();
    presenter.bell();
    const std::string bytes = sent();
    // Silence needs an exact comparison, since an empty string is found in any output.
    if (expected.empty())
      EXPECT_EQ(bytes, "");
    else
      EXPECT_NE(bytes.find(expected), std::string::npos) << ::testing::PrintToString(bytes);
  }
}

TEST_F(PtyTest, RefusesWhatIsNotATerminal) {
  // Only the input is replaced; the output is still the slave, so the refusal is due to the input
  // alone.
  settings_.inputFd = ::open("/dev/null", O_RDONLY);
  try {
    TerminalPresenter presenter(video_, nullptr, settings_);
    FAIL() << "a presenter on /dev/null";
  } catch (const PlatformExit& exit) {
    EXPECT_EQ(exit.status, 4);
  }
  ::close(settings_.inputFd);
}

// A type terminfo does not know and one that cannot place the cursor are refused alike, before anything
// is sent or a mode changed, with what to do instead.
TEST_F(PtyTest, RefusesATerminalThatCannotDraw) {
  for (const char* type : {"no-such-terminal", "dumb", ""}) {
    settings_.terminalType = type;
    termios before{};
    ASSERT_EQ(::tcgetattr(slave_, &before), 0);
    try {
      TerminalPresenter presenter(video_, nullptr, settings_);
      // ADD_FAILURE() does not return as FAIL() would, so the remaining types are still tried.
      ADD_FAILURE() << "a presenter on TERM=" << type;
    } catch (const PlatformExit& exit) {
      EXPECT_EQ(exit.status, 4) << type;
      EXPECT_NE(exit.message.find(std::string("(TERM=") + type + ")"), std::string::npos) << exit.message;
      EXPECT_NE(exit.message.find("set TERM"), std::string::npos) << exit.message;
      EXPECT_NE(exit.message.find("--keys FILE"), std::string::npos) << exit.message;
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(slave_, &after), 0);
    // Both structures start zeroed, so comparing them byte by byte is not upset by padding.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << type;
    EXPECT_EQ(sent(), "") << type;
  }
}

}  // namespace
}  // namespace platform
