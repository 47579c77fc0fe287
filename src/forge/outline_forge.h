// Writing outline font files: a model of what a font holds, its byte layout, and a small text
// description of it. olnforge, the tests and the benchmarks make their fonts with this; the
// processor itself never uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace outline {

struct ForgeConstraint {
  std::uint8_t threshold = 255;
  std::optional<std::uint16_t> reference;
  bool referenceWide = false;
  std::int32_t width = 0;
  bool widthWide = false;  // also when the width does not fit a byte
  std::optional<std::int16_t> adjustment;
  bool adjustmentWide = false;  // also when the adjustment does not fit a signed byte
  bool minimumOneUnit = false;
  std::optional<std::uint8_t> minimumUnits;
};

// A point of a zone by its code: 0 entry a; 1 byte fraction a between entries b and b + 1; 2 word
// fraction a between b and b + 1; 3/4 a units below the first entry; 5/6 a units beyond the last;
// 7 the point computed last.
struct ForgeZonePoint {
  unsigned code = 0;
  std::int32_t a = 0;
  std::int32_t b = 0;
};

struct ForgeZone {
  bool byEntries = false;  // two entry numbers in one byte
  std::uint8_t entryA = 0;
  std::uint8_t entryB = 0;
  ForgeZonePoint first;
  ForgeZonePoint second;
};

struct ForgeEdge {
  std::uint8_t from = 0;
  std::uint8_t to = 0;
  unsigned constraint = 0;
};

// One axis of a box point: 0 entry, 1 outline value, 2 delta from the previous value, 3 unchanged.
struct ForgeBoxAxis {
  unsigned code = 3;
  std::int32_t value = 0;
};

struct ForgeCharacter {
  bool empty = false;  // equal directory entries: no data at all
  std::uint16_t id = 0;
  std::int16_t setWidth = 0;
  std::uint8_t extraFormat = 0;  // ORed into the computed format byte
  std::optional<std::vector<std::uint8_t>> extension;
  std::vector<std::int16_t> x;
  std::vector<std::int16_t> y;
  std::optional<std::vector<ForgeEdge>> xEdges;  // none: one edge from the origin to every entry
  std::optional<std::vector<ForgeEdge>> yEdges;
  bool packedEdges = false;
  std::vector<ForgeZone> xZones;
  std::vector<ForgeZone> yZones;
  ForgeBoxAxis box[4][2];  // points 1 to 4, x and y (the y of point 2 is never written)
  bool nextXZone = false;
  bool nextYZone = false;
  std::vector<std::uint8_t> trailing;                // outline data, never read by the processor
  std::optional<std::vector<std::uint8_t>> rawData;  // replaces everything above
};

struct HeaderPoke {
  std::uint32_t offset = 0;
  unsigned width = 1;  // 1, 2 or 4 bytes, big-endian
  std::uint32_t value = 0;
};

struct ForgeFont {
  std::uint16_t outlineResolution = 1000;
  std::optional<std::uint16_t> metricResolution;
  std::optional<std::uint16_t> privateHeaderOffset;  // default 422 with a metric resolution, else 420
  std::uint16_t fontId = 1;
  std::int16_t fontBox[4] = {0, 0, 1000, 1000};
  std::uint16_t firstIndex = 0;
  std::optional<std::uint16_t> layoutSize;  // default: the number of characters
  std::uint16_t precisionAllowance = 0;
  unsigned directoryWidth = 0;                    // 2 or 3; 0 picks 2 when every offset fits a word
  unsigned directoryPadding = 0;                  // bytes between the entries and the constraint table
  std::optional<std::uint32_t> requiredLoadSize;  // default: the end of the constraint table
  std::optional<std::uint32_t> loadSize;          // default: the whole file
  std::optional<std::uint16_t> bufferSize;        // default: the longest character
  std::vector<ForgeConstraint> xConstraints;
  std::vector<ForgeConstraint> yConstraints;
  std::vector<ForgeCharacter> characters;
  std::vector<HeaderPoke> pokes;  // applied last
};

// Where the parts of a written font lie, for tests that cut or damage it.
struct ForgeLayout {
  std::uint32_t directoryOffset = 0;
  std::uint32_t constraintTableOffset = 0;
  std::uint32_t charactersOffset = 0;          // end of the constraint table
  std::vector<std::uint32_t> characterStarts;  // and the file end as the last entry
};

struct ForgeError : std::runtime_error {
  ForgeError(int line, const std::string& message);
  int line;
};

// The entry each of an axis' controlled coordinates gets once the origin entry is placed among them.
std::vector<unsigned> controlledEntries(const std::vector<std::int16_t>& values);

std::vector<std::uint8_t> writeOutlineFont(const ForgeFont& font, ForgeLayout* layout = nullptr);
ForgeFont parseFontDescription(std::string_view text);
inline std::vector<std::uint8_t> forgeOutlineFont(std::string_view text, ForgeLayout* layout = nullptr) {
  return writeOutlineFont(parseFontDescription(text), layout);
}

// The description language, as olnforge --help shows it.
extern const char* const descriptionHelp;

}  // namespace outline
