/*
 * Drives the selection list with scripted keys and checks its return value, the rows on screen and
 * the caller's flag table. useEntries builds the entries, open draws the form and the list, and
 * run feeds keys to runList until one of them leaves it. The window and the current entry live on
 * between runs, so a later run goes on where the last one stopped; only open starts again at the
 * first entry. Results count entries from 1: positive for Enter, negative for Esc.
 */
#include "screen/list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screen/form.h"
#include "screen/keys.h"
#include "screen_fixture.h"

namespace {

using namespace screen;
namespace keys = platform::keys;
using screentest::ScreenTest;

constexpr platform::KeyCode scrollLockToggle = 0xFFFF;  // not a key: the test flips Scroll Lock there

// Entry k starts with the letter 'A' + k (digits after Z), so first-letter jumps are easy to aim.
std::vector<std::string> entryNames(int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    // Entry 26 gets '0', entry 27 '1' and so on. The two-digit number at the end keeps the names
    // equally long, 13 characters, so the row width does not depend on the count.
    const char first = k < 26 ? static_cast<char>('A' + k) : static_cast<char>('0' + k - 26);
    names.push_back(std::string(1, first) + " typeface " + (k < 10 ? "0" : "") + std::to_string(k));
  }
  return names;
}

class SelectionList : public ScreenTest {
 protected:
  void useEntries(std::vector<std::string> names) {
    names_ = std::move(names);
    items_.clear();
    // items_ holds bare pointers into names_, so it is filled only after names_ has its final
    // content; changing names_ later without rebuilding items_ would leave them dangling.
    for (const auto& name : names_) items_.push_back(name.c_str());
  }

  void open(std::uint16_t* flags = nullptr, const char* const* details = nullptr, char terminator = '\0') {
    // Kept so that run hands runList the same tables and terminator the list was opened with.
    flags_ = flags;
    details_ = details;
    terminator_ = terminator;
    openList(items_.data(), flags, details, count(), terminator);
  }

  // Runs the list over the keys (Scroll Lock flipped where `scrollLockToggle` stands).
  int run(std::vector<platform::KeyCode> keys, ListKeyHandler handler = &beepKeyHandler) {
    // Scroll Lock is flipped while the script is still being sorted, before runList reads
    // anything. Its place among the keys therefore has no effect, and two toggles in one script
    // would cancel out.
    std::vector<platform::KeyCode> queued;
    for (platform::KeyCode key : keys) {
      if (key == scrollLockToggle)
        keyboard().toggleScrollLock();  // applies to every key: the tests flip it first
      else
        queued.push_back(key);
    }
    feedKeys(queued);
    return runList(items_.data(), flags_, details_, count(), handler, terminator_);
  }

  int count() const { return static_cast<int>(items_.size()); }

  // The entry whose text stands on a list row (-1 when none does).
  int entryOnRow(int row) {
    // Skips the two cells in front of the name, the first of which holds the star. The comparison
    // covers just the name's length, so the blanks that pad the row do not matter.
    const std::string cells = text(row, listLeftColumn + 2, 34);
    for (int k = 0; k < count(); ++k)
      if (cells.compare(0, names_[k].size(), names_[k]) == 0) return k;
    return -1;
  }
  // The one list row in colour 11, or -1.
  int highlightedRow() {
    int found = -1;
    for (int row = listTopRow; row < listTopRow + listMaxVisibleRows; ++row)
      if (attr(row, listLeftColumn) == 0x4F) found = found < 0 ? row : -2;
    return found;
  }

  std::vector<std::string> names_;
  std::vector<const char*> items_;
  std::uint16_t* flags_ = nullptr;
  const char* const* details_ = nullptr;
  char terminator_ = '\0';
};

TEST_F(SelectionList, OpenDrawsFormRowsHighlightAndHints) {
  const std::string header = "Typefaces\r\n";
  headerText = header.c_str();
  useEntries(entryNames(20));
  open();
  EXPECT_EQ(listState.visibleRows, 13);
  EXPECT_EQ(listState.width, 17);
  // (76 - 9) / 2 + 2 = 35 for the nine characters of "Typefaces".
  EXPECT_EQ(text(1, 0, 80).find("Typefaces"), 35u);
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(text(6 + k, 2, 17), "  " + names_[k] + "  ");
    EXPECT_EQ(uniform(6 + k, 2, 17), k == 0 ? 0x4F : 0x70) << k;
  }
  // The first cell right of the list: 17 columns starting at column 2 end at column 18.
  EXPECT_EQ(attr(6, 19), 0x70);
  feedKeys({keys::enter});
  EXPECT_EQ(runList(items_.data(), nullptr, nullptr, 20, &beepKeyHandler, '\0'), 1);
  // \x19 and \x18 are the down and up arrows of the PC character set.
  const std::string below = "Use \x19 to see more selections below";
  EXPECT_EQ(text(19, 2, 34), below);
  EXPECT_EQ(uniform(19, 2, 34), 0x7F);
  EXPECT_EQ(text(5, 2, 34), std::string(34, ' '));
}

