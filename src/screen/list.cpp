/*
 * Runs a scrolling selection list over arrays that belong to the caller. openList must come first:
 * it draws the form, resets the shared listState and fixes the window's size, and runList then
 * reads keys until one of them ends the list. handleKey sends each key to a movement, mark, search
 * or handler function, and these update listState and repaint the rows themselves. The loop
 * afterwards compares the position with the one before the key, to refresh the scroll hints and
 * the details panel only when needed. Throughout, cursorRow equals listTopRow + current -
 * firstVisible.
 */
#include "screen/list.h"

#include <algorithm>
#include <cstring>

#include "screen/form.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace screen {

int listLeftColumn = 2;
ListState listState;

namespace {

namespace keys = platform::keys;

constexpr int listWidthCap = listItemWidth + 4;  // the mark, a blank, the text and two blanks
constexpr int hintWidth = 38;
constexpr ColourIndex rowColour = 5;
constexpr ColourIndex currentRowColour = 11;
constexpr ColourIndex hintColour = 12;

// The caller's list as `runList` received it.
struct ListView {
  const char* const* items;
  std::uint16_t* flags;
  const char* const* details;
  int count;
  char terminator;
};

ListState& st = listState;

int lastIndex() {
  return st.count - 1;
}
int bottomRow() {
  return listTopRow + st.visibleRows - 1;
}

// Changes attributes only, so the highlight can move without printing any entry again.
void highlightRow(int row, ColourIndex colour) {
  moveTo(row, listLeftColumn);
  recolourCells(colour, st.width);
}

// Moves the highlight inside an unchanged window; the caller has already set st.current to match
// the new row.
void moveHighlight(int newCursorRow) {
  highlightRow(st.cursorRow, rowColour);
  st.cursorRow = newCursorRow;
  highlightRow(st.cursorRow, currentRowColour);
}

void redraw(const ListView& list) {
  drawListRows(list.items, list.flags, list.details, list.count, list.terminator, st.current,
               st.firstVisible);
}

void drawRowAt(const ListView& list, int row, int index) {
  setColour(rowColour);
  moveTo(row, listLeftColumn);
  drawListRow(list.items, list.flags, index, list.terminator);
}

// One line of window scrolling; only the list's own cells move, and the freed row gets its entry.
void scrollWindow(const ListView& list, bool towardsEnd) {
  // The highlight comes off before the scroll, or its colour would travel with the cells. It goes
  // back on the same screen row, which by then shows the neighbouring entry.
  highlightRow(st.cursorRow, rowColour);
  // The scroll calls take their attribute from the current colour, which highlightRow does not
  // set.
  setColour(rowColour);
  const int right = listLeftColumn + st.width - 1;
  if (towardsEnd) {
    scrollUp(listLeftColumn, listTopRow, right, bottomRow());
    ++st.firstVisible;
    ++st.current;
    // With 13 visible rows, scrolling on from the top makes firstVisible 1, so entry 13 is drawn
    // on row 18.
    drawRowAt(list, bottomRow(), st.firstVisible + st.visibleRows - 1);
  } else {
    scrollDown(listLeftColumn, listTopRow, right, bottomRow());
    --st.firstVisible;
    --st.current;
    drawRowAt(list, listTopRow, st.firstVisible);
  }
  highlightRow(st.cursorRow, currentRowColour);
}

void goHome(const ListView& list) {
  // When entry 0 is current the window already starts at 0, so nothing needs redrawing.
  if (st.current == 0) return;
  st.current = 0;
  st.firstVisible = 0;
  redraw(list);
}

void goEnd(const ListView& list) {
  if (st.current == lastIndex()) return;
  st.current = lastIndex();
  st.firstVisible = st.count <= st.visibleRows ? 0 : st.count - st.visibleRows;
  redraw(list);
}

// Wraps from the first entry to the last. With Scroll Lock on, the highlight keeps its row and the
// list moves under it until the window reaches the start; otherwise the window scrolls only when
// the highlight is on the top row.
void goUp(const ListView& list, bool scrollLock) {
  if (st.current == 0) {
    if (st.count > 1) goEnd(list);
  } else if (st.firstVisible > 0 && st.count > st.visibleRows && (scrollLock || st.cursorRow == listTopRow)) {
    scrollWindow(list, false);
  } else {
    --st.current;
    moveHighlight(st.cursorRow - 1);
  }
}

void goDown(const ListView& list, bool scrollLock) {
  if (st.current == lastIndex()) {
    if (st.count > 1) goHome(list);
  } else if (st.firstVisible + st.visibleRows < st.count && st.count > st.visibleRows &&
             (scrollLock || st.cursorRow == bottomRow())) {
    scrollWindow(list, true);
  } else {
    ++st.current;
    moveHighlight(st.cursorRow + 1);
  }
}

void pageUp(const ListView& list) {
  if (st.current == 0) return;
  if (st.count <= st.visibleRows || st.current < st.visibleRows) return goHome(list);
  st.current -= st.visibleRows;
  // With 13 rows, current 20 and firstVisible 10 become 7 and 0: the window stops at the start, so
  // the highlight changes its row from 16 to 13.
  st.firstVisible = std::max(st.firstVisible - st.visibleRows, 0);
  redraw(list);
}

void pageDown(const ListView& list) {
  if (st.current == lastIndex()) return;
  if (st.count <= st.visibleRows || st.current + st.visibleRows >= st.count) return goEnd(list);
  st.current += st.visibleRows;
  // With 30 entries and 13 rows, current 10 and firstVisible 5 become 23 and 17, since 17 is the
  // last start that still fills the window.
  st.firstVisible = std::min(st.firstVisible + st.visibleRows, st.count - st.visibleRows);
  redraw(list);
}

std::uint8_t upper(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c;
}

void jumpToLetter(const ListView& list, platform::KeyCode key) {
  const std::uint8_t wanted = upper(static_cast<std::uint8_t>(key));
  int found = -1;
  // Starts behind the current entry and tests that entry last, so repeating a letter steps through
  // all entries that begin with it.
  for (int step = 1; step <= st.count && found < 0; ++step) {
    const int i = (st.current + step) % st.count;
    if (upper(static_cast<std::uint8_t>(list.items[i][0])) == wanted) found = i;
  }
  if (found < 0) return;
  st.current = found;
  if (found >= st.firstVisible && found <= st.firstVisible + st.visibleRows - 1)
    return moveHighlight(listTopRow + found - st.firstVisible);
  // Here the match lies outside the window. With 30 entries and 13 rows, entry 5 gives a window
  // from 0, entry 15 becomes the top row, and entry 20 gives the last full window, from 17.
  if (found < st.visibleRows)
    st.firstVisible = 0;
  else if (found < st.count - st.visibleRows)
    st.firstVisible = found;
  else
    st.firstVisible = st.count - st.visibleRows;
  redraw(list);
}

// Space, F5 and F6 change marks only on a list that has a flag table; elsewhere they are refused.
void changeMarks(const ListView& list, platform::KeyCode key) {
  if (!list.flags || st.count == 0) return beep();
  // Space flips only bit 0 of the current flag, while the other two keys overwrite every flag;
  // drawListRow stars any non-zero value.
  if (key == keys::space)
    list.flags[st.current] ^= 1;
  else
    std::fill(list.flags, list.flags + st.count, key == keys::f5 ? 1 : 0);
  redraw(list);
}

// The handler is called on an empty list too, with a count of 0. Its result 0 means nothing to
// repaint, 1 repaints the window, and any other value repaints just the current row, in the
// highlight colour so that it stays marked.
void askHandler(const ListView& list, ListKeyHandler handler, platform::KeyCode key) {
  const std::uint16_t result = handler(list.flags, st.current, key, st.count);
  if (result == 0 || st.count == 0) return;
  if (result == 1) return redraw(list);
  setColour(currentRowColour);
  moveTo(st.cursorRow, listLeftColumn);
  drawListRow(list.items, list.flags, st.current, list.terminator);
}

constexpr int keepGoing = 0;

// One key of the list; a non-zero result ends `runList` with it.
int handleKey(const ListView& list, ListKeyHandler handler, platform::KeyCode key, bool scrollLock) {
  const bool empty = st.count == 0;
  switch (key) {
    case keys::up:
      if (!empty) goUp(list, scrollLock);
      return keepGoing;
    case keys::down:
      if (!empty) goDown(list, scrollLock);
      return keepGoing;
    case keys::home:
      if (!empty) goHome(list);
      return keepGoing;
    case keys::end:
      if (!empty) goEnd(list);
      return keepGoing;
    case keys::pgUp:
      if (!empty) pageUp(list);
      return keepGoing;
    case keys::pgDn:
      if (!empty) pageDown(list);
      return keepGoing;
    case keys::enter:
      // Entries are numbered from 1 in results, because 0 is keepGoing and could not end the list.
      if (!empty) return st.current + 1;
      beep();
      return keepGoing;
    case keys::esc:
      userDeclined = true;
      // Works on an empty list as well, where the result is -1.
      return -(st.current + 1);
    case keys::space:
    case keys::f5:
    case keys::f6:
      changeMarks(list, key);
      return keepGoing;
    case keys::del: {
      // Result 1 ends the list with the entry's number, as Enter does; 2 ends it with count + 1, a
      // number no entry has. On an empty list the handler still runs but its result is ignored.
      const std::uint16_t result = handler(list.flags, st.current, key, st.count);
      if (empty) return keepGoing;
      if (result == 1) return st.current + 1;
      if (result == 2) return st.count + 1;
      return keepGoing;
    }
    default:
      break;
  }
  // These characters go to the search alone and are not offered to the handler, even when the list
  // is empty.
  if (key >= 0x21 && key <= 0x7E) {
    if (!empty) jumpToLetter(list, key);
  } else {
    askHandler(list, handler, key);
  }
  return keepGoing;
}

}  // namespace

