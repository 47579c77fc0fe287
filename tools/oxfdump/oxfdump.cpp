// oxfdump: prints a host font file (.OXF) field by field, deterministically, so that two files can
// be compared with diff.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "binary/binary.h"
#include "hostfont/host_format.h"
#include "tool_cli.h"

namespace {

namespace format = hostfont::format;

// The promise that output depends only on the file's bytes is what makes dumps comparable: print
// nothing here that varies by path, time or machine.
constexpr const char* usage = R"(usage: oxfdump FILE.OXF

Prints a host font file: every header field by name, the short face name, the code page block with
both page records, the slot table entries that differ from the page's default slot, every character
slot that was written (all-zero slots are only counted), and the outline font copy's length, its two
rounded header fields and a checksum. The output depends only on the file's bytes.

Exit status: 0 printed, 1 the file cannot be read or is cut short or malformed, 2 bad usage.

Options:
  -h, --help  this text
  --version   the version
)";

using binary::Reader;

// Positions that contradict each other; a field outside the file throws binary::OutOfRange.
struct Malformed {};

// digits is a minimum with leading zeros: hex(0x41, 4) gives "0041h", while hex(0x1234, 2) still
// gives all four digits.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", digits, value);
  return text;
}

void line(const char* name, const std::string& value) {
  std::printf("  %-20s %s\n", name, value.c_str());
}

// Decides how a field is read and shown. The same two bytes FFFFh come out as 65535 for word, -1
// for signedWord and FFFFh for flags.
enum class Kind { word, signedWord, flags, byte, longWord };

struct Field {
  int offset;
  Kind kind;
  const char* name;
};

// The order here is the order of printing. A new field needs only a row with its offset and the
// kind that matches its width.
constexpr Field headerFields[] = {
    {format::formatWord, Kind::word, "format"},
    {format::versionWord, Kind::word, "version"},
    {format::headerSizeWord, Kind::word, "header size"},
    {format::kindWord, Kind::word, "kind"},
    {format::faceNumber, Kind::word, "face number"},
    {format::namePosition, Kind::word, "name position"},
    {format::reservedWord22, Kind::word, "word at 22"},
    {format::styleFlags, Kind::flags, "style flags"},
    {format::shapeFlags, Kind::flags, "shape flags"},
    {format::kindByte, Kind::byte, "byte at 28"},
    {format::outlineWord22, Kind::word, "outline word 22"},
    {format::reservedWord31, Kind::word, "word at 31"},
    {format::reservedWord33, Kind::word, "word at 33"},
    {format::outlineResolution, Kind::word, "outline resolution"},
    {format::lengthUnits, Kind::word, "length units"},
    {format::baseLine, Kind::signedWord, "base line"},
    {format::capHeight, Kind::signedWord, "cap height"},
    {format::xHeight, Kind::signedWord, "x height"},
    {format::ascent, Kind::signedWord, "ascent"},
    {format::descent, Kind::signedWord, "descent"},
    {format::outlineWord350, Kind::word, "outline word 350"},
    {format::widthOfX, Kind::signedWord, "width of X"},
    {format::pageBlockPos, Kind::longWord, "page block at"},
    {format::slotSizeWord, Kind::word, "slot size"},
    {format::recordTablePos, Kind::longWord, "record table at"},
    {format::outlineDataPos, Kind::longWord, "outline data at"},
};

std::string fieldValue(const Reader& file, const Field& field) {
  switch (field.kind) {
    case Kind::word:
      return std::to_string(file.word(field.offset));
    case Kind::signedWord:
      return std::to_string(file.signedWord(field.offset));
    case Kind::flags:
      return hex(file.word(field.offset), 4);
    case Kind::byte:
      return std::to_string(file.byte(field.offset));
    case Kind::longWord:
      return std::to_string(file.longWord(field.offset));
  }
  // Every enumerator returns above; this only gives the function a value on the remaining path.
  return {};
}

