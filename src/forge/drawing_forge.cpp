/*
 * Turns the text form of a drawing into a description, and a description into the bytes of a file.
 * Parsing goes line by line: each line is cut into tokens, and a short-lived parser applies them
 * to the description. Building lays out the header, the comment and the record directory, in that
 * order. Optional fields of the description win over the values worked out here, so a file can be
 * built whose stored counts and offsets disagree with its contents.
 */
#include "forge/drawing_forge.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "binary/binary.h"
#include "install/drawing_file.h"

namespace install {

namespace {

// A count word, then for each record three header words and its items, with no padding. A first
// record holding three words has its header at offset 2 and its items at 8 to 13, so the next
// record starts at 14.
std::vector<std::uint8_t> directoryBytes(const DrawingDescription& drawing) {
  std::vector<std::uint8_t> out;
  binary::GrowingWriter directory(out);
  directory.word(0, drawing.recordCount.value_or(static_cast<std::uint16_t>(drawing.records.size())));
  for (const ForgedRecord& record : drawing.records) {
    const std::size_t at = out.size();
    directory.word(at, record.type);
    directory.word(at + 2, record.format);
    directory.word(at + 4, record.itemCount.value_or(defaultItemCount(record)));
    directory.bytes(at + 6, record.items);
  }
  return out;
}

// --- The text form ---------------------------------------------------------------------------------

struct Token {
  std::string text;
  // Keeps a quoted "count" or "words" apart from the bare keyword, so any text can be given as a
  // string.
  bool quoted = false;
};

bool unescape(std::string_view body, std::string& out, std::string& error) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      out += body[i];
      continue;
    }
    if (++i == body.size()) return error = "a backslash ends the text", false;
    switch (body[i]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
        out += '\0';
        break;
      case 'x': {
        // substr cannot throw here: i is on the x, so i + 1 is at most the size. A cut-off escape
        // just gives fewer than two characters.
        const std::string hex(body.substr(i + 1, 2));
        if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          return error = "\\x needs two hex digits", false;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        // Stops on the last digit; the loop's own step then moves past it. For \x41 this adds one
        // character, A.
        i += 2;
        break;
      }
      default:
        out += body[i];
        break;
    }
  }
  return true;
}

// Splits one line at blanks and stops at a "#" outside quotes. A carriage return counts as a
// blank, so lines ending in CR LF parse the same. A quote also ends a bare word, with no blank
// needed between them.
bool tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      std::size_t end = i + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      // An escaped character is skipped as a pair, so \" does not close the text. A backslash at
      // the very end can carry `end` one past the size, hence >= and not ==.
      if (end >= line.size()) return error = "a text has no closing quote", false;
      Token token{"", true};
      if (!unescape(line.substr(i + 1, end - i - 1), token.text, error)) return false;
      tokens.push_back(std::move(token));
      i = end + 1;
    } else {
      const std::size_t end = std::min(line.find_first_of(" \t\r#\"", i), line.size());
      tokens.push_back({std::string(line.substr(i, end - i)), false});
      i = end;
    }
  }
  return true;
}

// Base 0 leaves the radix to strtoull: 0x0403 gives 1027, and a leading 0 selects octal. The whole
// token must be used up, so 12x is refused. A number too large for 64 bits comes back as the
// largest value and fails the limit.
bool number(const Token& token, std::uint64_t limit, std::uint64_t& value, int base = 0) {
  if (token.quoted || token.text.empty()) return false;
  const char* text = token.text.c_str();
  char* end = nullptr;
  // strtoull takes a sign and wraps negative numbers round to large positive ones, so signs are
  // refused first.
  if (text[0] == '-' || text[0] == '+') return false;
  value = std::strtoull(text, &end, base);
  return *end == '\0' && value <= limit;
}

// Applies the tokens of one line. It keeps references to the tokens and the error text, so both
// must outlive it, and parse needs at least one token.
class LineParser {
 public:
  LineParser(const std::vector<Token>& tokens, std::string& error) : tokens_(tokens), error_(error) {}

