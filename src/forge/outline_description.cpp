// The text description of an outline font that olnforge and the tests write fonts from.
#include <charconv>
#include <sstream>

#include "forge/outline_forge.h"

namespace outline {

// Turns the text description of an outline font into a ForgeFont, and holds the help text for that
// format. parseFontDescription runs a Parser, which cuts the text into lines and the lines into
// tokens and hands them to statement(). That fills the font-wide fields until a 'char' opens a
// character; from there characterStatement() takes the lines until 'end'. Both depend on
// character_, whose null or non-null state picks the handler. Numbers are range-checked before
// they are narrowed, and a refused statement throws ForgeError with its line number. What the text
// leaves out stays as ForgeFont initialises it, for writeOutlineFont to resolve.
const char* const descriptionHelp =
    R"(Description format: one statement a line; '#' starts a comment; numbers are
decimal or 0x hexadecimal and may be negative.

Font statements (before the first 'char'; every one is optional):
  resolution N              outline units per em (default 1000)
  metric-resolution N       units of the set widths (written at offset 420)
  private-header-offset N   default 422 with a metric resolution, else 420
  font-id N                 default 1
  font-box X1 Y1 X2 Y2      default 0 0 1000 1000
  first-index N             index of the first character (default 0)
  layout-size N             default: the number of characters
  allowance N               precision allowance (default 0)
  directory-width 2|3       default 2 when every offset fits 16 bits
  directory-padding N       bytes between the entries and the constraint table
  required-load N           default: the end of the constraint table
  load-size N               default: the file size
  buffer-size N             default: the longest character
  poke OFFSET WIDTH VALUE   store VALUE big-endian in WIDTH (1, 2, 4) bytes, last of all
  xconstraint KEY=V ...     one x constraint (numbered from 2 in order), keys:
  yconstraint KEY=V ...       threshold=N (default 255) width=N ref=N adjust=N
                              min=N|unit  wide=ref,width,adjust (force 16-bit fields)

Characters, in directory order, each from 'char' to 'end'; 'char empty' alone is one without data:
  id N  width N             identity number and set width
  format N                  extra bits ORed into the computed format byte
  extension B ...           extension bytes (sets format bit 1)
  x V ...  y V ...          controlled coordinates in file order
  xedge FROM TO K           an edge with constraint number K; without any edge line an
  yedge FROM TO K             axis gets one edge from its origin entry to every other entry
  no-xedges  no-yedges      write no edges for the axis
  packed-edges              entry numbers as nibbles (format bit 4)
  xzone P P  yzone P P      a zone through two points, each one of: entry:I frac:F:I
                            wfrac:T:I below:V wbelow:V beyond:V wbeyond:V last
  xzone entries I J         the one-byte form through entries I and J
  point1 X Y  point2 X  point3 X Y  point4 X Y
                            box points, each axis one of: e:I (entry) v:N (value)
                            d:N (delta) = (unchanged); unset axes are unchanged
  next-x-zone  next-y-zone  step the zone after point 1 / point 2
  data B ...                bytes after the box (outline data, not read)
  raw B ...                 the character's whole data, replacing everything above
)";

namespace {

// One parser serves one run(): line_, font_ and character_ carry over from line to line and are
// not reset. It holds a view of the text, so the text must outlive it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  ForgeFont run() {
    std::size_t start = 0;
    // The test is <= so that a last line without a newline is still read. Empty text, or text
    // ending in a newline, gives one more empty line, which statement() ignores.
    while (start <= text_.size()) {
      std::size_t end = text_.find('\n', start);
      if (end == std::string_view::npos) end = text_.size();
      // Counted before the statement runs, since fail() reports line_; the first line is 1.
      ++line_;
      statement(tokens(text_.substr(start, end - start)));
      start = end + 1;
    }
    // Reported at the line of the open 'char', because line_ has reached the end of the text by
    // now and would point away from the cause.
    if (character_ != nullptr) throw ForgeError(characterLine_, "'char' without 'end'");
    return font_;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const { throw ForgeError(line_, message); }

  // Splits at white space, so tabs, repeated blanks and the carriage return of a CRLF line end all
  // vanish. A '#' cuts the line wherever it stands, even inside a word. A blank or comment line
  // gives an empty vector.
  static std::vector<std::string> tokens(std::string_view line) {
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::istringstream in{std::string(line)};
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
  }