void printHeader(const Reader& file) {
  std::printf("header\n");
  std::string signature;
  for (int k = 0; k < format::signatureLength; ++k) signature += static_cast<char>(file.byte(k));
  // A wrong signature is remarked on but does not stop the dump, so the other fields can still be
  // compared.
  line("signature", "\"" + signature + "\"" + (signature == format::signature ? "" : " (not a host font)"));
  for (const Field& field : headerFields) line(field.name, fieldValue(file, field));
  std::string tail;
  for (int k = 0; k < format::reservedTailLength; ++k)
    tail += hex(file.byte(format::reservedTail + k), 2) + " ";
  // Drops the space left after the last byte.
  tail.pop_back();
  line("bytes 67 to 78", tail);
}

void printName(const Reader& file) {
  const std::uint16_t at = file.word(format::namePosition);
  std::string name;
  // The name has no stored length and runs to a zero byte. Without one, the read goes past the end
  // of the file and throws binary::OutOfRange, which ends the loop.
  for (std::size_t k = at; file.byte(k) != 0; ++k) name += static_cast<char>(file.byte(k));
  std::printf("face name \"%s\"\n", name.c_str());
}

// The codes whose slot table entries point away from the default slot, by slot.
using CodesOfSlot = std::map<unsigned, std::vector<unsigned>>;

// Prints both page records and collects in codes which codes lead to which slot. It has to run
// before printSlots, which prints those lists beside the slots.
void printCodePages(const Reader& file, CodesOfSlot& codes) {
  const std::uint32_t block = file.longWord(format::pageBlockPos);
  std::printf("code page block at %u: lead", block);
  for (int k = 0; k < format::blockLeadSize; ++k) std::printf(" %s", hex(file.byte(block + k), 2).c_str());
  std::printf("\n");
  for (int p = 0; p < format::pageCount; ++p) {
    // The records follow the lead bytes directly and have a fixed size, so the position of record
    // p can be computed.
    const std::size_t record =
        block + format::blockLeadSize + format::pageRecordSize * static_cast<std::size_t>(p);
    const unsigned number = file.byte(record);
    const unsigned first = file.word(record + 2);
    const unsigned last = file.word(record + 4);
    const unsigned defaultSlot = file.word(record + 6);
    // Counted from the start of the block, not of the file, hence the block + table below.
    const std::uint32_t table = file.longWord(record + 8);
    std::printf("page record %d: page %u, byte %u, codes %s to %s, default slot %u, slot table at +%u\n",
                p + 1, number, file.byte(record + 1), hex(first, 2).c_str(), hex(last, 2).c_str(),
                defaultSlot, table);
    // A last code below the first ends the loop at once. A span of more than 256 codes appears in
    // the line above, but its entries are not walked.
    for (unsigned code = first; code <= last && last - first < 256; ++code) {
      // The table starts at the first code and has two bytes per code: with first 20h, code 45h is
      // entry 37, at byte 74 of the table.
      const unsigned slot = file.word(block + table + 2 * (code - first));
      // Entries on the default slot say nothing about a single code and would swamp both this list
      // and that slot's codes.
      if (slot == defaultSlot) continue;
      std::printf("  %s -> slot %u\n", hex(number << 8 | code, 4).c_str(), slot);
      // The page number goes in the high byte: page 1 with code E9h becomes 01E9h.
      codes[slot].push_back(number << 8 | code);
    }
  }
}

