// The processor's state and the steps that outline.h puts together. Tests and olndump read the
// state to show what the processor computed; nothing outside this folder writes it.
#pragma once

#include <cstdint>

#include "outline/format.h"
#include "outline/outline.h"

namespace outline {

inline constexpr int entryLimit = 256;       // controlled coordinates of both axes together
inline constexpr int zoneLimit = 256;        // zones of both axes together
inline constexpr int constraintLimit = 750;  // constraint values of both axes together

struct Precision {
  std::int16_t multiplierPlaces = 0;  // s2
  std::int16_t positionPlaces = 0;    // s3
  std::int16_t toFixedShift = 0;      // 16 - s3
  std::int16_t scaleShift = 0;        // s2 - s3
  std::int16_t unitOne = 0;
  std::int16_t unitHalf = 0;
  std::int16_t unitMask = 0;
  std::int32_t multiplierHalf = 0;
  std::int32_t shiftHalf = 0;
  bool axisAligned = false;
};

// Where an output coordinate comes from.
enum : std::uint16_t {
  sourcePlain = 0,    // + the same axis' position
  sourceNegated = 1,  // - the same axis' position
  sourceSwapped = 2,  // + the other axis' position
  sourceSwappedNegated = 3,
  sourceMatrix = 4,  // the general matrix over outline coordinates
};

struct TransformRecord {
  std::int16_t mxx = 0;
  std::int16_t mxy = 0;
  std::int32_t xOffset = 0;
  std::int16_t myx = 0;
  std::int16_t myy = 0;
  std::int32_t yOffset = 0;
  std::int16_t xAxisScale = 0;
  std::int16_t yAxisScale = 0;
  std::int16_t xAxisOrigin = 0;
  std::int16_t yAxisOrigin = 0;
  std::uint16_t outputXSource = sourceMatrix;
  std::uint16_t outputYSource = sourceMatrix;
  std::uint16_t pointXSource = sourceMatrix;
  std::uint16_t pointYSource = sourceMatrix;
};

// A point of a zone, or the current point of the box, on one axis.
struct AxisPoint {
  std::int16_t outline = 0;
  std::int16_t position = 0;
  bool known = true;  // false: mapped through a zone this character did not define
};

struct OutputPoint {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

struct OutlineProcessor {
  bool ready = false;
  RenderSpec renderSpec;
  FontBuffer buffer;

  // Header values of the open font.
  std::uint16_t characterCount = 0;
  std::uint16_t firstCharacterIndex = 0;
  std::uint16_t outlineResolution = 0;
  std::uint16_t metricResolution = 0;
  std::uint16_t privateHeaderOffset = 0;
  std::uint16_t characterBufferSize = 0;
  std::uint16_t precisionAllowance = 0;
  std::int16_t fontBox[4] = {};
  std::uint32_t directoryOffset = 0;
  std::uint32_t constraintTableOffset = 0;
  std::uint32_t requiredLoadSize = 0;
  std::uint32_t trackKernOffset = 0;
  std::uint32_t pairKernOffset = 0;
  std::uint16_t trackKernCount = 0;
  std::uint16_t pairKernCount = 0;
  std::uint16_t fontId = 0;
  bool hintingEnabled = false;
  std::uint16_t loadedLength = 0;

  // Constraint values, cached per font and scale.
  bool fontIdCached = false;
  std::uint16_t cachedFontId = 0;
  bool constraintsComputed = false;
  std::int16_t cachedXScale = 0;
  std::int16_t cachedYScale = 0;
  std::uint8_t constraintActive[constraintLimit] = {};
  std::int16_t constraintValue[constraintLimit] = {};
  std::uint16_t xConstraintCount = 0;
  std::uint16_t constraintEntryCount = 0;

  Precision precision;
  TransformRecord transform;
  TransformRecord working;

  // The current character's hints.
  std::int16_t outlineValue[entryLimit] = {};
  std::int16_t position[entryLimit] = {};
  std::uint16_t xEntryCount = 0;
  std::uint16_t yEntryCount = 0;
  std::uint8_t firstYEntry = 0;
  std::int16_t zoneSlope[zoneLimit] = {};
  std::int32_t zoneOffset[zoneLimit] = {};
  std::uint8_t xZoneCount = 0;
  std::uint16_t yZoneCount = 0;
  AxisPoint lastZonePoint;
  AxisPoint currentX;
  AxisPoint currentY;
  std::uint16_t xZone = 0;
  std::uint16_t yZone = 0;
};

// The one processor, reached inline: every step of every point asks for it.
namespace detail {
extern OutlineProcessor processor;
}
inline const OutlineProcessor& processorState() {
  return detail::processor;
}
inline OutlineProcessor& mutableProcessor() {
  return detail::processor;
}
void reportError(int code);

// Reads bytes of one character's data, never past its end. A read past the end, or any limit of the
// tables exceeded, marks the character refused; reads after that give zeros.
class CharacterReader {
 public:
  CharacterReader(const std::uint8_t* data, std::uint32_t length) : p_(data), end_(data + length) {}
  std::uint8_t byte() {
    if (p_ == end_) return refuse(), 0;
    return *p_++;
  }
  std::int8_t signedByte() { return static_cast<std::int8_t>(byte()); }
  std::uint16_t keyed16() {
    const std::uint16_t low = byte();
    const std::uint16_t high = byte();
    return static_cast<std::uint16_t>((low | high << 8) ^ fieldKey);
  }
  unsigned keyedCount() {
    const unsigned first = byte() ^ countKeyFirst;
    if (first < format::longCountBase) return first;
    return format::longCountBase + ((first & 7) << 8 | (byte() ^ countKeySecond));
  }
  void skip(std::uint32_t n) {
    if (static_cast<std::uint32_t>(end_ - p_) < n) return refuse();
    p_ += n;
  }
  void refuse() {
    refused_ = true;
    p_ = end_;
  }
  bool refused() const { return refused_; }
  const std::uint8_t* position() const { return p_; }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  bool refused_ = false;
};

// One character's data, or none (data == nullptr).
struct CharacterData {
  const std::uint8_t* data = nullptr;
  std::uint16_t length = 0;
  explicit operator bool() const { return data != nullptr; }
};

CharacterData locateCharacter(std::uint16_t index, bool topLevel);

bool setUpPrecision();
std::int16_t convertCoefficient(std::int32_t c);
std::int32_t convertOffset(std::int32_t o);
void buildTransformRecord();
void startCharacterTransform();
std::int16_t applyMatrixX(std::int16_t x, std::int16_t y);
std::int16_t applyMatrixY(std::int16_t x, std::int16_t y);

// Evaluates the constraint table unless its values are cached for the current scales; false when
// the table runs past the loaded part or past the table's limit.
bool evaluateConstraintTable();
void readHints(CharacterReader& in, std::uint8_t characterFormat);
OutputPoint mapPoint(CharacterReader& in, std::uint8_t pointFormat);
void readBoxPoints(CharacterReader& in, OutputPoint& min, OutputPoint& max);

}  // namespace outline
