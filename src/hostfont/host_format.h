// The host application's font file (.OXF): a 79-byte header, the short face name, the code page
// block that maps host character codes to character slots, one 14-byte record per slot, then a copy
// of the outline font. Every number is little-endian. The writer and oxfdump share these
// definitions, so the two cannot drift apart; nothing here depends on the rest of the program.
#pragma once

#include <cstdint>

namespace hostfont::format {

inline constexpr char signature[] = "ORVEX FONT";  // written without its terminator
inline constexpr int signatureLength = 10;
inline constexpr int headerSize = 79;

// Header fields, by offset.
inline constexpr int formatWord = 10;      // 1
inline constexpr int versionWord = 12;     // 1
inline constexpr int headerSizeWord = 14;  // 79
inline constexpr int kindWord = 16;        // 3
inline constexpr int faceNumber = 18;
inline constexpr int namePosition = 20;    // 79
inline constexpr int reservedWord22 = 22;  // 0
inline constexpr int styleFlags = 24;
inline constexpr int shapeFlags = 26;
inline constexpr int kindByte = 28;           // 4
inline constexpr int outlineWord22 = 29;      // the outline header's word at 22
inline constexpr int reservedWord31 = 31;     // 0
inline constexpr int reservedWord33 = 33;     // 0
inline constexpr int outlineResolution = 35;  // outline units per em
inline constexpr int lengthUnits = 37;        // 1000: the lengths below are in 1/1000 em
inline constexpr int baseLine = 39;
inline constexpr int capHeight = 41;
inline constexpr int xHeight = 43;
inline constexpr int ascent = 45;
inline constexpr int descent = 47;
inline constexpr int outlineWord350 = 49;  // the absolute value of the outline header's word at 350
inline constexpr int widthOfX = 51;
inline constexpr int pageBlockPos = 53;    // long
inline constexpr int slotSizeWord = 57;    // 14
inline constexpr int recordTablePos = 59;  // long
inline constexpr int outlineDataPos = 63;  // long
inline constexpr int reservedTail = 67;    // 12 zero bytes
inline constexpr int reservedTailLength = 12;

inline constexpr std::uint16_t lengthUnitsPerEm = 1000;

// Style flags from the outline header's byte at 264.
inline constexpr std::uint16_t styleOf1 = 2;
inline constexpr std::uint16_t styleOf4 = 8;
inline constexpr std::uint16_t styleOf5 = 4;
// Shape flags.
inline constexpr std::uint16_t shapeWordBeyond256 = 1;  // the outline header's word at 328 beyond +-256
inline constexpr std::uint16_t shapeHighNibble = 2;     // the high nibble of its byte at 265 is 9 or more

// The code page block: five bytes, the two page records, then the pages' slot tables.
inline constexpr std::uint8_t blockLead[] = {2, 5, 0, 0, 12};
inline constexpr int blockLeadSize = 5;
inline constexpr int pageRecordSize = 12;

struct CodePage {
  std::uint8_t number;
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t defaultSlot;
  std::uint32_t tablePos;  // from the start of the block
  constexpr int entries() const { return last - first + 1; }
};

inline constexpr CodePage codePages[] = {
    {1, 0x07, 0xFE, 0, 29},
    {2, 0x6B, 0xF3, 0, 29 + 2 * 248},
};
inline constexpr int pageCount = 2;
inline constexpr int pageBlockSize = 29 + 2 * (codePages[0].entries() + codePages[1].entries());

static_assert(codePages[0].entries() == 248 && codePages[1].entries() == 137);
static_assert(codePages[1].tablePos == codePages[0].tablePos + 2 * codePages[0].entries());

// Character slots: codes 20h to 7Fh own slots 0 to 95; characters found only on pages 1 and 2 take
// the slots from 96 on, in the order they are converted.
inline constexpr int slotSize = 14;
inline constexpr std::uint16_t firstPageZeroCode = 0x20;
inline constexpr int firstExtraSlot = 96;

// A slot record's words.
inline constexpr int slotSetWidth = 0;
inline constexpr int slotMinX = 2;
inline constexpr int slotMinY = 4;
inline constexpr int slotWidth = 6;
inline constexpr int slotHeight = 8;
inline constexpr int slotIndex = 10;
inline constexpr int slotReserved = 12;

}  // namespace hostfont::format