// Goes through the slots lying between the record table and the outline data. The file stores no
// count here, so it is worked out from those two positions.
void printSlots(const Reader& file, CodesOfSlot& codes) {
  const std::uint32_t records = file.longWord(format::recordTablePos);
  const std::uint32_t end = file.longWord(format::outlineDataPos);
  // The subtraction below is unsigned and would wrap to a huge count if the positions were the
  // wrong way round.
  if (end < records) throw Malformed{};
  const std::uint32_t count = (end - records) / format::slotSize;
  unsigned empty = 0;
  // The division drops a remainder, so leftover bytes are not printed as a slot but are remarked
  // on here.
  std::printf("slots: %u from %u to %u%s\n", count, records, end,
              (end - records) % format::slotSize ? " (not a whole number of slots)" : "");
  for (std::uint32_t slot = 0; slot < count; ++slot) {
    const std::size_t at = records + static_cast<std::size_t>(slot) * format::slotSize;
    bool zero = true;
    // Reads every byte of the slot, so a table said to reach beyond the file stops with
    // binary::OutOfRange instead of running on through count.
    for (int k = 0; k < format::slotSize; ++k) zero = zero && file.byte(at + k) == 0;
    if (zero) {
      ++empty;
      continue;
    }
    // Makes an empty list for a slot that no table entry named; it is then shown with "none"
    // unless the next line adds a code.
    std::vector<unsigned>& slotCodes = codes[slot];
    // Slots below firstExtraSlot belong to consecutive codes by position alone, slot 0 to
    // firstPageZeroCode itself. That code goes in front of those found in the tables.
    if (slot < format::firstExtraSlot) slotCodes.insert(slotCodes.begin(), format::firstPageZeroCode + slot);
    std::string codeText;
    for (unsigned code : slotCodes) {
      codeText += ' ';
      codeText += hex(code, 4);
    }
    std::printf("  slot %3u width %6d x %6d y %6d w %6d h %6d index %5u word %u codes%s\n", slot,
                file.signedWord(at + format::slotSetWidth), file.signedWord(at + format::slotMinX),
                file.signedWord(at + format::slotMinY), file.signedWord(at + format::slotWidth),
                file.signedWord(at + format::slotHeight), file.word(at + format::slotIndex),
                file.word(at + format::slotReserved), codeText.empty() ? " none" : codeText.c_str());
  }
  std::printf("  %u empty slots\n", empty);
}

// The copy runs from its position to the end of the file. It is summed up by length and checksum,
// so a difference in its content shows in a diff as one changed line.
void printOutlineCopy(const Reader& file) {
  const std::uint32_t at = file.longWord(format::outlineDataPos);
  // A position equal to the file size is allowed and means an empty copy, whose checksum is the
  // untouched start value 811C9DC5.
  if (at > file.size()) throw Malformed{};
  const std::size_t length = file.size() - at;
  std::uint32_t checksum = 2166136261u;  // FNV-1a
  // The multiplication is meant to wrap at 32 bits; each byte is mixed in before it, which makes
  // the result depend on the order of the bytes.
  for (std::size_t k = at; k < file.size(); ++k) checksum = (checksum ^ file.byte(k)) * 16777619u;
  std::printf("outline copy: %zu bytes at %u, checksum %08X\n", length, at, checksum);
  // The two fields take bytes 12 to 15 and 16 to 17 of the copy, so 18 bytes are the least that
  // holds both. A shorter copy is not treated as an error.
  if (length >= 18)
    std::printf("  load size %u, character buffer size %u\n", file.bigLong(at + 12), file.bigWord(at + 16));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = toolcli::programName(argv[0]);
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << toolcli::usageText(usage, "oxfdump", name);
      return 0;
    }
    if (a == "--version") {
      std::cout << toolcli::versionText(name);
      return 0;
    }
    // Unlike in olnforge, a lone "-" is refused here as well: the dump needs a named file.
    if (!a.empty() && a[0] == '-') {
      std::cerr << name << ": unknown option " << a << " (see --help)\n";
      return toolcli::usageError;
    }
    if (!path.empty()) {
      std::cerr << name << ": unexpected argument " << a << " (see --help)\n";
      return toolcli::usageError;
    }
    path = a;
  }
  if (path.empty()) {
    // With no file named, the whole usage text goes to standard error, so standard output stays
    // empty.
    std::cerr << toolcli::usageText(usage, "oxfdump", name);
    return toolcli::usageError;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "oxfdump: " << path << ": cannot be read\n";
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const Reader file(bytes);
  std::printf("%zu bytes\n", file.size());
  // Each step prints as it reads, so a damaged file still shows everything up to the point where
  // reading failed.
  try {
    printHeader(file);
    printName(file);
    CodesOfSlot codes;
    printCodePages(file, codes);
    printSlots(file, codes);
    printOutlineCopy(file);
    // Leaves from inside the try block, so the code after the handlers runs only when one of them
    // caught something.
    return 0;
  } catch (const binary::OutOfRange&) {
  } catch (const Malformed&) {
  }
  // Pushes out the partial dump first, so that the message follows it when both streams go to the
  // same place.
  std::fflush(stdout);
  std::cerr << "oxfdump: " << path << ": cut short or malformed\n";
  return 1;
}
