#include "pane_rows.h"

#include <array>
#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {

// What the terminal shows of a cell, in terms both sides can give: curses colour numbers (0 black,
// 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white), bright for bold or a bright colour.
struct Look {
  std::string glyph = " ";
  int foreground = 7, background = 0;
  bool bright = false, blink = false;
};

// The SGR state: bold and a bright colour both show as bright.
struct Pen {
  Look look;
  bool bold = false, brightColour = false;
  Look cell(const std::string& glyph) const {
    Look out = look;
    out.glyph = glyph;
    out.bright = bold || brightColour;
    return out;
  }
};

// The PC's colour order (blue 1, red 4) to the terminal's.
constexpr std::array<int, 8> pcToTerminal{0, 4, 2, 6, 1, 5, 3, 7};

Look logged(const kftest::LoggedScreen& screen, int row, int column, const std::string& glyph) {
  const int attribute = screen.attributeAt(row, column);
  return {glyph, pcToTerminal[attribute & 7], pcToTerminal[(attribute >> 4) & 7], (attribute & 8) != 0,
          (attribute & 0x80) != 0};
}

bool same(const Look& shown, const Look& wanted) {
  if (shown.glyph != wanted.glyph || shown.background != wanted.background) return false;
  // A space's foreground is not seen (and the terminal may clear with the background alone).
  return wanted.glyph == " " || (shown.foreground == wanted.foreground && shown.bright == wanted.bright &&
                                 shown.blink == wanted.blink);
}

void applySgr(const std::string& parameters, Pen& pen) {
  Look& look = pen.look;
  std::vector<int> codes;
  std::istringstream in(parameters);
  for (std::string code; std::getline(in, code, ';');)
    codes.push_back(code.empty() ? 0 : std::atoi(code.c_str()));
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      pen = Pen{};
    } else if (code == 1) {
      pen.bold = true;
    } else if (code == 22) {
      pen.bold = false;
    } else if (code == 5) {
      look.blink = true;
    } else if (code == 25) {
      look.blink = false;
    } else if (code >= 30 && code <= 37) {
      look.foreground = code - 30;
      pen.brightColour = false;
    } else if (code == 39) {
      look.foreground = 7;
      pen.brightColour = false;
    } else if (code >= 40 && code <= 47) {
      look.background = code - 40;
    } else if (code == 49) {
      look.background = 0;
    } else if (code >= 90 && code <= 97) {
      look.foreground = code - 90;
      pen.brightColour = true;
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      const int colour = codes[i + 2];
      (code == 38 ? look.foreground : look.background) = colour & 7;
      if (code == 38) pen.brightColour = colour >= 8;
      i += 2;
    }
  }
}

// The pane's cells, row by row; the colours carry on from one row to the next as tmux writes them.
std::vector<std::vector<Look>> paneCells(const std::string& captured) {
  std::vector<std::vector<Look>> rows(1);
  Pen pen;
  for (std::size_t i = 0; i < captured.size();) {
    const unsigned char c = static_cast<unsigned char>(captured[i]);
    if (c == 0x1B && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end =
          captured.find_first_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", i + 2);
      if (end == std::string::npos) break;
      if (captured[end] == 'm') applySgr(captured.substr(i + 2, end - i - 2), pen);
      i = end + 1;
    } else if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else {
      std::size_t length = 1;
      while (i + length < captured.size() &&
             (static_cast<unsigned char>(captured[i + length]) & 0xC0) == 0x80)
        ++length;
      rows.back().push_back(pen.cell(captured.substr(i, length)));
      i += length;
    }
  }
  return rows;
}

// The UTF-8 characters of a logged row.
std::vector<std::string> glyphs(const std::string& row) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < row.size();) {
    std::size_t length = 1;
    while (i + length < row.size() && (static_cast<unsigned char>(row[i + length]) & 0xC0) == 0x80) ++length;
    out.push_back(row.substr(i, length));
    i += length;
  }
  return out;
}

bool rowShown(const kftest::LoggedScreen& screen, int row, const std::vector<Look>& pane) {
  const std::vector<std::string> characters = glyphs(screen.rows[row]);
  for (int column = 0; column < static_cast<int>(characters.size()); ++column) {
    const Look shown = column < static_cast<int>(pane.size()) ? pane[column] : Look{};
    if (!same(shown, logged(screen, row, column, characters[column]))) return false;
  }
  return true;
}

}  // namespace

bool blankRow(const kftest::LoggedScreen& screen, int row) {
  const std::vector<std::string> characters = glyphs(screen.rows[row]);
  for (std::size_t column = 1; column < characters.size(); ++column)
    if (characters[column] != characters[0] ||
        screen.attributeAt(row, static_cast<int>(column)) != screen.attributeAt(row, 0))
      return false;
  return true;
}

std::vector<int> rowsLeftOut(const kftest::LoggedScreen& screen, const std::string& captured) {
  const std::vector<std::vector<Look>> pane = paneCells(captured);
  const int rows = static_cast<int>(screen.rows.size());
  if (static_cast<int>(pane.size()) < rows - 1) return {};
  // shownAt[row][0]: the row is on the pane's row of the same number; [1]: on the pane's row above.
  std::vector<std::array<bool, 2>> shownAt(rows);
  for (int row = 0; row < rows; ++row) {
    shownAt[row][0] = row < rows - 1 && rowShown(screen, row, pane[row]);
    shownAt[row][1] = row > 0 && rowShown(screen, row, pane[row - 1]);
  }
  std::vector<int> left;
  for (int out = 0; out < rows; ++out) {
    bool all = true;
    for (int row = 0; row < rows && all; ++row)
      if (row != out) all = shownAt[row][row < out ? 0 : 1];
    if (all) left.push_back(out);
  }
  return left;
}

}  // namespace e2e
