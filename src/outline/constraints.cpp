// The font's constraint table: distances that the edges of every character share, rounded once per
// font and scale.
#include <algorithm>

#include "outline/arith.h"
#include "outline/format.h"
#include "outline/processor.h"

namespace outline {

namespace {

// Control byte bits of a constraint.
constexpr std::uint8_t referenceWide = 0x01;
constexpr std::uint8_t referencePresent = 0x02;
constexpr std::uint8_t widthWide = 0x04;
constexpr std::uint8_t adjustmentWide = 0x10;
constexpr std::uint8_t adjustmentPresent = 0x20;
constexpr std::uint8_t minimumOneUnit = 0x40;
constexpr std::uint8_t minimumByte = 0x80;
constexpr int referenceGroup = 0;
constexpr int widthGroup = 2;
constexpr int adjustmentGroup = 4;
constexpr std::uint8_t thresholdAlways = 255;

// How many bytes a field takes when it is skipped, from its 2-bit group of the control byte.
unsigned fieldLength(std::uint8_t control, int group) {
  // The high bit of a group marks the field as present and the low bit as wide, so 2 gives one
  // byte, 3 gives two, and 0 or 1 nothing.
  constexpr unsigned lengths[4] = {0, 0, 1, 2};
  return lengths[(control >> group) & 3];
}

std::int16_t ownValue(CharacterReader& in, std::uint8_t control, std::int16_t scale) {
  const Precision& q = processorState().precision;
  const std::int32_t w = (control & widthWide) != 0 ? static_cast<std::int16_t>(in.keyed16()) : in.byte();
  std::int32_t rounding = q.multiplierHalf;
  if ((control & adjustmentPresent) != 0) {
    const std::int32_t a =
        (control & adjustmentWide) != 0 ? static_cast<std::int16_t>(in.keyed16()) : in.signedByte();
    // The adjustment counts 64ths of an output unit: with 10 multiplier places, 16 becomes 16 << 4
    // = 256, a quarter of 1024. With fewer than 6 places it is dropped, though its bytes are still
    // consumed.
    if (q.multiplierPlaces >= 6) rounding = add32(rounding, shl32(a, q.multiplierPlaces - 6));
  }
  return low16(sar32(add32(mul32(w, scale), rounding), q.scaleShift) & q.unitMask);
}

// One axis: the two fixed entries, then `count` constraints from entry start + 2.
void evaluateAxis(CharacterReader& in, unsigned start, unsigned count, std::int16_t scale) {
  OutlineProcessor& p = mutableProcessor();
  const Precision& q = p.precision;
  // The fixed entries are inactive, with minimum distances of zero and one unit, for edges that
  // just need their scaled distance rounded.
  p.constraintActive[start] = p.constraintActive[start + 1] = 0;
  p.constraintValue[start] = 0;
  p.constraintValue[start + 1] = q.unitOne;
  const std::int32_t emSize = (static_cast<std::int32_t>(p.outlineResolution) * scale) >> q.multiplierPlaces;

  for (unsigned j = start + 2; j < start + 2 + count && !in.refused(); ++j) {
    const std::uint8_t control = in.byte();
    const std::uint8_t threshold = in.byte();
    // The size is the em in whole output units: threshold 40 is active at 39 but not at 40, while
    // 255 is active at any size if hinting is on.
    const bool active = p.hintingEnabled && (threshold > emSize || threshold == thresholdAlways);
    p.constraintActive[j] = active ? 1 : 0;
    std::int16_t value = 0;
    if (!active) {
      // The fields must still be stepped over, because the optional minimum byte and the next
      // constraint follow them.
      in.skip(fieldLength(control, referenceGroup) + fieldLength(control, widthGroup) +
              fieldLength(control, adjustmentGroup));
    } else {
      bool referenced = false;
      if ((control & referencePresent) != 0) {
        const unsigned r = (control & referenceWide) != 0 ? in.keyed16() : in.byte();
        if (start + r >= p.constraintEntryCount) return in.refuse();
        // An active reference supplies the value and the own width is skipped; an inactive one
        // holds just a minimum, so the own width is read instead.
        if (p.constraintActive[start + r] != 0) {
          value = p.constraintValue[start + r];
          in.skip(fieldLength(control, widthGroup) + fieldLength(control, adjustmentGroup));
          referenced = true;
        }
      }
      if (!referenced) value = ownValue(in, control, scale);
    }
    std::int16_t minimum = 0;
    if ((control & minimumByte) != 0) {
      minimum = low16(in.byte() * q.unitOne);
    } else if ((control & minimumOneUnit) != 0) {
      minimum = q.unitOne;
    }
    // An inactive entry still has value 0 here and so stores its minimum, which positionEdges
    // applies to the scaled distance.
    p.constraintValue[j] = std::max(value, minimum);
  }
}

}  // namespace

bool evaluateConstraintTable() {
  OutlineProcessor& p = mutableProcessor();
  const TransformRecord& w = p.working;
  if (p.constraintsComputed && w.xAxisScale == p.cachedXScale && w.yAxisScale == p.cachedYScale) return true;
  // Cleared first so that a failure part-way cannot leave half-replaced values marked as cached.
  p.constraintsComputed = false;

  const std::uint32_t start = p.constraintTableOffset;
  CharacterReader in(p.buffer.data + start, static_cast<std::uint32_t>(p.buffer.size) - start);
  const unsigned xCount = in.keyedCount();
  const unsigned yCount = in.keyedCount();
  if (in.refused() || 4 + xCount + yCount > constraintLimit) return false;
  // Set before the axes are evaluated, since references are checked against it. Counts of 10 and 5
  // give 19 entries: x in 0 to 11, y in 12 to 18.
  p.constraintEntryCount = static_cast<std::uint16_t>(4 + xCount + yCount);
  p.xConstraintCount = static_cast<std::uint16_t>(2 + xCount);
  evaluateAxis(in, 0, xCount, w.xAxisScale);
  evaluateAxis(in, p.xConstraintCount, yCount, w.yAxisScale);
  if (in.refused()) return false;

  p.cachedXScale = w.xAxisScale;
  p.cachedYScale = w.yAxisScale;
  p.constraintsComputed = true;
  return true;
}

}  // namespace outline