TEST_F(SelectionList, OneEntryIgnoresMovementKeys) {
  useEntries({"Only"});
  open();
  EXPECT_EQ(run({keys::up, keys::down, keys::home, keys::end, keys::pgUp, keys::pgDn, keys::enter}), 1);
  ASSERT_EQ(shots.size(), 7u);
  // Each picture shows the screen before its key is handled, so equal pictures mean that no
  // movement key changed a cell.
  for (const auto& shot : shots) EXPECT_EQ(shot.buffer(), shots[0].buffer());
  EXPECT_EQ(video().bellCount(), 0u);
  EXPECT_EQ(run({keys::esc}), -1);
}

// One row of the movement table. result counts from 1 and firstShown from 0, so with the list's
// top row at 6 the three numbers must satisfy highlightRow = 6 + (result - 1) - firstShown. For
// "PgDn from the start" that is 6 + 13 - 7 = 12.
struct Journey {
  const char* name;
  int count;
  std::vector<platform::KeyCode> keys;  // the list is left with Enter after them
  int result;
  int firstShown;    // the entry on the top row afterwards
  int highlightRow;  // the row in colour 11 afterwards
};

TEST_F(SelectionList, MovementKeys) {
  using K = std::vector<platform::KeyCode>;
  // Parentheses matter here: braces would build a vector of two elements, n and key, instead of n
  // copies.
  auto times = [](int n, platform::KeyCode key) { return K(static_cast<std::size_t>(n), key); };
  auto join = [](K a, const K& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A page is 13 entries, and the window can start no later than count - 13, which is 7 for 20
  // entries and 17 for 30. PgDn from the start goes to index 13, but the window stops at 7. With
  // 30 entries, PgUp from the end moves both by 13, 29 to 16 and 17 to 4, so the highlight keeps
  // its row. With Scroll Lock on, Down and Up move window and entry together where the window has
  // room.
  const Journey journeys[] = {
      {"PgDn from the start", 20, {keys::pgDn}, 14, 7, 12},
      {"Up at the first entry", 20, {keys::up}, 20, 7, 18},
      {"Down to the bottom row", 20, times(12, keys::down), 13, 0, 18},
      {"Down on the bottom row scrolls", 20, times(13, keys::down), 14, 1, 18},
      {"Up on the top row scrolls back", 20, join(times(13, keys::down), times(13, keys::up)), 1, 0, 6},
      {"Down at the last entry wraps", 20, {keys::end, keys::down}, 1, 0, 6},
      {"End then Home", 20, {keys::end, keys::home}, 1, 0, 6},
      {"End then PgUp", 20, {keys::end, keys::pgUp}, 7, 0, 12},
      {"PgDn twice ends at the end", 20, {keys::pgDn, keys::pgDn}, 20, 7, 18},
      {"PgDn from the fourth", 20, join(times(3, keys::down), {keys::pgDn}), 17, 7, 15},
      {"PgUp that hits the top", 20, join({keys::end}, join(times(5, keys::up), {keys::pgUp})), 2, 0, 7},
      {"PgUp keeps the cursor row", 30, {keys::end, keys::pgUp}, 17, 4, 18},
      {"PgDn keeps the cursor row", 30, join(times(2, keys::down), {keys::pgDn}), 16, 13, 8},
      {"PgUp at the start", 20, {keys::pgUp}, 1, 0, 6},
      {"short list PgDn and PgUp", 5, {keys::pgDn}, 5, 0, 10},
      {"short list End PgUp", 5, {keys::end, keys::pgUp}, 1, 0, 6},
      {"Scroll Lock Down", 20, {scrollLockToggle, keys::down}, 2, 1, 6},
      {"Scroll Lock Down Down Up", 20, {scrollLockToggle, keys::down, keys::down, keys::up}, 2, 1, 6},
      {"Scroll Lock Up from the end", 20, {scrollLockToggle, keys::end, keys::up}, 19, 6, 18},
      {"Scroll Lock Down on the last page",
       20,
       {scrollLockToggle, keys::end, keys::up, keys::down},
       20,
       7,
       18},
      {"letter in the window", 20, {'h'}, 8, 0, 13},
      {"letter below, last page", 20, {'P'}, 16, 7, 14},
      {"letter above the window", 20, {keys::end, 'c'}, 3, 0, 8},
      {"letter in the middle", 30, {'P'}, 16, 15, 6},
  };
  for (const Journey& j : journeys) {
    SCOPED_TRACE(j.name);
    useEntries(entryNames(j.count));
    open();
    std::vector<platform::KeyCode> keysThenEnter = j.keys;
    keysThenEnter.push_back(keys::enter);
    EXPECT_EQ(run(keysThenEnter), j.result);
    EXPECT_EQ(entryOnRow(listTopRow), j.firstShown) << dump();
    EXPECT_EQ(highlightedRow(), j.highlightRow) << dump();
    // Every visible row shows the entry that belongs there.
    for (int k = 0; k < listState.visibleRows; ++k) EXPECT_EQ(entryOnRow(listTopRow + k), j.firstShown + k);
    // The keyboard outlives the journey, and open does not reset it; a Scroll Lock left on would
    // change how the next journey scrolls.
    if (keyboard().shiftFlags()) keyboard().toggleScrollLock();
  }
}

TEST_F(SelectionList, ScrollHintsFollowTheWindow) {
  useEntries(entryNames(20));
  open();
  EXPECT_EQ(run({keys::pgDn, keys::enter}), 14);
  EXPECT_EQ(text(5, 2, 34), "Use \x18 to see more selections above");
  EXPECT_EQ(uniform(5, 2, 34), 0x7F);
  // The window now starts at 7 and shows the last entry, so the lower hint must go, its colour
  // included.
  EXPECT_EQ(text(19, 2, 34), std::string(34, ' '));
  EXPECT_EQ(uniform(19, 2, 34), 0x70);

  // No open in between: Home has to bring the window back from the last page, which swaps the two
  // hints again.
  EXPECT_EQ(run({keys::home, keys::enter}), 1);
  EXPECT_EQ(text(5, 2, 34), std::string(34, ' '));
  EXPECT_EQ(text(19, 2, 4), "Use ");
}

TEST_F(SelectionList, ScrollingMovesOnlyTheListCells) {
  useEntries(entryNames(20));
  open();
  // The list covers columns 2-18, so this text stands beside it on the same rows. All 13 rows hold
  // the same word, so a scroll of whole screen lines would show up where a new line comes in, at
  // the edge of the window.
  for (int row = 6; row <= 18; ++row) {
    moveTo(row, 30);
    setColour(9);
    writeText("keep", '\0', 4);
  }
  EXPECT_EQ(run({scrollLockToggle, keys::down, keys::down, keys::enter}), 3);
  for (int row = 6; row <= 18; ++row) {
    EXPECT_EQ(text(row, 30, 4), "keep");
    EXPECT_EQ(uniform(row, 30, 4), 0x3F);
  }
}

TEST_F(SelectionList, FirstLetterCyclesWithoutRegardToCase) {
  useEntries({"apple", "Banana", "avocado", "cherry", "Apricot"});
  struct Case {
    std::vector<platform::KeyCode> keys;
    int result;
  };
  // The search starts behind the current entry and wraps. From "apple", one 'a' finds "avocado"
  // (3), a second "Apricot" (5), and a third comes round to "apple" (1). 'c' then 'B' wraps from
  // "cherry" back to "Banana". A letter whose only match is the current entry, or that has none,
  // leaves the selection alone.
  const Case cases[] = {
      {{'a'}, 3}, {{'A', 'a'}, 5}, {{'a', 'a', 'a'}, 1}, {{'z'}, 1}, {{'c', 'B'}, 2}, {{keys::down, 'b'}, 2},
  };
  for (const Case& c : cases) {
    // Opening again puts the selection back on "apple"; without it each case would start where the
    // previous one ended.
    open();
    std::vector<platform::KeyCode> keysThenEnter = c.keys;
    keysThenEnter.push_back(keys::enter);
    EXPECT_EQ(run(keysThenEnter), c.result);
  }
  EXPECT_EQ(video().bellCount(), 0u);  // a letter no entry begins with is no error
}

TEST_F(SelectionList, StarsWithSpaceF5AndF6) {
  useEntries(entryNames(4));
  std::uint16_t flags[4] = {};
  open(flags);
  EXPECT_EQ(run({keys::space, keys::down, keys::space, keys::space, keys::down, keys::space, keys::esc}), -3);
  ASSERT_EQ(shots.size(), 7u);
  // shots[n] is the screen before key n is handled, so the effect of key 0 shows in shots[1], and
  // the two Spaces on the second entry show in shots[3] and shots[4].
  EXPECT_EQ(textIn(shots[1], 6, 2, 2), "* ");  // after the first Space
  EXPECT_EQ(shots[1].attrAt(6, 2), 0x4F);
  EXPECT_EQ(textIn(shots[3], 7, 2, 2), "* ");
  EXPECT_EQ(textIn(shots[4], 7, 2, 2), "  ");  // the second Space takes it away
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 1);
  EXPECT_EQ(text(8, 2, 1), "*");
  EXPECT_EQ(attr(8, 2), 0x4F);
  EXPECT_EQ(attr(6, 2), 0x70);

  // Still on the third entry, where Esc left the list; F5 and F6 change every flag without moving
  // the selection.
  EXPECT_EQ(run({keys::f5, keys::enter}), 3);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(flags[k], 1);
    EXPECT_EQ(text(6 + k, 2, 1), "*");
  }
  EXPECT_EQ(run({keys::f6, keys::enter}), 3);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(flags[k], 0);
    EXPECT_EQ(text(6 + k, 2, 1), " ");
  }
}