  // The sign is taken off first, so that a hexadecimal number can be negative too: "-0x10" loses
  // its '-', then its "0x", is read as 16 in base 16 and becomes -16. Both limits are inclusive
  // and are tested after the sign is applied.
  std::int64_t number(std::string_view t, std::int64_t low, std::int64_t high) const {
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.remove_prefix(1);
    int base = 10;
    // Needs a digit after the prefix: a bare "0x" stays decimal, where reading stops at the 'x'
    // and the token is refused.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
      t.remove_prefix(2);
      base = 16;
    }
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // The end pointer must reach the end of the token, or "12abc" would pass as 12. A number too
    // large for 64 bits also ends here, through ec.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) fail("not a number: " + std::string(t));
    if (negative) v = -v;
    if (v < low || v > high) fail("number out of range: " + std::to_string(v));
    return v;
  }

  // The statement's own keyword is t[0], hence n + 1. Callers run this before they index t, which
  // keeps t[1] and later within the vector.
  void arity(const std::vector<std::string>& t, std::size_t n) const {
    if (t.size() != n + 1) fail("'" + t[0] + "' takes " + std::to_string(n) + " value(s)");
  }

  std::int64_t value(const std::vector<std::string>& t, std::int64_t low, std::int64_t high) const {
    arity(t, 1);
    return number(t[1], low, high);
  }

  // Takes signed and unsigned spellings alike: -1 and 255 both store 0xFF. A keyword with nothing
  // after it gives an empty vector, which for 'extension' and 'raw' still counts as set, as their
  // fields are optionals.
  std::vector<std::uint8_t> bytes(const std::vector<std::string>& t) const {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 1; i < t.size(); ++i)
      out.push_back(static_cast<std::uint8_t>(number(t[i], -128, 255)));
    return out;
  }

  // Keeps the order of the text; the values are neither sorted nor checked for duplicates, and the
  // order matters to originOf() in the writer.
  std::vector<std::int16_t> words(const std::vector<std::string>& t) const {
    std::vector<std::int16_t> out;
    for (std::size_t i = 1; i < t.size(); ++i)
      out.push_back(static_cast<std::int16_t>(number(t[i], -32768, 32767)));
    return out;
  }

  // Keys may come in any order, and a repeated key overwrites the earlier value. The width range
  // covers both signed and unsigned 16-bit spellings, as the writer stores only the low 16 bits:
  // -1 and 65535 end up as the same field. "min=unit" has to be tested before the numeric "min",
  // which would refuse the word.
  ForgeConstraint constraint(const std::vector<std::string>& t) const {
    ForgeConstraint c;
    for (std::size_t i = 1; i < t.size(); ++i) {
      const auto eq = t[i].find('=');
      if (eq == std::string::npos) fail("expected KEY=VALUE: " + t[i]);
      const std::string key = t[i].substr(0, eq);
      const std::string v = t[i].substr(eq + 1);
      if (key == "threshold")
        c.threshold = static_cast<std::uint8_t>(number(v, 0, 255));
      else if (key == "width")
        c.width = static_cast<std::int32_t>(number(v, -32768, 65535));
      else if (key == "ref")
        c.reference = static_cast<std::uint16_t>(number(v, 0, 65535));
      else if (key == "adjust")
        c.adjustment = static_cast<std::int16_t>(number(v, -32768, 32767));
      else if (key == "min" && v == "unit")
        c.minimumOneUnit = true;
      else if (key == "min")
        c.minimumUnits = static_cast<std::uint8_t>(number(v, 0, 255));
      else if (key == "wide") {
        // Walks the comma list: "ref,adjust" sets referenceWide, leaves "adjust" as the rest, sets
        // adjustmentWide and stops. Without a comma, substr(0, npos) takes all that is left. These
        // flags only force the wide form; a value too big for a byte gets it anyway in
        // writeConstraint().
        for (std::string_view rest = v; !rest.empty();) {
          const auto comma = rest.find(',');
          const std::string_view field = rest.substr(0, comma);
          if (field == "ref")
            c.referenceWide = true;
          else if (field == "width")
            c.widthWide = true;
          else if (field == "adjust")
            c.adjustmentWide = true;
          else
            fail("unknown wide field: " + std::string(field));
          rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        }
      } else {
        fail("unknown constraint key: " + key);
      }
    }
    return c;
  }

  // Splits at ':' and maps the word to the code that writeZonePoint() switches on, so the numbers
  // here and the cases there must change together. A token is not empty, hence parts[0] exists.
  ForgeZonePoint zonePoint(const std::string& t) const {
    std::vector<std::string> parts;
    std::istringstream in(t);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    const std::string& kind = parts[0];
    // Used on the left of a comma operator in the returns below: it runs first and throws on a
    // wrong count, so that parts[1] is read only when it is there.
    const auto need = [&](std::size_t n) {
      if (parts.size() != n + 1) fail("zone point '" + kind + "' takes " + std::to_string(n) + " value(s)");
    };
    if (kind == "last") return need(0), ForgeZonePoint{7, 0, 0};
    if (kind == "entry")
      return need(1), ForgeZonePoint{0, static_cast<std::int32_t>(number(parts[1], 0, 255)), 0};
    if (kind == "frac" || kind == "wfrac") {
      need(2);
      const bool word = kind == "wfrac";
      // For example "wfrac:1000:3" becomes code 2 with a = 1000 and b = 3, written as a keyed word
      // and a byte; "frac" has code 1 and its first number must fit a byte.
      return {word ? 2u : 1u, static_cast<std::int32_t>(number(parts[1], 0, word ? 65535 : 255)),
              static_cast<std::int32_t>(number(parts[2], 0, 255))};
    }
    // The word forms are signed and the byte forms are not, matching the one or two bytes that the
    // writer puts out for each code.
    static constexpr struct {
      const char* name;
      unsigned code;
      std::int64_t low, high;
    } offsets[] = {
        {"below", 3, 0, 255},
        {"wbelow", 4, -32768, 32767},
        {"beyond", 5, 0, 255},
        {"wbeyond", 6, -32768, 32767},
    };
    for (const auto& o : offsets) {
      if (kind == o.name)
        return need(1), ForgeZonePoint{o.code, static_cast<std::int32_t>(number(parts[1], o.low, o.high)), 0};
    }
    fail("unknown zone point: " + t);
  }

  ForgeZone zone(const std::vector<std::string>& t) const {
    arity(t, t.size() == 4 ? 3 : 2);
    ForgeZone z;
    if (t[1] == "entries") {
      // Both entry numbers stop at 15 because writeZones() packs them into the two halves of one
      // byte.
      z.byEntries = true;
      z.entryA = static_cast<std::uint8_t>(number(t[2], 0, 15));
      z.entryB = static_cast<std::uint8_t>(number(t[3], 0, 15));
    } else {
      z.first = zonePoint(t[1]);
      z.second = zonePoint(t[2]);
    }
    return z;
  }

  // The codes are the two-bit values writeBox() packs into its flag bytes, and they also decide
  // the operand size: 'e' one byte, 'v' a keyed word, 'd' one signed byte, '=' none. "d:-5"
  // therefore gives code 2 with value -5.
  ForgeBoxAxis boxAxis(const std::string& t) const {
    if (t == "=") return {3, 0};
    if (t.size() > 2 && t[1] == ':') {
      if (t[0] == 'e') return {0, static_cast<std::int32_t>(number(t.substr(2), 0, 255))};
      if (t[0] == 'v') return {1, static_cast<std::int32_t>(number(t.substr(2), -32768, 32767))};
      if (t[0] == 'd') return {2, static_cast<std::int32_t>(number(t.substr(2), -128, 127))};
    }
    fail("unknown box axis: " + t);
  }

  void edge(const std::vector<std::string>& t, std::optional<std::vector<ForgeEdge>>& edges) const {
    arity(t, 3);
    // An unset optional makes the writer generate the default edges, so the first edge line must
    // create the list. From then on only the listed edges are written for this axis.
    if (!edges) edges.emplace();
    edges->push_back({static_cast<std::uint8_t>(number(t[1], 0, 255)),
                      static_cast<std::uint8_t>(number(t[2], 0, 255)),
                      static_cast<unsigned>(number(t[3], 0, 2295))});
  }

  // Dispatches on character_ first, so the same word can mean different things inside and outside
  // a character: 'width' is known only inside. Font statements are accepted wherever no character
  // is open. A repeated single value overwrites the earlier one, while constraints and pokes add
  // up in the order of the text, which fixes the constraints' numbers.
  void statement(const std::vector<std::string>& t) {
    if (t.empty()) return;
    if (character_ != nullptr) return characterStatement(t);
    const std::string& k = t[0];
    ForgeFont& f = font_;
    if (k == "char") {
      f.characters.emplace_back();
      // The pointer stays valid because the vector grows only here, and this line is reached only
      // while no character is open.
      character_ = &f.characters.back();
      characterLine_ = line_;
      if (t.size() == 2 && t[1] == "empty") {
        character_->empty = true;
        // An empty character is complete at once; left open, it would swallow the following
        // statements and want an 'end'.
        character_ = nullptr;
      } else if (t.size() != 1)
        fail("'char' takes nothing or 'empty'");
    } else if (k == "resolution")
      f.outlineResolution = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "metric-resolution")
      f.metricResolution = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "private-header-offset")
      f.privateHeaderOffset = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "font-id")
      f.fontId = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "font-box") {
      arity(t, 4);
      for (int i = 0; i < 4; ++i) f.fontBox[i] = static_cast<std::int16_t>(number(t[i + 1], -32768, 32767));
    } else if (k == "first-index")
      f.firstIndex = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "layout-size")
      f.layoutSize = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "allowance")
      f.precisionAllowance = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "directory-width")
      f.directoryWidth = static_cast<unsigned>(value(t, 2, 3));
    else if (k == "directory-padding")
      f.directoryPadding = static_cast<unsigned>(value(t, 0, 65535));
    else if (k == "required-load")
      f.requiredLoadSize = static_cast<std::uint32_t>(value(t, 0, 0xFFFFFF));
    else if (k == "load-size")
      f.loadSize = static_cast<std::uint32_t>(value(t, 0, 0xFFFFFFFF));
    else if (k == "buffer-size")
      f.bufferSize = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "poke") {
      arity(t, 3);
      const auto width = static_cast<unsigned>(number(t[2], 1, 4));
      // The range check alone would let 3 through.
      if (width == 3) fail("poke width is 1, 2 or 4");
      // The value may be signed or unsigned, up to 32 bits. poke() stores just its low bytes, so
      // -1 with width 2 gives FF FF.
      f.pokes.push_back({static_cast<std::uint32_t>(number(t[1], 0, 0xFFFFFF)), width,
                         static_cast<std::uint32_t>(number(t[3], -0x80000000LL, 0xFFFFFFFFLL))});
    } else if (k == "xconstraint")
      f.xConstraints.push_back(constraint(t));
    else if (k == "yconstraint")
      f.yConstraints.push_back(constraint(t));
    else
      fail("unknown statement: " + k);
  }

  // Fills the open character. Lists such as x, data and raw are replaced when repeated, whereas
  // edge and zone lines append. 'no-xedges' and 'no-yedges' set an empty list, dropping edges
  // given before them, and this differs from giving no edge line at all.
  void characterStatement(const std::vector<std::string>& t) {
    ForgeCharacter& c = *character_;
    const std::string& k = t[0];
    if (k == "end") {
      arity(t, 0);
      // Closes the character, so the next line goes to statement() again.
      character_ = nullptr;
    } else if (k == "id")
      c.id = static_cast<std::uint16_t>(value(t, 0, 65535));
    else if (k == "width")
      c.setWidth = static_cast<std::int16_t>(value(t, -32768, 32767));
    else if (k == "format")
      c.extraFormat = static_cast<std::uint8_t>(value(t, 0, 255));
    else if (k == "extension")
      c.extension = bytes(t);
    else if (k == "x")
      c.x = words(t);
    else if (k == "y")
      c.y = words(t);
    else if (k == "xedge")
      edge(t, c.xEdges);
    else if (k == "yedge")
      edge(t, c.yEdges);
    else if (k == "no-xedges")
      c.xEdges.emplace();
    else if (k == "no-yedges")
      c.yEdges.emplace();
    else if (k == "packed-edges")
      c.packedEdges = true;
    else if (k == "xzone")
      c.xZones.push_back(zone(t));
    else if (k == "yzone")
      c.yZones.push_back(zone(t));
    else if (k == "point1" || k == "point3" || k == "point4") {
      arity(t, 2);
      // Turns the digit of the keyword into a row of the box: 'point3' has '3' at index 5, giving
      // row 2. 'point2' is handled apart, as it takes an X axis only.
      const int n = k[5] - '1';
      c.box[n][0] = boxAxis(t[1]);
      c.box[n][1] = boxAxis(t[2]);
    } else if (k == "point2")
      c.box[1][0] = boxAxis((arity(t, 1), t[1]));
    else if (k == "next-x-zone")
      c.nextXZone = true;
    else if (k == "next-y-zone")
      c.nextYZone = true;
    else if (k == "data")
      c.trailing = bytes(t);
    else if (k == "raw")
      c.rawData = bytes(t);
    else
      fail("unknown character statement: " + k);
  }

  std::string_view text_;
  int line_ = 0;
  ForgeFont font_;
  // The open character inside font_.characters, or null between characters; not owned.
  ForgeCharacter* character_ = nullptr;
  // Line of the most recent 'char', kept for the error about a missing 'end'.
  int characterLine_ = 0;
};

}  // namespace

// Throws ForgeError at the first bad statement, so a caller gets a whole font or none. The result
// owns its data and does not refer to the text.
ForgeFont parseFontDescription(std::string_view text) {
  return Parser(text).run();
}

}  // namespace outline