  bool parse(DrawingDescription& drawing) {
    const std::string& key = tokens_[0].text;
    if (key == "record") return parseRecord(drawing);
    if (key == "signature" || key == "comment") {
      if (tokens_.size() != 2 || !tokens_[1].quoted) return fault(key + " takes one quoted text");
      (key == "signature" ? drawing.signature : drawing.comment) = tokens_[1].text;
      return true;
    }
    std::uint64_t value = 0;
    const bool wide = key == "comment-at" || key == "directory-at" || key == "size";
    // The number is checked before the key is looked up, so both casts below keep the full value
    // for the keys that use them.
    if (tokens_.size() != 2 || !number(tokens_[1], wide ? UINT32_MAX : UINT16_MAX, value))
      return fault(key + " takes one number of " + (wide ? "32" : "16") + " bits");
    const auto word = static_cast<std::uint16_t>(value);
    const auto doubleWord = static_cast<std::uint32_t>(value);
    if (key == "lead")
      drawing.lead = word;
    else if (key == "middle")
      drawing.middle = word;
    else if (key == "version")
      drawing.version = word;
    else if (key == "kind")
      drawing.kind = word;
    else if (key == "comment-length")
      drawing.commentLength = word;
    else if (key == "record-count")
      drawing.recordCount = word;
    else if (key == "comment-at")
      drawing.commentAt = doubleWord;
    else if (key == "directory-at")
      drawing.directoryAt = doubleWord;
    else if (key == "size")
      drawing.size = doubleWord;
    else
      return fault("unknown setting \"" + key + "\"");
    return true;
  }

 private:
  // Returns false so that a caller can set the error and leave in one statement.
  bool fault(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // `section` remembers the last keyword and decides how the tokens after it are read. Sections
  // may repeat and mix, and their items are stored in the order given. The record is added only at
  // the end, so a faulty line leaves none behind.
  bool parseRecord(DrawingDescription& drawing) {
    ForgedRecord record;
    std::uint64_t value = 0;
    if (tokens_.size() < 3 || !number(tokens_[1], UINT16_MAX, value))
      return fault("record needs TYPE FORMAT");
    record.type = static_cast<std::uint16_t>(value);
    if (!number(tokens_[2], UINT16_MAX, value)) return fault("record needs TYPE FORMAT");
    record.format = static_cast<std::uint16_t>(value);
    std::string section;
    for (std::size_t i = 3; i < tokens_.size(); ++i) {
      const Token& token = tokens_[i];
      if (!token.quoted && (token.text == "count" || token.text == "words" || token.text == "bytes" ||
                            token.text == "strings")) {
        section = token.text;
        continue;
      }
      if (section == "count") {
        if (!number(token, UINT16_MAX, value)) return fault("count takes a 16-bit number");
        record.itemCount = static_cast<std::uint16_t>(value);
        // count takes a single number; a further one needs a new keyword before it.
        section.clear();
      } else if (section == "words") {
        if (!number(token, UINT16_MAX, value)) return fault("\"" + token.text + "\" is not a 16-bit word");
        binary::GrowingWriter(record.items).appendWord(static_cast<std::uint16_t>(value));
        ++record.words;
      } else if (section == "bytes") {
        if (!number(token, 0xFF, value, 16)) return fault("\"" + token.text + "\" is not a hex byte");
        record.items.push_back(static_cast<std::uint8_t>(value));
      } else if (section == "strings") {
        // The length is stored in a 16-bit word before the text, which sets the limit. "Ground
        // floor" takes 2 + 12 = 14 bytes.
        if (!token.quoted || token.text.size() > UINT16_MAX) return fault("strings takes quoted texts");
        binary::GrowingWriter(record.items).appendWord(static_cast<std::uint16_t>(token.text.size()));
        record.items.insert(record.items.end(), token.text.begin(), token.text.end());
        ++record.strings;
      } else {
        return fault("\"" + token.text + "\" needs count, words, bytes or strings before it");
      }
    }
    // The section is still open only if the line ended before count got its number.
    if (section == "count") return fault("count takes a 16-bit number");
    drawing.records.push_back(std::move(record));
    return true;
  }

  const std::vector<Token>& tokens_;
  std::string& error_;
};

}  // namespace

