// Turning the 16.16 transformation of a RenderSpec into the processor's integer arithmetic.
#include <algorithm>
#include <cstdlib>

#include "outline/arith.h"
#include "outline/processor.h"

namespace outline {

namespace {

constexpr int initialMultiplierPlaces = 14;
constexpr int mostPositionPlaces = 8;

struct Corner {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// The largest |P| over the font box's corners and both output rows, with the corner it came from.
std::int64_t largestOutput(const OutlineProcessor& p, Corner& kept) {
  const RenderSpec& s = p.renderSpec;
  const std::int32_t rows[2][3] = {{hi(s.xx), hi(s.xy), hi(s.xoffset)}, {hi(s.yx), hi(s.yy), hi(s.yoffset)}};
  const std::int16_t x1 = p.fontBox[0], y1 = p.fontBox[1], x2 = p.fontBox[2], y2 = p.fontBox[3];
  std::int64_t largest = -1;
  for (int k = 0; k < 8; ++k) {
    const std::int32_t* row = rows[k < 4 ? 0 : 1];
    const std::int32_t c1 = (row[0] + 1) >> 1, c2 = (row[1] + 1) >> 1, c0 = (row[2] + 1) >> 1;
    const Corner corner{(k & 2) != 0 ? x1 : x2, (k & 1) != 0 ? y1 : y2};
    // Each term is at most 2^30 in size, so the sum cannot leave 32 bits.
    const std::int32_t value = p.outlineResolution * c0 + corner.x * c1 + corner.y * c2;
    const std::int64_t size = std::llabs(value);
    if (size > largest) {
      largest = size;
      kept = corner;
    }
  }
  return largest;
}

}  // namespace

bool setUpPrecision() {
  OutlineProcessor& p = mutableProcessor();
  const RenderSpec& s = p.renderSpec;
  const std::int32_t r = p.outlineResolution;
  // With no units per em the halving below would never end.
  if (r == 0) return false;

  std::int32_t m = 0;
  for (std::int32_t c : {s.xx, s.xy, s.yx, s.yy}) m = std::max<std::int32_t>(m, std::abs(hi(c)));
  m += 1;
  int s2 = initialMultiplierPlaces;
  for (std::int32_t t = m; r <= t; t >>= 1) --s2;

  Corner kept;
  std::int64_t largest = largestOutput(p, kept);
  const auto cornerSum = static_cast<std::uint16_t>(std::abs(kept.x) + std::abs(kept.y));
  // Kept in 64 bits: a large allowance would wrap 32 bits and make a huge font box look small.
  std::int64_t margin = largest + (static_cast<std::int64_t>(p.precisionAllowance) + 2) * r + cornerSum;
  const std::int64_t limit = static_cast<std::int64_t>(r) << 14;
  int s3 = -1;
  while (limit >= margin && s3 < mostPositionPlaces) {
    margin <<= 1;
    ++s3;
  }
  if (s3 < 0 || s2 - s3 < 0) return false;

  Precision& q = p.precision;
  q.multiplierPlaces = static_cast<std::int16_t>(s2);
  q.positionPlaces = static_cast<std::int16_t>(s3);
  q.toFixedShift = static_cast<std::int16_t>(16 - s3);
  q.scaleShift = static_cast<std::int16_t>(s2 - s3);
  q.unitOne = static_cast<std::int16_t>(1 << s3);
  q.unitHalf = static_cast<std::int16_t>(q.unitOne >> 1);
  q.unitMask = low16(0xFFFF << s3);
  q.multiplierHalf = (1 << s2) >> 1;
  q.shiftHalf = (1 << (s2 - s3)) >> 1;
  return true;
}

std::int16_t convertCoefficient(std::int32_t c) {
  const OutlineProcessor& p = processorState();
  const std::int32_t d = static_cast<std::int32_t>(p.outlineResolution)
                         << (15 - p.precision.multiplierPlaces);
  const std::int32_t h = d >> 1;
  const std::int32_t half = c >> 1;
  return low16(half >= 0 ? (half + h) / d : (half - h) / d);
}

std::int32_t convertOffset(std::int32_t o) {
  const OutlineProcessor& p = processorState();
  const int n = 15 - p.precision.multiplierPlaces;
  const std::int32_t t = (1 << n) >> 1;
  return (((o >> 1) + t) >> n) + p.precision.shiftHalf;
}

namespace {

// Where output x comes from when it depends on one input axis only: the same axis (plain or negated,
// when xy is 0) or the other one (swapped, when xx is 0), with that axis's scale and origin; output x
// that mixes both axes keeps its general source.
void classifyOutputX(TransformRecord& t, std::int16_t xo) {
  if (t.mxy == 0) {
    const bool plain = t.mxx >= 0;
    t.outputXSource = plain ? sourcePlain : sourceNegated;
    t.xAxisScale = plain ? t.mxx : low16(-t.mxx);
    t.xAxisOrigin = plain ? xo : low16(-xo);
  } else if (t.mxx == 0) {
    const bool plain = t.mxy >= 0;
    t.outputXSource = plain ? sourceSwapped : sourceSwappedNegated;
    t.yAxisScale = plain ? t.mxy : low16(-t.mxy);
    t.yAxisOrigin = plain ? xo : low16(-xo);
  }
}

void classifyOutputY(TransformRecord& t, std::int16_t yo) {
  if (t.myx == 0) {
    const bool plain = t.myy >= 0;
    t.outputYSource = plain ? sourcePlain : sourceNegated;
    t.yAxisScale = plain ? t.myy : low16(-t.myy);
    t.yAxisOrigin = plain ? yo : low16(-yo);
  } else if (t.myy == 0) {
    const bool plain = t.myx >= 0;
    t.outputYSource = plain ? sourceSwapped : sourceSwappedNegated;
    t.xAxisScale = plain ? t.myx : low16(-t.myx);
    t.xAxisOrigin = plain ? yo : low16(-yo);
  }
}

}  // namespace

void buildTransformRecord() {
  OutlineProcessor& p = mutableProcessor();
  const RenderSpec& s = p.renderSpec;
  const Precision& q = p.precision;
  TransformRecord t;
  t.mxx = convertCoefficient(s.xx);
  t.mxy = convertCoefficient(s.xy);
  t.myx = convertCoefficient(s.yx);
  t.myy = convertCoefficient(s.yy);
  t.xOffset = convertOffset(s.xoffset);
  t.yOffset = convertOffset(s.yoffset);
  if ((s.specFlags & specGeneralMatrix) == 0) {
    const std::int16_t xo = low16(((t.xOffset >> q.scaleShift) + q.unitHalf) & q.unitMask);
    const std::int16_t yo = low16(((t.yOffset >> q.scaleShift) + q.unitHalf) & q.unitMask);
    classifyOutputX(t, xo);
    classifyOutputY(t, yo);
  }
  p.precision.axisAligned = t.outputXSource != sourceMatrix && t.outputYSource != sourceMatrix;
  t.pointXSource = t.pointYSource = sourceMatrix;
  p.transform = t;
}

void startCharacterTransform() {
  OutlineProcessor& p = mutableProcessor();
  p.working = p.transform;
}

// Multipliers stay within 2^14 and offsets within 2^29 for every transformation the set-up accepts,
// so these sums never leave 32 bits; the wrapping helpers only keep malformed data well defined.
std::int16_t applyMatrixX(std::int16_t x, std::int16_t y) {
  const OutlineProcessor& p = processorState();
  const TransformRecord& t = p.working;
  return low16(add32(add32(t.mxx * x, t.mxy * y), t.xOffset) >> p.precision.scaleShift);
}

std::int16_t applyMatrixY(std::int16_t x, std::int16_t y) {
  const OutlineProcessor& p = processorState();
  const TransformRecord& t = p.working;
  return low16(add32(add32(t.myx * x, t.myy * y), t.yOffset) >> p.precision.scaleShift);
}

}  // namespace outline
