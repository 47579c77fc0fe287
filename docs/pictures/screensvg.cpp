// screensvg: draws one entry of a --screen-log file as an SVG picture of the 80 x 25 screen: each cell
// its code page 437 glyph (the log's UTF-8 text) in the foreground of its attribute byte, on the
// background, in the sixteen colours of the PC's text display, and the cursor where it was shown.
// The README's pictures are made with it (docs/pictures/pictures.sh).
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: screensvg [--entry N | --showing TEXT] [--title TEXT] LOG OUT.svg\n"
    "Draws one entry of a kfinstal --screen-log file as an SVG picture: the entry numbered N (its\n"
    "\"--- screen N\" header), or the first entry whose screen shows TEXT (UTF-8), by default the last.\n"
    "--title gives the picture a title for screen readers.\n";

constexpr int rows = 25;
constexpr int columns = 80;
constexpr int cellWidth = 9;
constexpr int cellHeight = 18;
constexpr int fontSize = 15;
constexpr int baseline = 14;  // from the top of a cell

// The text display's sixteen colours, by the four bits of an attribute's foreground.
constexpr std::array<const char*, 16> palette = {
    "#000000",  // black
    "#0000aa",  // blue
    "#00aa00",  // green
    "#00aaaa",  // cyan
    "#aa0000",  // red
    "#aa00aa",  // magenta
    "#aa5500",  // brown
    "#aaaaaa",  // light grey
    "#555555",  // dark grey
    "#5555ff",  // light blue
    "#55ff55",  // light green
    "#55ffff",  // light cyan
    "#ff5555",  // light red
    "#ff55ff",  // light magenta
    "#ffff55",  // yellow
    "#ffffff",  // white
};

// readLog fills both grids completely before storing a Screen, and drawSvg indexes them without
// checking their size. The cursor position counts from 0 at the top left, means something only
// when cursorShown is set, and may lie outside the grid.
struct Screen {
  int number = 0;
  bool cursorShown = false;
  int cursorRow = 0, cursorColumn = 0;
  std::vector<std::vector<std::string>> cells;  // rows x columns, one UTF-8 character each
  std::vector<std::vector<int>> attributes;     // rows x columns
};