TEST_F(SelectionList, MarkKeysWithoutAFlagTableOnlyBeep) {
  useEntries(entryNames(3));
  open();
  const platform::Video before = video();
  EXPECT_EQ(run({keys::space, keys::f5, keys::f6, keys::enter}), 1);
  EXPECT_EQ(video().bellCount(), 3u);
  for (int row = 0; row < 25; ++row) EXPECT_EQ(text(row, 0, 80), textIn(before, row, 0, 80));
}

TEST_F(SelectionList, LongEntryIsCutAt34AndTheRowIs38Wide) {
  const std::string longName(35, 'L');
  useEntries({longName, "short"});
  open();
  // 34 characters plus two cells on each side make 38, columns 2-39, so the widest list ends right
  // before column 40, where the details panel begins.
  EXPECT_EQ(listState.width, 38);
  EXPECT_EQ(text(6, 2, 38), "  " + std::string(34, 'L') + "  ");
  EXPECT_EQ(uniform(6, 2, 38), 0x4F);
  EXPECT_EQ(attr(6, 40), 0x70);
  EXPECT_EQ(text(7, 2, 38), "  short" + std::string(31, ' '));
  EXPECT_EQ(uniform(7, 2, 38), 0x70);
}

TEST_F(SelectionList, EscReturnsMinusTheEntryNumber) {
  useEntries(entryNames(8));
  open();
  // Counting from 1 keeps a cancelled first entry (-1) apart from 0. Four Downs reach index 4,
  // hence -5.
  EXPECT_EQ(run({keys::down, keys::down, keys::down, keys::down, keys::esc}), -5);
}

