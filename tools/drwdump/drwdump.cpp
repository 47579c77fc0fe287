// drwdump: prints a drawing file as the installer reads it: the header and what its check makes of
// it, the comment with the block the drawing list shows, and every record of the directory.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "binary/binary.h"
#include "install/drawing_comment.h"
#include "install/drawing_file.h"
#include "tool_cli.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using install::FieldRead;

// usageText finds the tool's name at column 7, so the second line must keep its seven blanks for
// the name to be replaced there.
constexpr const char* usage =
    "usage: drwdump FILE...   print each drawing's header, comment and records\n"
    "       drwdump --help | -h | --version\n"
    "\n"
    "The header check reads as the installer's: -1 unreadable, 0 not a drawing, 1 to 3 the kind, 4 any\n"
    "other kind (a converted copy reads as 4). The comment block is what the drawing list shows beside\n"
    "the name. Records are listed until the stored count or the end of the file; a record that runs past\n"
    "the end is reported where the file ends.\n"
    "Exit status: 0 printed, 1 a file cannot be read, 2 bad usage.\n";

// digits is a minimum, filled with zeros: hex(0x1F, 4) gives "0x001F", and a larger value is
// printed in full.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// Makes any byte string printable on one line: quotes and backslashes get a backslash, and bytes
// outside 20h to 7Eh become escapes, so a carriage return shows as \x0D.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    // As a signed char, a byte from 80h up would be negative and print with extra F digits.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* outcomeText(FieldRead outcome) {
  switch (outcome) {
    case FieldRead::complete:
      return "complete";
    case FieldRead::shortRead:
      return "the file ends inside it (short read)";
    case FieldRead::endOfFile:
      return "the file ends before it";
    case FieldRead::failed:
      return "read failure";
  }
  // Reached only for a value outside the enumerators; the switch has no default.
  return "?";
}

void printHeader(Bytes& bytes) {
  std::cout << "size " << bytes.size() << "\n";
  // The fixed offsets below are read only when the file holds a whole header.
  if (bytes.size() >= install::drawingLayout::headerSize) {
    const binary::Reader header(bytes);
    // The signature is the seven bytes at offsets 2 to 8, between the lead word and the middle
    // word at 9.
    const std::string signature(bytes.begin() + 2, bytes.begin() + 9);
    std::cout << "header: lead " << hex(header.word(0), 4) << ", signature " << quoted(signature)
              << ", middle " << hex(header.word(9), 4) << ", version " << header.word(11) << ", kind word "
              << hex(header.word(13), 4) << "\n";
    std::cout << "offsets: directory " << header.longWord(59) << ", comment " << header.longWord(67) << "\n";
  } else {
    std::cout << "header: shorter than the " << install::drawingLayout::headerSize << " bytes of a header\n";
  }
  // Runs for short files too, so the installer's own verdict is printed even when the fields above
  // could not be.
  install::MemoryDrawingFile file(bytes);
  std::cout << "header check: " << install::checkDrawingHeader(file) << "\n";
}

void printComment(Bytes& bytes) {
  install::MemoryDrawingFile file(bytes);
  char text[install::commentBufferSize];
  const install::CommentRead comment = install::readDrawingComment(file, text);
  if (comment.outcome != FieldRead::complete) {
    std::cout << "comment: " << outcomeText(comment.outcome) << "\n";
    return;
  }
  // The text is cut by textLength and not at a zero byte, so a zero inside it shows as \x00. The
  // stored length is printed beside it for comparison.
  std::cout << "comment: stored length " << comment.storedLength << ", text "
            << quoted(std::string_view(text, static_cast<std::size_t>(comment.textLength))) << "\n";
  char slot[install::commentSlotSize];
  install::formatComment(std::string_view(text, static_cast<std::size_t>(comment.textLength)), slot,
                         sizeof slot, install::commentWidth);
  std::cout << "comment block:\n";
  // Here the text does end at the first zero byte, because the view is built from a plain char
  // pointer.
  std::string_view block(slot);
  while (!block.empty()) {
    const std::size_t end = block.find("\r\n");
    std::cout << "  | " << block.substr(0, end) << "\n";
    // Steps over the line and its CR LF: from "AB\r\nCD", end is 2 and four bytes go, leaving
    // "CD". The last line has no CR LF, so the whole rest is removed and the loop ends.
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
  }
}

// How printing one record's items ended: all printed, a table with the wrong number of entries, or
// items running past the end of the file. The last two stop the listing, since the next record's
// place is then not established.
enum class Items { printed, notEight, cut };

