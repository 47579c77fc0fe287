/*
 * Checks the text form of a logged screen and the file it is appended to. formatScreen() turns a
 * Video into a header, 25 rows of text between bars and 25 rows of attributes in hex, 51 lines in
 * all; ScreenLog numbers such entries and adds them to what the file already holds.
 */
#include "platform/unattended/screen_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// There is no wrapping or bounds check: text past column 79 runs on into the next row. The cast
// keeps bytes such as 0xC9 from turning negative where char is signed.
void put(Video& video, int row, int column, std::string_view text, std::uint8_t attribute) {
  for (char c : text) {
    video.buffer()[(row * Video::columns + column) * 2] = static_cast<std::uint8_t>(c);
    video.buffer()[(row * Video::columns + column) * 2 + 1] = attribute;
    ++column;
  }
}

TEST(ScreenLog, WritesHeaderTextRowsAndAttributeRows) {
  Video video;
  for (int row = 0; row < Video::rows; ++row) put(video, row, 0, std::string(80, ' '), 0x07);
  put(video, 0, 0, "\xC9\xCD\xBB", 0x1F);   // ╔═╗
  put(video, 1, 78, "\x01\x7F", 0xF0);      // ☺⌂: the picture glyphs of control codes
  video.buffer()[(2 * 80 + 5) * 2] = 0x00;  // NUL shows blank
  video.setCursor(3, 12);

  const std::string entry = formatScreen(video, 4, 17);
  std::istringstream lines(entry);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "--- screen 4 keys-read 17 cursor 3,12");
  std::getline(lines, line);
  EXPECT_EQ(line, "|╔═╗" + std::string(77, ' ') + "|");
  std::getline(lines, line);
  EXPECT_EQ(line, "|" + std::string(78, ' ') + "☺⌂|");
  std::getline(lines, line);
  EXPECT_EQ(line, "|" + std::string(80, ' ') + "|");
  // Passes over text rows 3 to 24, 22 lines, so the next line is the first of attributes.
  for (int row = 3; row < 25; ++row) std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(line, "1F1F1F" + repeat("07", 77));
  std::getline(lines, line);
  EXPECT_EQ(line, repeat("07", 78) + "F0F0");
  int rest = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.size(), 160u);
    ++rest;
  }
  EXPECT_EQ(rest, 23);
  EXPECT_EQ(entry.back(), '\n');
}

TEST(ScreenLog, SaysCursorHiddenWhenParkedOffScreen) {
  Video video;
  // Row 80 lies beyond the last row, 24.
  video.setCursor(80, 25);  // where the installer parks it
  const std::string entry = formatScreen(video, 1, 0);
  EXPECT_EQ(entry.substr(0, entry.find('\n')), "--- screen 1 keys-read 0 cursor hidden");
}

TEST(ScreenLog, AppendsNumberedEntriesToTheFile) {
  const auto path = std::filesystem::temp_directory_path() / ("kf-screenlog-" + std::to_string(::getpid()));
  std::filesystem::remove(path);
  {
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the log opens it.
    std::ofstream(path) << "earlier\n";
    ScreenLog log;
    ASSERT_TRUE(log.open(path.string()));
    Video video;
    log.append(video, 0);
    log.append(video, 5);
  }
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> headers;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    if (line.starts_with("---") || line == "earlier") headers.push_back(line);
  }
  std::filesystem::remove(path);
  EXPECT_EQ(headers, (std::vector<std::string>{"earlier", "--- screen 1 keys-read 0 cursor 0,0",
                                               "--- screen 2 keys-read 5 cursor 0,0"}));
  // One earlier line and two entries of 1 + 25 + 25 lines make 103.
  EXPECT_EQ(lines, 1 + 2 * 51);
}

}  // namespace
}  // namespace platform