// Reports any failure in reading, choosing or writing: the exception travels up to main, which
// prints the message and returns 1.
[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

// The characters of a row, one UTF-8 sequence each.
std::vector<std::string> splitCharacters(const std::string& text, int line) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length of the sequence: 0xE2, which starts the box-drawing
    // characters, gives 3. A byte from 0x80 to 0xBF cannot start a character and gives 0, which
    // must be refused because i would otherwise never advance.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) fail("line " + std::to_string(line) + ": not UTF-8");
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

std::vector<Screen> readLog(std::istream& in) {
  std::vector<Screen> screens;
  std::string line;
  int lineNumber = 0;
  // Reads the next line of an entry into the shared line and keeps the count for messages. The end
  // of the file is an error here, while the loop below takes it as the normal end of the log,
  // because there it falls between two entries.
  auto next = [&]() {
    if (!std::getline(in, line))
      fail("the log ends inside an entry (line " + std::to_string(lineNumber) + ")");
    ++lineNumber;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    Screen screen;
    char cursor[16] = {};
    unsigned long keys = 0;
    // The width 15 leaves room in cursor for the terminating zero. All three conversions must
    // succeed for the line to count as a header.
    if (std::sscanf(line.c_str(), "--- screen %d keys-read %lu cursor %15s", &screen.number, &keys, cursor) !=
        3)
      fail("line " + std::to_string(lineNumber) + ": not an entry's header");
    if (std::string(cursor) != "hidden") {
      // The position is written as row,column: "12,40" is row 12, column 40. Its range is not
      // checked here but in drawSvg.
      screen.cursorShown = std::sscanf(cursor, "%d,%d", &screen.cursorRow, &screen.cursorColumn) == 2;
      if (!screen.cursorShown) fail("line " + std::to_string(lineNumber) + ": unreadable cursor");
    }
    for (int row = 0; row < rows; ++row) {
      next();
      // The size test keeps a lone | from serving as both marks, and keeps size() - 2 below from
      // wrapping around.
      if (line.size() < 2 || line.front() != '|' || line.back() != '|')
        fail("line " + std::to_string(lineNumber) + ": a screen row is written between | marks");
      screen.cells.push_back(splitCharacters(line.substr(1, line.size() - 2), lineNumber));
      // This counts characters, not bytes, since a glyph outside ASCII takes several bytes in
      // UTF-8.
      if (screen.cells.back().size() != columns)
        fail("line " + std::to_string(lineNumber) + ": a row has " + std::to_string(columns) + " characters");
    }
    for (int row = 0; row < rows; ++row) {
      next();
      if (line.size() != 2 * columns)
        fail("line " + std::to_string(lineNumber) + ": 160 hex digits expected");
      std::vector<int> attributes;
      // Two hex digits make one cell's attribute: "1f" gives 31, which drawSvg splits into
      // background 1 and foreground 15. If no digit can be read, stoi throws, and main reports
      // that too.
      for (int column = 0; column < columns; ++column)
        attributes.push_back(std::stoi(line.substr(2 * column, 2), nullptr, 16));
      screen.attributes.push_back(attributes);
    }
    // The order of the file is kept, and main relies on it for the first match and for the last
    // entry.
    screens.push_back(std::move(screen));
  }
  return screens;
}

// Joins the cells of one row at a time, so a text that runs over from one row to the next is not
// found.
bool shows(const Screen& screen, const std::string& text) {
  for (const auto& row : screen.cells) {
    std::string joined;
    for (const std::string& c : row) joined += c;
    if (joined.find(text) != std::string::npos) return true;
  }
  return false;
}

// Works byte by byte in a single pass, so the & of an entity it has just written is not escaped
// again. The bytes of multi-byte UTF-8 characters match none of the cases and pass through
// unchanged.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// Serves for widths as well as positions: x(columns) is the picture's full width, 80 * 9 = 720.
int x(int column) {
  return column * cellWidth;
}
int y(int row) {
  return row * cellHeight;
}

// The background as one rectangle per run of cells of one colour, the text as one element per run of
// one foreground colour (blanks end a run), each stretched to its cells so every glyph keeps its column
// whatever the viewer's font.
std::string drawSvg(const Screen& screen, const std::string& title) {
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << x(columns) << "\" height=\"" << y(rows)
      << "\" viewBox=\"0 0 " << x(columns) << ' ' << y(rows) << "\" role=\"img\">\n";
  if (!title.empty()) svg << "<title>" << escaped(title) << "</title>\n";
  svg << "<g shape-rendering=\"crispEdges\">\n";
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns;) {
      // Only bits 4 to 6 choose the background, so it is one of the first eight colours; 0x9f and
      // 0x1f both give 1.
      const int background = (screen.attributes[row][column] >> 4) & 7;
      int end = column + 1;
      while (end < columns && ((screen.attributes[row][end] >> 4) & 7) == background) ++end;
      svg << "<rect x=\"" << x(column) << "\" y=\"" << y(row) << "\" width=\"" << x(end - column)
          << "\" height=\"" << cellHeight << "\" fill=\"" << palette[background] << "\"/>\n";
      column = end;
    }
  }
  // The bounds are checked because readLog accepts any numbers, and the position indexes the
  // attributes below. The bar is 2 high and starts 3 above the cell's bottom edge, at 15 in row 0.
  // It comes before the text in the file, so glyphs are painted over it.
  if (screen.cursorShown && screen.cursorRow >= 0 && screen.cursorRow < rows && screen.cursorColumn >= 0 &&
      screen.cursorColumn < columns)
    svg << "<rect x=\"" << x(screen.cursorColumn) << "\" y=\"" << y(screen.cursorRow) + cellHeight - 3
        << "\" width=\"" << cellWidth << "\" height=\"2\" fill=\""
        << palette[screen.attributes[screen.cursorRow][screen.cursorColumn] & 15] << "\"/>\n";
  svg << "</g>\n<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, monospace\" font-size=\""
      << fontSize << "\" xml:space=\"preserve\">\n";
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns;) {
      // A blank needs no text element, as its background is already painted.
      if (screen.cells[row][column] == " ") {
        ++column;
        continue;
      }
      const int foreground = screen.attributes[row][column] & 15;
      int end = column + 1;
      while (end < columns && screen.cells[row][end] != " " &&
             (screen.attributes[row][end] & 15) == foreground)
        ++end;
      std::string text;
      for (int c = column; c < end; ++c) text += screen.cells[row][c];
      // A run of five cells from column 10 in row 2 gets x 90, y 36 + 14 = 50 and textLength 45.
      svg << "<text x=\"" << x(column) << "\" y=\"" << y(row) + baseline << "\" textLength=\""
          << x(end - column) << "\" lengthAdjust=\"spacingAndGlyphs\" fill=\"" << palette[foreground] << "\">"
          << escaped(text) << "</text>\n";
      column = end;
    }
  }
  svg << "</g>\n</svg>\n";
  return svg.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string showing, title, logPath, outPath;
  // 0 means that no entry number was asked for.
  int entry = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::cout << usage;
      return 0;
    }
    // An option takes the following argument whatever it looks like, even with a leading dash.
    // Without one it falls through to the next branch and ends with status 2.
    if ((argument == "--entry" || argument == "--showing" || argument == "--title") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (argument == "--entry")
        entry = std::atoi(value.c_str());
      else if (argument == "--showing")
        showing = value;
      else
        title = value;
    } else if (!argument.empty() && argument[0] == '-') {
      std::cerr << "screensvg: unknown option " << argument << '\n' << usage;
      return 2;
    } else if (logPath.empty()) {
      logPath = argument;
    } else if (outPath.empty()) {
      outPath = argument;
    } else {
      std::cerr << usage;
      return 2;
    }
  }
  // outPath is filled only after logPath, so this one test covers both.
  if (outPath.empty()) {
    std::cerr << usage;
    return 2;
  }
  try {
    std::ifstream in(logPath, std::ios::binary);
    if (!in) fail("cannot read " + logPath);
    const std::vector<Screen> screens = readLog(in);
    // Points into screens, which must therefore outlive it and stay unchanged.
    const Screen* chosen = nullptr;
    for (const Screen& screen : screens) {
      // A number takes precedence over a text, and either stops at the first match. With neither,
      // each screen replaces the one before, which leaves the last.
      if (entry != 0 ? screen.number == entry : !showing.empty() ? shows(screen, showing) : true) {
        chosen = &screen;
        if (entry != 0 || !showing.empty()) break;
      }
    }
    if (screens.empty()) fail(logPath + " holds no entry");
    // Reached with a null pointer only when a number or a text was given, so the message needs
    // just these two cases.
    if (!chosen)
      fail("no entry of " + logPath + " is " +
           (entry != 0 ? "screen " + std::to_string(entry) : "showing \"" + showing + "\""));
    // Opened only once an entry is chosen, so a bad log or a failed search leaves an existing
    // picture untouched.
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << drawSvg(*chosen, title);
    // Flushing here brings out errors of buffered writes while they can still be reported; a
    // failed open shows up here as well.
    if (!out.flush()) fail("cannot write " + outPath);
  } catch (const std::exception& error) {
    std::cerr << "screensvg: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
