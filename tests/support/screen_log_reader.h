// Reading a --screen-log file back, for end-to-end tests: each entry's header fields, its 25 text rows
// (UTF-8, without the | marks) and its 25 attribute rows (160 upper-case hex digits each).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kftest {

struct LoggedScreen {
  int number = 0;
  int keysRead = 0;
  bool cursorVisible = false;
  int cursorRow = -1, cursorColumn = -1;
  std::vector<std::string> rows;        // 25, each 80 characters of UTF-8
  std::vector<std::string> attributes;  // 25, each 160 hex digits

  // True when UTF-8 `text` appears on some row.
  bool contains(std::string_view text) const;
  // The attribute byte of a cell.
  int attributeAt(int row, int column) const;
  // The rows between | marks, for failure messages.
  std::string dump() const;
};

// Throws std::runtime_error naming the line when the file is not a well-formed screen log.
std::vector<LoggedScreen> readScreenLog(const std::filesystem::path& file);

}  // namespace kftest