TEST_F(SelectionList, EmptyListShowsTheFormAndOnlyEscLeaves) {
  useEntries({});
  open();
  for (int row = 5; row < 20; ++row) EXPECT_EQ(text(row, 1, 78), std::string(78, ' ')) << row;
  EXPECT_EQ(uniform(6, 1, 78), 0x70);
  // With no entries Esc still gives -1, the same value as Esc on the first entry of a filled list.
  // Down and the letter are ignored silently.
  EXPECT_EQ(run({keys::enter, keys::down, keys::space, 'a', keys::del, keys::esc}), -1);
  EXPECT_EQ(video().bellCount(), 3u);  // Enter, Space and Del
  for (int row = 5; row < 20; ++row) EXPECT_EQ(uniform(row, 1, 78), 0x70) << row;
}

TEST_F(SelectionList, DetailsPanelFollowsTheCurrentEntry) {
  useEntries({"Serif", "Sans"});
  const std::string serif = "{\r\nWith serifs\r\n}";
  const std::string sans = "{\r\nWithout serifs\r\nClean\r\n}";
  const char* details[] = {serif.c_str(), sans.c_str()};
  open(nullptr, details);
  EXPECT_EQ(text(7, 42, 11), "With serifs");
  // The panel takes its width from "With serifs", 11, so it is 15 columns wide, and the six
  // characters of "Serif:" start at (15 - 6) / 2 = 4, rounded down.
  EXPECT_EQ(text(6, 40, 15).find("Serif:"), 4u);
  EXPECT_EQ(run({keys::down, keys::enter}), 2);
  EXPECT_EQ(text(7, 42, 14), "Without serifs");
  EXPECT_EQ(text(8, 42, 5), "Clean");
  EXPECT_NE(text(6, 40, 16).find("Sans:"), std::string::npos);
}