// The table check comes first, so a table record counts 2-byte entries whatever its format says.
// Strings vary in length, so format 2 relies on the counter kept while parsing. Bytes that do not
// fill an item are not counted: 20 bytes in format 0 give 2, unless it is a table record.
std::uint16_t defaultItemCount(const ForgedRecord& record) {
  const DrawingRecordHeader header{record.type, record.format, 0};
  if (isTableRecord(header)) return static_cast<std::uint16_t>(record.items.size() / 2);
  switch (record.format) {
    case 0:
      return static_cast<std::uint16_t>(record.items.size() / 8);
    case 1:
    case 3:
      return static_cast<std::uint16_t>(record.items.size() / 2);
    case 2:
      return static_cast<std::uint16_t>(record.strings);
    default:
      return 0;
  }
}

ForgedRecord tableRecord(std::uint16_t type, const std::vector<std::uint16_t>& entries) {
  ForgedRecord record;
  record.type = type;
  record.format = 1;
  for (std::uint16_t entry : entries) binary::GrowingWriter(record.items).appendWord(entry);
  record.words = static_cast<int>(entries.size());
  return record;
}

std::vector<std::uint8_t> buildDrawing(const DrawingDescription& drawing) {
  std::vector<std::uint8_t> out(drawingLayout::headerSize, 0);
  binary::GrowingWriter file(out);
  file.word(0, drawing.lead);
  // Copies at most 6 characters into the zeroed header, so the byte at offset 8 stays NUL.
  std::memcpy(out.data() + 2, drawing.signature.data(), std::min<std::size_t>(drawing.signature.size(), 6));
  file.word(9, drawing.middle);
  file.word(11, drawing.version);
  file.word(drawingLayout::kindOffset, drawing.kind);

  const std::uint32_t commentAt = drawing.commentAt.value_or(drawingLayout::headerSize);
  std::vector<std::uint8_t> comment;
  binary::GrowingWriter(comment).word(
      0, drawing.commentLength.value_or(static_cast<std::uint16_t>(drawing.comment.size())));
  comment.insert(comment.end(), drawing.comment.begin(), drawing.comment.end());
  // Uses the bytes really stored, length word included, and not an overridden comment length. With
  // the 71-byte header, an 8-character comment puts the directory at 71 + 2 + 8 = 81.
  const auto directoryAt =
      drawing.directoryAt.value_or(static_cast<std::uint32_t>(commentAt + comment.size()));
  file.longWord(drawingLayout::directoryField, directoryAt);
  file.longWord(drawingLayout::commentField, commentAt);
  file.bytes(commentAt, comment);
  file.bytes(directoryAt, directoryBytes(drawing));
  // Comes last so that it applies to the finished file; a small size can cut into the directory,
  // the comment or even the header.
  if (drawing.size) out.resize(*drawing.size);
  return out;
}

// Starts from the defaults, dropping whatever `drawing` held. After a fault it keeps the settings
// of the lines before the bad one.
bool parseDrawingDescription(std::string_view text, DrawingDescription& drawing, std::string& error) {
  drawing = DrawingDescription{};
  int lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline; then end + 1 is past the size and the whole rest is
    // removed.
    text.remove_prefix(std::min(end + 1, text.size()));
    std::vector<Token> tokens;
    std::string fault;
    const bool parsed =
        tokenize(line, tokens, fault) && (tokens.empty() || LineParser(tokens, fault).parse(drawing));
    if (!parsed) {
      error = "line " + std::to_string(lineNumber) + ": " + fault;
      return false;
    }
  }
  return true;
}

}  // namespace install
