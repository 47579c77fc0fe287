// The progress area that the copy, the host font build and the drawing conversion share: one line per
// file, rows 7 to 16 from column 15; from the eleventh line on the area scrolls up and the newest line
// is always on row 16.
#pragma once

namespace install {

class ProgressArea {
 public:
  // Writes the next line, at most 63 characters. `markup` prints it with the script's line printer
  // (colour changes and "~~"), as the build does with its display names; otherwise it is written as
  // it stands.
  void show(const char* text, bool markup = false);
  void reset() { nextRow_ = top; }

  static constexpr int top = 7;
  static constexpr int bottom = 16;
  static constexpr int left = 15;
  static constexpr int right = 78;
  static constexpr int width = 63;

 private:
  int nextRow_ = top;
};

}  // namespace install