// One record's items, printed as the format stores them.
Items printItems(install::DrawingFile& file, const install::DrawingRecordHeader& record, std::size_t fileSize,
                 std::uint64_t& position) {
  // On entry position is the offset just behind the record's header; after Items::printed it is
  // the offset just behind the items. With the other results the caller must not go on from it.
  const bool table = install::isTableRecord(record);
  if (table && record.itemCount != install::drawingLayout::tableEntries) return Items::notEight;
  if (record.format == 2 && !table) {
    std::cout << "    strings:";
    for (int i = 0; i < record.itemCount; ++i) {
      std::uint8_t length[2];
      if (install::readField(file, length, 2) != FieldRead::complete) return Items::cut;
      const std::size_t n = binary::Reader(length).word(0);
      // Each string is a two-byte length and then its bytes, so one of 5 bytes at offset 100 moves
      // position to 107. The check comes before the string is allocated and read.
      position += 2 + n;
      if (position > fileSize) return Items::cut;
      std::string text(n, '\0');
      install::readField(file, text.data(), static_cast<int>(n));
      std::cout << " " << quoted(text);
    }
    std::cout << "\n";
    return Items::printed;
  }
  const std::uint64_t count = install::fixedItemBytes(record);
  position += count;
  // Checked before the allocation, so a record that claims more items than the file holds cannot
  // ask for memory to match. The 64-bit position keeps the sum from wrapping at 32 bits.
  if (position > fileSize) return Items::cut;
  std::vector<std::uint8_t> items(count);
  if (count > 0) install::readField(file, items.data(), static_cast<int>(count));
  const bool words = table || record.format == 1 || record.format == 3;
  std::cout << (words ? "    words:" : count > 0 ? "    bytes:" : "    (no item bytes)");
  const binary::Reader itemBytes(items);
  // Words advance two bytes at a time and print in decimal. Single bytes print as two hex digits,
  // with substr(2) dropping the "0x": 10 shows as 0A.
  for (std::size_t i = 0; i < items.size(); i += words ? 2 : 1) {
    std::cout << " " << (words ? std::to_string(itemBytes.word(i)) : hex(items[i], 2).substr(2));
  }
  std::cout << "\n";
  return Items::printed;
}

void printRecords(Bytes& bytes) {
  install::MemoryDrawingFile file(bytes);
  std::uint8_t field[6];
  // The directory offset takes four bytes, all of which must be in the file. Otherwise 0 stands in
  // for it, and the test below ends the listing before anything is read from there.
  const bool hasDirectoryField = bytes.size() >= install::drawingLayout::directoryField + 4;
  const std::uint32_t directory =
      hasDirectoryField ? binary::Reader(bytes).longWord(install::drawingLayout::directoryField) : 0;
  file.seek(directory);
  if (!hasDirectoryField || install::readField(file, field, 2) != FieldRead::complete) {
    std::cout << "records: the file ends before the record count\n";
    return;
  }
  const unsigned count = binary::Reader(field).word(0);
  std::cout << "records: " << count << "\n";
  // Tracks the file offset for the messages, starting behind the two-byte count. With the
  // directory at 1000, the first record is listed at 1002 and its items begin at 1008.
  std::uint64_t position = directory + 2;
  for (unsigned n = 1; n <= count; ++n) {
    if (install::readField(file, field, 6) != FieldRead::complete) {
      std::cout << "  record " << n << " at " << position << ": the file ends inside its header\n";
      return;
    }
    const binary::Reader fields(field);
    const install::DrawingRecordHeader record{fields.word(0), fields.word(2), fields.word(4)};
    const char* name = record.type == install::drawingLayout::typefaceTableType ? " (typeface table)"
                       : record.type == install::drawingLayout::kindTableType   ? " (typeface kinds)"
                                                                                : "";
    std::cout << "  record " << n << " at " << position << ": type " << record.type << name << ", format "
              << record.format << ", count " << record.itemCount << "\n";
    position += 6;
    const Items items = printItems(file, record, bytes.size(), position);
    if (items == Items::notEight) {
      std::cout << "    not 8 entries: the installer leaves this drawing unchanged\n";
      return;
    }
    if (items == Items::cut) {
      std::cout << "    the file ends inside its items\n";
      return;
    }
    // Puts the file at the tracked offset, so the next header is read from the very place the
    // listing names.
    file.seek(static_cast<std::uint32_t>(position));
  }
}

// Prints one file and returns its exit status. An unreadable file is reported before the heading,
// so standard output gets nothing for it.
int dump(const std::string& path, bool heading) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "drwdump: cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  Bytes bytes(text.begin(), text.end());
  if (heading) std::cout << "== " << path << "\n";
  printHeader(bytes);
  printComment(bytes);
  printRecords(bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = toolcli::programName(argv[0]);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help and version count only as the sole argument; beside a file name they fall through to the
  // unknown option message.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << toolcli::usageText(usage, "drwdump", name);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << toolcli::versionText(name);
    return 0;
  }
  if (args.empty()) {
    std::cerr << toolcli::usageText(usage, "drwdump", name);
    return toolcli::usageError;
  }
  // All arguments are checked before the first file is dumped, so a mistyped option prints no
  // partial output. A lone "-" passes as a file name.
  for (const std::string& arg : args) {
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << name << ": unknown option " << arg << " (see --help)\n";
      return toolcli::usageError;
    }
  }
  int status = 0;
  // The OR keeps a 1 from any file while the remaining files are still printed.
  for (const std::string& path : args) status |= dump(path, args.size() > 1);
  return status;
}