// Each item must contain the terminator, as the scan has no other stop. Colour markup is counted
// along with the text.
int longestItem(const char* const* items, int count, char terminator) {
  int longest = 0;
  for (int i = 0; i < count; ++i) {
    int length = 0;
    while (items[i][length] != terminator) ++length;
    longest = std::max(longest, length);
  }
  return longest;
}

void drawListRow(const char* const* items, const std::uint16_t* flags, int index, char terminator) {
  putChar(flags && flags[index] ? '*' : ' ');
  putChar(' ');
  const int printed = printLine(items[index], terminator, listItemWidth);
  // Pads to the list's width so that a longer entry drawn here before leaves nothing behind: at
  // width 14, an 8-character text gets 4 blanks.
  fillCells(listState.width - 2 - printed, ' ');
}

// Relies on visibleRows and width from openList. Rows are drawn in the plain colour first and the
// current one is recoloured last, which removes any older highlight.
void drawListRows(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
                  char terminator, int current, int firstVisible) {
  const ListView list{items, flags, details, count, terminator};
  st.current = current;
  st.firstVisible = firstVisible;
  st.cursorRow = listTopRow + current - firstVisible;
  for (int k = 0; k < st.visibleRows && firstVisible + k < count; ++k)
    drawRowAt(list, listTopRow + k, firstVisible + k);
  if (count > 0) highlightRow(st.cursorRow, currentRowColour);
}

