/*
 * Parses a screen log strictly, line by line, into LoggedScreen records. Each screen is a header,
 * 25 text rows and 25 attribute rows, in that order, and the first line that does not fit ends the
 * reading with an exception. The lookups then work on the stored strings alone.
 */
#include "support/screen_log_reader.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kftest {

bool LoggedScreen::contains(std::string_view text) const {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

int LoggedScreen::attributeAt(int row, int column) const {
  // Two hex digits per cell: column 3 is read from characters 6 and 7, and "1F" gives 31. A row
  // outside the list makes at() throw.
  return std::stoi(attributes.at(row).substr(column * 2, 2), nullptr, 16);
}

std::string LoggedScreen::dump() const {
  std::string out = "screen " + std::to_string(number) + ", keys read " + std::to_string(keysRead) + "\n";
  for (const std::string& row : rows) out += "|" + row + "|\n";
  return out;
}

std::vector<LoggedScreen> readScreenLog(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<LoggedScreen> screens;
  std::string line;
  int lineNumber = 0;
  auto next = [&]() {
    if (!std::getline(in, line)) throw std::runtime_error(file.string() + ": ends inside a screen");
    ++lineNumber;
  };
  auto bad = [&](const char* what) {
    return std::runtime_error(file.string() + ":" + std::to_string(lineNumber) + ": " + what);
  };
  // The file may end here, between screens; an end met by next() is an error.
  while (std::getline(in, line)) {
    ++lineNumber;
    LoggedScreen screen;
    int row = 0, column = 0;
    // With a hidden cursor sscanf stops after two fields, but number and keysRead are already
    // filled. The header rebuilt from them must then equal the line exactly.
    if (std::sscanf(line.c_str(), "--- screen %d keys-read %d cursor %d,%d", &screen.number, &screen.keysRead,
                    &row, &column) == 4) {
      screen.cursorVisible = true;
      screen.cursorRow = row;
      screen.cursorColumn = column;
    } else if (line != "--- screen " + std::to_string(screen.number) + " keys-read " +
                           std::to_string(screen.keysRead) + " cursor hidden") {
      throw bad("not a screen header");
    }
    for (int r = 0; r < 25; ++r) {
      next();
      // The size test keeps a lone "|" from counting as both marks.
      if (line.size() < 2 || line.front() != '|' || line.back() != '|') throw bad("not a text row");
      screen.rows.push_back(line.substr(1, line.size() - 2));
    }
    for (int r = 0; r < 25; ++r) {
      next();
      if (line.size() != 160 || line.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        throw bad("not an attribute row");
      screen.attributes.push_back(line);
    }
    screens.push_back(std::move(screen));
  }
  return screens;
}

}  // namespace kftest
