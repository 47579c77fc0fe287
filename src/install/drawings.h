// The host's drawing files: action 10 lists the drawings of `typefaceDirectory` with their comments
// and checks the chosen ones fit beside `hostDirectory`; action 11 copies them there with their
// typeface identifiers converted through the script's "&&tf_convert" table.
#pragma once

#include <cstdint>
#include <vector>

#include "install/drawing_comment.h"
#include "platform/dos/stream.h"

namespace install {

inline constexpr int maxDrawingFiles = 300;

struct DrawingEntry {
  char name[13] = {};
  char comment[commentSlotSize] = {};  // the text block shown beside the list
  std::int32_t size = 0;               // -1 when the size could not be found
};

// Built by action 10, read by action 11. The selection lists point into `drawings`.
struct DrawingList {
  bool present = false;
  std::vector<DrawingEntry> drawings;  // the accepted drawings, in name order
  int drawingCount = 0;
};

extern DrawingList drawingList;

// Forgets the chosen drawings; part of clearing the selection lists.
void clearDrawingList();

// Built-in actions 10 and 11.
void chooseDrawings();
void convertDrawings();

// Over the guarded file services: the header check of a file open at offset 0, and the conversion of
// a file open for reading and writing (0 done or nothing to change, 1 a table without 8 entries, -1
// a read or write failure, its message shown).
int checkDrawingHeader(platform::Stream& file);
int convertDrawingFonts(platform::Stream& file);

}  // namespace install
