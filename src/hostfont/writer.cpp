// One host font file: the header (written twice, the second time with the three positions known),
// the short face name, the code page block, the slots (convert.cpp) and the outline font's copy.
#include "hostfont/writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "binary/binary.h"
#include "dosfile/guard.h"
#include "hostfont/code_table.h"
#include "hostfont/file_io.h"
#include "outline/format.h"
#include "screen/state.h"
#include "screen/textbox.h"

namespace hostfont {

HostFontBuild hostFontBuild;

namespace {

// The numeric fields the writer reads; the rest of the header stays as it is in the file.
constexpr int longFields[] = {8, 12};
// A field read through OutlineHeader::word must be listed here or lie in the run below; otherwise
// its value comes back in file byte order.
constexpr int wordFields[] = {16, 18, 20, 22, 252, 254, 256, 258, 260};
constexpr int wordRunFirst = 328;  // thirteen words to 352, then eleven groups of three to 418
constexpr int wordRunLast = 418;

constexpr int copyBlockSize = 4096;
constexpr int lineCapacity = 79;
constexpr char familyKey[] = "tarnfamily=";
constexpr std::size_t familyKeyLength = sizeof familyKey - 1;
// The typeface number starts this many characters before the end of the description's path.
constexpr std::size_t typefaceNumberFromEnd = 8;

// Converts in place and must run once per field: on a little-endian machine a second pass would
// swap the bytes back.
void toNativeWord(std::uint8_t* at) {
  const std::uint16_t value = outline::format::be16(at);
  std::memcpy(at, &value, sizeof value);
}

void toNativeLong(std::uint8_t* at) {
  const std::uint32_t value = outline::format::be32(at);
  std::memcpy(at, &value, sizeof value);
}

std::int16_t headerWord(int offset) {
  return binary::Reader(hostFontBuild.header).signedWord(offset);
}

void putHeaderWord(int offset, std::int32_t value) {
  binary::Writer(hostFontBuild.header).word(offset, static_cast<std::uint16_t>(value));
}

std::uint16_t styleFlags(std::uint8_t style) {
  switch (style) {
    case 1:
      return format::styleOf1;
    case 4:
      return format::styleOf4;
    case 5:
      return format::styleOf5;
    default:
      return 0;
  }
}

std::uint16_t shapeFlags(const OutlineHeader& outline) {
  // The limits themselves give no flag: 256 and -256 leave it clear, 257 sets it. For the byte,
  // 90h has the high nibble 9 and sets its flag, 8Fh does not.
  const std::int16_t word = outline.signedWord(outlineField::shapeWord);
  std::uint16_t flags = (word > 256 || word < -256) ? format::shapeWordBeyond256 : 0;
  if ((outline.bytes[outlineField::shapeByte] >> 4) >= 9) flags |= format::shapeHighNibble;
  return flags;
}

// Every field but the face number, the metrics and the positions.
void fillHeader(const OutlineHeader& outline) {
  std::uint8_t* h = hostFontBuild.header;
  std::memcpy(h, format::signature, format::signatureLength);
  putHeaderWord(format::formatWord, 1);
  putHeaderWord(format::versionWord, 1);
  putHeaderWord(format::headerSizeWord, format::headerSize);
  putHeaderWord(format::kindWord, 3);
  putHeaderWord(format::namePosition, format::headerSize);
  putHeaderWord(format::reservedWord22, 0);
  putHeaderWord(format::styleFlags, styleFlags(outline.bytes[outlineField::styleByte]));
  putHeaderWord(format::shapeFlags, shapeFlags(outline));
  h[format::kindByte] = 4;
  putHeaderWord(format::outlineWord22, outline.word(outlineField::hostWord));
  putHeaderWord(format::reservedWord31, 0);
  putHeaderWord(format::reservedWord33, 0);
  putHeaderWord(format::outlineResolution, outline.word(outline::format::outlineResolution));
  putHeaderWord(format::lengthUnits, format::lengthUnitsPerEm);
  putHeaderWord(format::baseLine, 0);
  // Held in 32 bits so that the negation cannot overflow: -32768 becomes 32768 and is stored as
  // 8000h.
  const std::int32_t extent = outline.signedWord(outlineField::extentWord);
  putHeaderWord(format::outlineWord350, extent < 0 ? -extent : extent);
  putHeaderWord(format::slotSizeWord, format::slotSize);
  std::memset(h + format::reservedTail, 0, format::reservedTailLength);
}

// The first call puts 79 bytes in place so that the name can follow them; the second overwrites
// them once the positions and metrics are known. Each call leaves the file at offset 79, so
// whoever writes at the end next must seek there first.
void writeHeader(platform::Stream& host) {
  screen::setMessageArgument(hostFontBuild.hostFontPath);
  detail::seekTo(host, 0);
  detail::writeAll(host, hostFontBuild.header, format::headerSize);
}

// The block's lead, both page records and slot tables full of default slots; the characters fill
// in their entries before it is written.
void buildCodePageBlock(std::int32_t blockPos) {
  HostFontBuild& b = hostFontBuild;
  binary::Writer header(b.header);
  header.longWord(format::pageBlockPos, static_cast<std::uint32_t>(blockPos));
  // The records follow the block directly. The block takes 29 + 2 * (248 + 137) = 799 bytes, so a
  // ten-letter name puts it at 79 + 10 + 1 = 90 and the records at 889.
  header.longWord(format::recordTablePos, static_cast<std::uint32_t>(blockPos + format::pageBlockSize));
  std::fill(b.pageBlock.begin(), b.pageBlock.end(), std::uint8_t{0});
  std::memcpy(b.pageBlock.data(), format::blockLead, format::blockLeadSize);
  binary::Writer block(b.pageBlock);
  for (int p = 0; p < format::pageCount; ++p) {
    const format::CodePage& page = format::codePages[p];
    const std::size_t record = format::blockLeadSize + static_cast<std::size_t>(format::pageRecordSize) * p;
    block.byte(record, page.number);
    block.byte(record + 1, 1);
    block.word(record + 2, page.first);
    block.word(record + 4, page.last);
    block.word(record + 6, page.defaultSlot);
    block.longWord(record + 8, page.tablePos);
    // tablePos counts from the block's start, so it indexes pageBlock directly; entry k belongs to
    // code first + k. The first page's 248 entries fill bytes 29 to 524 and the second page's
    // begin at 525.
    for (int k = 0; k < page.entries(); ++k) block.word(page.tablePos + 2 * k, page.defaultSlot);
  }
}

// A field whose lowest byte is above 7Fh goes up to the next multiple of 256.
std::uint32_t roundedUp(std::uint32_t value, std::uint32_t mask) {
  if ((value & 0xFF) <= 0x7F) return value;
  // 1280h becomes 1300h, while 127Fh has already been returned unchanged. The mask keeps the
  // result within the field's width.
  return ((value & ~0xFFu) + 0x100) & mask;
}

// Works on bytes fresh from the file, so the fields are still big-endian here, unlike those in
// OutlineHeader. Reader and writer share the block, and each field is read before it is
// overwritten.
void adjustFirstBlock(std::span<std::uint8_t> block) {
  const binary::Reader fields(block);
  binary::Writer rounded(block);
  rounded.bigLong(outline::format::loadSize,
                  roundedUp(fields.bigLong(outline::format::loadSize), 0xFFFFFFFF));
  rounded.bigWord(
      outline::format::characterBufferSize,
      static_cast<std::uint16_t>(roundedUp(fields.bigWord(outline::format::characterBufferSize), 0xFFFF)));
}

// The decimal digits at `text`, 0 when there are none; large values stop growing.
int decimalAt(const char* text) {
  long value = 0;
  // Capping inside the loop keeps the product at 9999999 or less, so a long run of digits cannot
  // overflow.
  for (; *text >= '0' && *text <= '9'; ++text) value = std::min(value * 10 + (*text - '0'), 999999L);
  return static_cast<int>(value);
}

int typefaceNumberOf(const char* descriptionPath) {
  const std::size_t length = std::strlen(descriptionPath);
  // A path ending in AB1234.TDF leaves 1234.TDF, and the digits stop at the dot: 1234. A path of
  // eight characters or fewer is read from its start.
  return decimalAt(descriptionPath + (length > typefaceNumberFromEnd ? length - typefaceNumberFromEnd : 0));
}

// A "tarnfamily=" line gives the face number; other lines leave it.
void examineLine(const char* line, int length, int typefaceNumber, std::uint16_t& faceNumber) {
  if (length < static_cast<int>(familyKeyLength) || std::memcmp(line, familyKey, familyKeyLength) != 0)
    return;
  const char* value = line + familyKeyLength;
  while (*value == ' ' || *value == '\t') ++value;
  const int family = decimalAt(value);
  const int converted = install::convertTypefaceNumber(typefaceNumber, family);
  // A conversion result of 0 stands for no match, and the family number is then used as it is. A
  // later family line replaces the result of an earlier one.
  faceNumber = static_cast<std::uint16_t>(converted != 0 ? converted : family);
}

}  // namespace

std::uint16_t OutlineHeader::word(int offset) const {
  std::uint16_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

std::uint32_t OutlineHeader::longWord(int offset) const {
  std::uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

void abandonBuild() {
  throw BuildAbandoned{};
}

// Reads from where the stream stands, so it must be at the font's first byte. An empty file
// abandons without a message, one of 1 to 419 bytes with the short-read message.
void readOutlineHeader(platform::Stream& outline, OutlineHeader& header) {
  screen::setMessageArgument(hostFontBuild.outlinePath);
  detail::readExactly(outline, header.bytes, outlineHeaderSize, detail::AtEnd::silent);
  for (int offset : longFields) toNativeLong(header.bytes + offset);
  for (int offset : wordFields) toNativeWord(header.bytes + offset);
  for (int offset = wordRunFirst; offset <= wordRunLast; offset += 2) toNativeWord(header.bytes + offset);
}

std::string hostFontName(const std::string& outlinePath) {
  std::string name = outlinePath;
  // The dot stays: QV001234.OLN becomes QV001234.OXF. The minimum stops the start from wrapping
  // below zero, so a path shorter than three characters is replaced whole.
  name.replace(name.size() - std::min<std::size_t>(name.size(), 3), 3, "OXF");
  return name;
}

std::uint16_t readFaceNumber(const char* descriptionPath) {
  screen::setMessageArgument(descriptionPath);
  dosfile::StreamPtr file;
  if (dosfile::guardedOpen(descriptionPath, dosfile::openFlags::read | dosfile::openFlags::text, file) != 0)
    abandonBuild();
  const int typefaceNumber = typefaceNumberOf(descriptionPath);
  std::uint16_t faceNumber = 0;
  char line[lineCapacity + 1];
  int length = 0;
  for (;;) {
    char c = 0;
    const dosfile::FileStatus read = dosfile::guardedRead(*file, &c, 1);
    if (read == dosfile::StatusEndOfFile) break;  // a last line without its end is not examined
    if (read < 0) abandonBuild();
    if (c != '\n') line[length++] = c;
    // A line longer than 79 characters is cut, and its next piece is examined as a line of its
    // own. The cut also keeps the terminator within the buffer.
    if (c == '\n' || length == lineCapacity) {
      line[length] = '\0';
      examineLine(line, length, typefaceNumber, faceNumber);
      length = 0;
    }
  }
  // A failing close is a failing guarded operation like any other inside a build.
  if (dosfile::guardedClose(file) != 0) abandonBuild();
  return faceNumber;
}

void buildHostFont(const install::TypefaceRecord& record, platform::Stream& outline,
                   const OutlineHeader& header, platform::Stream& host, const char* descriptionPath) {
  HostFontBuild& b = hostFontBuild;
  std::memset(b.header, 0, sizeof b.header);
  b.extraSlotCount = 0;
  b.highestTop = 0;
  b.lowestBottom = 100;
  // Comes before the first write, so an unreadable description leaves the host file empty. It must
  // follow the memset, and fillHeader leaves this field alone.
  putHeaderWord(format::faceNumber, readFaceNumber(descriptionPath));
  fillHeader(header);
  writeHeader(host);
  const std::size_t nameLength = strnlen(record.shortFaceName, sizeof record.shortFaceName - 1);
  detail::writeAll(host, record.shortFaceName, static_cast<std::int32_t>(nameLength));
  detail::writeZeros(host, 1);
  const std::int32_t blockPos = detail::positionOf(host);
  try {
    b.pageBlock.assign(format::pageBlockSize, 0);
    b.slotRecords.clear();
    b.slotRecords.reserve(format::slotSize * (format::firstExtraSlot + hostCodeCount));
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  // Has to precede the conversion, which puts its slots over the default entries; run later it
  // would wipe them.
  buildCodePageBlock(blockPos);

  convertTypeface(outline, header);

  screen::setMessageArgument(b.hostFontPath);
  detail::writeAll(host, b.pageBlock.data(), format::pageBlockSize);
  detail::writeAll(host, b.slotRecords.data(), static_cast<std::int32_t>(b.slotRecords.size()));
  // The end of the slot records is where the outline copy will start, so the position must be
  // taken before the header is rewritten at the front.
  detail::seekTo(host, -1);
  binary::Writer(b.header).longWord(format::outlineDataPos,
                                    static_cast<std::uint32_t>(detail::positionOf(host)));
  const std::int16_t baseLine = headerWord(format::baseLine);
  // Both are distances from the base line: with it at 0, a top of 750 and a bottom of -220 give
  // 750 and 220.
  putHeaderWord(format::ascent, b.highestTop - baseLine);
  putHeaderWord(format::descent, baseLine - b.lowestBottom);
  writeHeader(host);
  appendOutlineFont(outline, host);
}

void appendOutlineFont(platform::Stream& outline, platform::Stream& host) {
  std::vector<std::uint8_t> block;
  try {
    block.resize(copyBlockSize);
  } catch (const std::bad_alloc&) {
    screen::outOfMemory();
  }
  const char* outlinePath = hostFontBuild.outlinePath.c_str();
  const char* hostPath = hostFontBuild.hostFontPath.c_str();
  screen::setMessageArgument(outlinePath);
  detail::seekTo(outline, 0);
  screen::setMessageArgument(hostPath);
  detail::seekTo(host, -1);
  for (bool first = true;; first = false) {
    screen::setMessageArgument(outlinePath);
    // A 10000-byte font comes in as 4096, 4096 and 1808 bytes, and the short block ends the loop;
    // one of exactly 8192 bytes ends at a third read, which returns 0.
    const std::int32_t read = detail::readUpTo(outline, block.data(), copyBlockSize);
    if (read == 0) return;
    // Only a full first block holds the whole header; a shorter font goes across unchanged.
    if (first && read == copyBlockSize) adjustFirstBlock(block);
    screen::setMessageArgument(hostPath);
    detail::writeAll(host, block.data(), read);
    if (read < copyBlockSize) return;
  }
}

}  // namespace hostfont
