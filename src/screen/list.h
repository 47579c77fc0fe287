// The selection list: up to 13 entries at a time on the form screen, a highlighted current entry,
// scrolling, stars on a flag table, first-letter search and the details panel of the current entry.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

namespace screen {

using ListKeyHandler = std::uint16_t (*)(std::uint16_t* flags, int current, platform::KeyCode key, int count);

inline constexpr int listTopRow = 6;
inline constexpr int listMaxVisibleRows = 13;
inline constexpr int listItemWidth = 34;  // the most of an entry's text a row shows: the item column
extern int listLeftColumn;  // set at start-up; 2 on the 80-column screen

// The open list's geometry and position; lives from `openList` to the return of `runList`.
struct ListState {
  int count = 0;
  int visibleRows = 0;
  int width = 0;  // W: the longest entry plus 4, at most 38
  int current = 0;
  int firstVisible = 0;
  int cursorRow = listTopRow;
};
extern ListState listState;

void openList(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
              char terminator);
// Enter: current + 1; Esc: -(current + 1); Del through the handler: current + 1 or count + 1.
int runList(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
            ListKeyHandler handler, char terminator);
void drawListRows(const char* const* items, std::uint16_t* flags, const char* const* details, int count,
                  char terminator, int current, int firstVisible);
void drawListRow(const char* const* items, const std::uint16_t* flags, int index, char terminator);
void updateScrollHints(int cursorRow, int current, int count);
int longestItem(const char* const* items, int count, char terminator);

// The key handler the installer gives every list: a bell, and the list goes on.
std::uint16_t beepKeyHandler(std::uint16_t* flags, int current, platform::KeyCode key, int count);

}  // namespace screen
