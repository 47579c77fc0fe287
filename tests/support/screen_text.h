// Reading what the installer put on the screen, for assertions and failure messages.
//
// Text comes back as UTF-8 through code page 437 (a frame corner C9h reads as "╔", a blank cell as
// " ", 00h as " "), always the full width asked for, trailing blanks included. Attributes come back as
// upper-case hex, two digits per cell, exactly as the screen log writes them ("1F4F70...").
//
// Every function reads the installed machine's display (platform::video()); the overloads taking a
// Video read that one instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/video.h"

namespace kftest {

// The 80 cells of a row as UTF-8.
std::string screenRow(int row);
std::string screenRow(const platform::Video& video, int row);
// `count` cells of a row from `column`.
std::string screenText(int row, int column, int count);
// A row without its trailing blanks: handy for EXPECT_EQ on short lines.
std::string screenRowTrimmed(int row);

// The 80 attribute bytes of a row as 160 upper-case hex digits.
std::string attrRow(int row);
std::string attrRow(const platform::Video& video, int row);
std::uint8_t attrAt(int row, int column);
// The attribute every cell in [column, column + count) has, or -1 when they differ.
int uniformAttr(int row, int column, int count);

// Where UTF-8 `text` first appears on the screen, rows scanned top to bottom; false when nowhere.
bool findOnScreen(std::string_view text, int* row = nullptr, int* column = nullptr);

// The whole screen as 25 "|...|" lines and the cursor, for `<< screenDump()` in failure messages.
std::string screenDump();
std::string screenDump(const platform::Video& video);

}  // namespace kftest
