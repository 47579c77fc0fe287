// Where an outline font file keeps what the processor reads, and how its scrambled fields are
// stored. The writer of the tools uses the same definitions, so the two cannot drift apart.
#pragma once

#include <cstdint>

#include "outline/outline.h"

namespace outline::format {

// File header, from the start of the file (big-endian unless keyed).
inline constexpr std::uint32_t lineEndWord = 4;  // 0x0D0A
inline constexpr std::uint32_t zeroWord = 6;
inline constexpr std::uint32_t loadSize = 12;
inline constexpr std::uint32_t characterBufferSize = 16;
inline constexpr std::uint32_t privateHeaderOffset = 18;
inline constexpr std::uint32_t fontId = 20;
inline constexpr std::uint32_t layoutSize = 252;
inline constexpr std::uint32_t characterCount = 254;
inline constexpr std::uint32_t firstCharacterIndex = 256;
inline constexpr std::uint32_t trackKernCount = 258;
inline constexpr std::uint32_t pairKernCount = 260;
inline constexpr std::uint32_t outlineResolution = 330;
inline constexpr std::uint32_t fontBox = 342;  // x1, y1, x2, y2
inline constexpr std::uint32_t metricResolution = 420;
// The fixed fields end here; metricResolution exists only in longer public headers.
inline constexpr std::uint32_t fixedHeaderEnd = 352;
inline constexpr std::uint32_t lineEndValue = 0x0D0A;

// Private header, from privateHeaderOffset.
inline constexpr std::uint32_t precisionAllowance = 2;
inline constexpr std::uint32_t directoryOffset = 6;
inline constexpr std::uint32_t constraintTableOffset = 9;
inline constexpr std::uint32_t trackKernOffset = 12;
inline constexpr std::uint32_t pairKernOffset = 15;
inline constexpr std::uint32_t requiredLoadSize = 18;
inline constexpr std::uint32_t privateHeaderSize = 21;

// Character data: identity, set width, format byte, then an optional extension.
inline constexpr std::uint8_t formatExtension = 0x02;
inline constexpr std::uint8_t formatXCount = 0x04;
inline constexpr std::uint8_t formatYCount = 0x08;
inline constexpr std::uint8_t formatPackedEdges = 0x10;
inline constexpr std::uint8_t formatXZones = 0x40;
inline constexpr std::uint8_t formatYZones = 0x80;

// Keyed counts at or above this take a second byte.
inline constexpr unsigned longCountBase = 248;

inline std::uint16_t be16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline std::uint16_t keyed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] | p[1] << 8) ^ fieldKey);
}
inline std::uint32_t keyed24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[0] ^ offsetKeyHigh) << 8 |
         static_cast<std::uint32_t>(p[2] ^ offsetKeyLow);
}

}  // namespace outline::format