void updateScrollHints(int cursorRow, int current, int count) {
  // Works the window's start back from the cursor: entry 9 on row 11 means that the window starts
  // at 4.
  const int firstVisible = current - (cursorRow - listTopRow);
  // A hint that no longer applies is overwritten with as many blanks as its text has bytes.
  auto hint = [](int row, bool shown, const char* text) {
    moveTo(row, listLeftColumn);
    if (shown) {
      setColour(hintColour);
      printLine(text, '\0', hintWidth);
    } else {
      setColour(rowColour);
      fillCells(static_cast<int>(std::strlen(text)), ' ');
    }
  };
  hint(listTopRow + st.visibleRows, firstVisible + st.visibleRows < count, uiString(13));
  hint(listTopRow - 1, firstVisible > 0, uiString(16));
}

void openList(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
              char terminator) {
  drawForm();
  count = std::max(count, 0);
  st = ListState{};
  st.count = count;
  st.visibleRows = std::min(count, listMaxVisibleRows);
  // The 4 covers the mark, its blank and two trailing blanks: a longest entry of 10 gives 14, one
  // of 50 is cut to 38.
  st.width = std::min(longestItem(items, count, terminator) + 4, listWidthCap);
  drawListRows(items, flags, details, count, terminator, 0, 0);
  if (details && count > 0) showDetails(details[0], items[0], terminator);
}

int runList(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
            ListKeyHandler handler, char terminator) {
  const ListView list{items, flags, details, std::max(count, 0), terminator};
  setColour(rowColour);
  updateScrollHints(st.cursorRow, st.current, st.count);
  // Drops keys typed before the list was ready, so that they cannot choose an entry.
  flushKeys();
  for (;;) {
    const int oldCurrent = st.current;
    const int oldFirst = st.firstVisible;
    const platform::KeyCode key = readKey();
    const bool scrollLock = (lockState() & 0x01) != 0;
    if (const int result = handleKey(list, handler, key, scrollLock); result != keepGoing) return result;
    if (st.firstVisible != oldFirst) updateScrollHints(st.cursorRow, st.current, st.count);
    if (st.current != oldCurrent && details) showDetails(details[st.current], items[st.current], terminator);
  }
}

// Returning 0 leaves the screen alone and, for Del, keeps the list open.
std::uint16_t beepKeyHandler(std::uint16_t*, int, platform::KeyCode, int) {
  beep();
  return 0;
}

}  // namespace screen
