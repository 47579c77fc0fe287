// Drawing files made from a small description: the fixtures of the tests and the fuzzer, the tool
// drwforge, and the drawings of the demo machine. Nothing in the installer itself uses this.
//
// The text form, one setting a line, "#" to the end of a line is a comment:
//   lead N | signature "TEXT" | middle N | version N | kind N       header fields (offsets 0, 2, 9, 11, 13)
//   comment "TEXT"                 the comment (C escapes \" \\ \r \n \t \xHH); none or "" stores length 0
//   comment-length N               the stored length, when it should differ from the text's
//   comment-at N | directory-at N  where they go (by default the comment follows the 71-byte header and
//                                  the record directory follows the comment)
//   record-count N                 the stored count, when it should differ from the records given
//   record TYPE FORMAT [count N] [words W ...] [bytes HH ...] [strings "TEXT" ...]
//                                  one record; its items are the words (16-bit), the bytes (hex) and the
//                                  length-prefixed strings in the order given; the count is worked out
//                                  from them unless given
//   size N                         the file cut or padded with zeros to N bytes
// Numbers are decimal or 0x hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace install {

struct ForgedRecord {
  std::uint16_t type = 0;
  std::uint16_t format = 0;
  std::optional<std::uint16_t> itemCount;  // as stored, when not the items' own count
  std::vector<std::uint8_t> items;         // the item bytes as stored
  int words = 0;
  int strings = 0;
};

struct DrawingDescription {
  std::uint16_t lead = 0;
  std::string signature = "kqtree";  // stored in 7 bytes: cut to 6 characters and a NUL
  std::uint16_t middle = 0;
  std::uint16_t version = 5;
  std::uint16_t kind = 3;
  std::string comment;
  std::optional<std::uint16_t> commentLength;
  std::optional<std::uint32_t> commentAt;
  std::optional<std::uint32_t> directoryAt;
  std::optional<std::uint16_t> recordCount;
  std::vector<ForgedRecord> records;
  std::optional<std::uint32_t> size;
};

// The count a record stores when none is given: the table entries, the 8-byte or 2-byte items of
// formats 0, 1 and 3, the strings of format 2, and 0 for any other format.
std::uint16_t defaultItemCount(const ForgedRecord& record);

// A record of the typeface table (type 454) or the typeface kind table (type 418) from its entries.
ForgedRecord tableRecord(std::uint16_t type, const std::vector<std::uint16_t>& entries);

std::vector<std::uint8_t> buildDrawing(const DrawingDescription& drawing);

// Reads the text form; on a fault returns false with "line N: what" in `error`.
bool parseDrawingDescription(std::string_view text, DrawingDescription& drawing, std::string& error);

// A demo machine's drawings: kind 3 with and without comments, with convertible typefaces and without,
// and drawings of other kinds that the list leaves out.
struct NamedDrawing {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<NamedDrawing> demoDrawings();

}  // namespace install