// The handler's parameters have no room for test data, so the keys it saw and the answer it is to
// give stand here. Both keep their values from one test to the next; set them before a run that
// depends on them.
std::vector<platform::KeyCode> handled;
std::uint16_t handlerAnswer = 0;
std::uint16_t recordingHandler(std::uint16_t* flags, int current, platform::KeyCode key, int) {
  handled.push_back(key);
  // 7 is a value the list itself does not store when it marks an entry (it writes 1), so finding
  // it proves that the handler was given this table and a current index counted from 0.
  if (flags) flags[current] = 7;
  return handlerAnswer;
}

TEST_F(SelectionList, DelAndUnhandledKeysGoToTheKeyHandler) {
  useEntries(entryNames(4));
  std::uint16_t flags[4] = {};
  open(flags);
  struct Case {
    platform::KeyCode key;
    std::uint16_t answer;
    int result;  // 0: the list goes on (and is then left with Esc)
  };
  // The same answer means different things for different keys. After Del, 1 leaves the list with
  // the current entry's number, 2, and 2 leaves it with 5, a number none of the four entries has;
  // 0 keeps it open. For Ctrl-Break, an answer of 1 does not end the list.
  const Case cases[] = {
      {keys::del, 1, 2}, {keys::del, 2, 5}, {keys::del, 0, 0}, {keys::ctrlBreak, 1, 0}, {keys::f2, 0, 0},
  };
  for (const Case& c : cases) {
    handled.clear();
    handlerAnswer = c.answer;
    std::vector<platform::KeyCode> sequence = {keys::down, c.key};
    if (!c.result) sequence.push_back(keys::esc);
    const int result = run(sequence, &recordingHandler);
    EXPECT_EQ(result, c.result ? c.result : -2) << std::hex << c.key;
    // Exactly one call: Down and Esc are dealt with by the list and do not reach the handler.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], c.key);
    // Goes back to the first entry, so that the next case's Down lands on the second again; the
    // default handler is used here, which leaves the record alone.
    run({keys::up, keys::esc});
  }
}

TEST_F(SelectionList, HandlerAnswerSaysWhatToRedraw) {
  useEntries(entryNames(4));
  std::uint16_t flags[4] = {};
  open(flags);
  handlerAnswer = 0;  // nothing redrawn: the flag changes but the star does not show
  EXPECT_EQ(run({keys::tab, keys::esc}, &recordingHandler), -1);
  EXPECT_EQ(flags[0], 7);
  EXPECT_EQ(text(6, 2, 1), " ");

  handlerAnswer = 2;  // the current row again, in colour 11
  EXPECT_EQ(run({keys::down, keys::tab, keys::esc}, &recordingHandler), -2);
  EXPECT_EQ(text(7, 2, 1), "*");
  EXPECT_EQ(uniform(7, 2, 17), 0x4F);
  // The first entry's flag has been 7 since the first run, yet its star is still missing: moving
  // the highlight off a row does not write its star.
  EXPECT_EQ(text(6, 2, 1), " ");

  handlerAnswer = 1;  // every row
  EXPECT_EQ(run({keys::tab, keys::esc}, &recordingHandler), -2);
  // The key was pressed on the second row, so a star here shows that the other rows were drawn
  // again too. A flag of 7 gives a star just as 1 does.
  EXPECT_EQ(text(6, 2, 1), "*");
}

TEST_F(SelectionList, MenuEntriesEndAtCr) {
  useEntries({"Install typefaces\r\n", "Quit\r\n"});
  const std::string detail = "{\r\nCopies them\r\n}";
  const char* details[] = {detail.c_str(), detail.c_str()};
  open(nullptr, details, '\r');
  // "Install typefaces" is 17 characters up to its CR, plus 4; the CR and LF count neither here
  // nor in the panel's title.
  EXPECT_EQ(listState.width, 21);
  EXPECT_EQ(text(6, 2, 21), "  Install typefaces  ");
  EXPECT_EQ(text(7, 2, 21), "  Quit" + std::string(15, ' '));
  EXPECT_NE(text(6, 40, 30).find("Install typefaces:"), std::string::npos);
  EXPECT_EQ(run({'q', keys::enter}), 2);
}

}  // namespace
