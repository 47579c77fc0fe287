// A character's hints (controlled coordinates, edges, zones) and its bounding box.
#include <cstdlib>

#include "outline/arith.h"
#include "outline/format.h"
#include "outline/processor.h"

namespace outline {

namespace {

// Zone point codes.
enum : unsigned {
  zoneEntry = 0,
  zoneByteFraction = 1,
  zoneWordFraction = 2,
  zoneBelowFirstByte = 3,
  zoneBelowFirstWord = 4,
  zoneBeyondLastByte = 5,
  zoneBeyondLastWord = 6,
  zoneLastPoint = 7,
};
constexpr std::uint8_t zoneByEntries = 0x80;

// Box point codes, per axis.
enum : unsigned { boxEntry = 0, boxValue = 1, boxDelta = 2, boxUnchanged = 3 };
constexpr std::uint8_t boxNextXZone = 0x40;
constexpr std::uint8_t boxNextYZone = 0x80;

// One axis of the current character: its entries and its scale.
struct Axis {
  std::uint8_t first = 0;
  std::uint16_t count = 0;
  std::int16_t scale = 0;
};

std::uint8_t entryIndex(const Axis& axis, unsigned i) {
  // The cast wraps at 256, so whatever index the data holds, the result stays inside the
  // entryLimit arrays: first 20 and i 250 give 14.
  return static_cast<std::uint8_t>(axis.first + i);
}

AxisPoint entryPoint(std::uint8_t i) {
  const OutlineProcessor& p = processorState();
  return {p.outlineValue[i], p.position[i]};
}

void append(CharacterReader& in, unsigned& next, std::int16_t value, const std::int16_t* origin) {
  // next runs on over both axes, so the limit applies to their sum.
  if (next >= entryLimit) return in.refuse();
  OutlineProcessor& p = mutableProcessor();
  p.outlineValue[next] = value;
  if (origin != nullptr) p.position[next] = *origin;
  ++next;
}

// Appends one axis' controlled coordinates, with the entry for outline value 0 at the axis origin
// placed where the sorted values reach 0; returns the axis' count.
unsigned readControlled(CharacterReader& in, unsigned count, std::int16_t origin, unsigned& next) {
  // The values are expected in ascending order. 100, 700 becomes 0, 100, 700 and the count grows
  // to 3; -50, 0, 700 has its own 0 and stays at 3.
  bool placed = false;
  bool inserted = false;
  for (unsigned k = 0; k < count; ++k) {
    const auto v = static_cast<std::int16_t>(in.keyed16());
    if (!placed && v >= 0) {
      placed = true;
      if (v == 0) {
        append(in, next, v, &origin);
        continue;
      }
      append(in, next, 0, &origin);
      inserted = true;
    }
    append(in, next, v, nullptr);
  }
  // With no values, or negative ones only, the 0 entry goes last, so an axis has at least one
  // entry.
  if (!placed) {
    append(in, next, 0, &origin);
    inserted = true;
  }
  return count + (inserted ? 1 : 0);
}

// Gives positions to the entries other than 0. Each record names a start entry, a target and a
// constraint, and places the target at a distance from the start. The records must therefore
// spread out from the 0 entry, the one that readControlled has positioned.
void positionEdges(CharacterReader& in, std::uint8_t characterFormat, const Axis& axis,
                   unsigned constraintStart) {
  OutlineProcessor& p = mutableProcessor();
  const Precision& q = p.precision;
  for (unsigned n = 1; n < axis.count && !in.refused(); ++n) {
    unsigned from = 0;
    unsigned to = 0;
    if ((characterFormat & format::formatPackedEdges) != 0) {
      const std::uint8_t both = in.byte();
      from = both & 0x0F;
      to = both >> 4;
    } else {
      from = in.byte();
      to = in.byte();
    }
    const std::uint8_t f = entryIndex(axis, from);
    const std::uint8_t t = entryIndex(axis, to);
    const unsigned e = constraintStart + in.keyedCount();
    if (e >= p.constraintEntryCount) return in.refuse();

    std::int16_t d = p.constraintValue[e];
    // An inactive constraint holds a minimum. The scaled distance, already signed, is rounded to
    // whole units and kept if it reaches that minimum. With 64 steps to the unit, 100 becomes (100
    // + 32) & -64 = 128, while 20 becomes 0 and gives way to a minimum of 64.
    if (p.constraintActive[e] == 0) {
      const std::int32_t distance = mul32(p.outlineValue[t] - p.outlineValue[f], axis.scale);
      const std::int16_t rounded = low16((sar32(distance, q.scaleShift) + q.unitHalf) & q.unitMask);
      if (std::abs(rounded) >= p.constraintValue[e])
        d = rounded;
      else if (f > t)
        d = low16(-d);
    } else if (f > t) {
      // Constraint values carry no direction; as entries ascend, f > t means the target lies
      // below.
      d = low16(-d);
    }
    p.position[t] = low16(p.position[f] + d);
  }
}

// Finds the point t / 65536 of the way from entry i to the next, in outline and position alike.
// From 100 to 300 with t = 16384, 200 * 16384 + 0x8000 shifted by 16 is 50, giving 150.
AxisPoint interpolate(const Axis& axis, unsigned i, std::int32_t t) {
  const AxisPoint a = entryPoint(entryIndex(axis, i));
  const AxisPoint b = entryPoint(entryIndex(axis, i + 1));
  const auto along = [t](std::int32_t from, std::int32_t to) {
    return low16(from + sar32(add32(mul32(to - from, t), 0x8000), 16));
  };
  return {along(a.outline, b.outline), along(a.position, b.position)};
}

// Outside the entries there is no second one to interpolate with, so the position moves on from an
// end entry at the plain axis scale.
AxisPoint extrapolate(const Axis& axis, unsigned i, std::int32_t v) {
  const Precision& q = processorState().precision;
  const AxisPoint ref = entryPoint(entryIndex(axis, i));
  return {low16(ref.outline + v),
          low16(ref.position + sar32(add32(mul32(v, axis.scale), q.shiftHalf), q.scaleShift))};
}

AxisPoint zonePoint(CharacterReader& in, unsigned code, const Axis& axis) {
  OutlineProcessor& p = mutableProcessor();
  const unsigned last = axis.count - 1u;
  AxisPoint point;
  switch (code) {
    case zoneEntry:
      point = entryPoint(entryIndex(axis, in.byte()));
      break;
    case zoneByteFraction: {
      // The fraction precedes the entry index in the data, so it is read in a statement of its
      // own: the order in which call arguments are evaluated is not fixed.
      const std::int32_t t = in.byte() * 256;
      point = interpolate(axis, in.byte(), t);
      break;
    }
    case zoneWordFraction: {
      const std::int32_t t = in.keyed16();
      point = interpolate(axis, in.byte(), t);
      break;
    }
    case zoneBelowFirstByte:
      point = extrapolate(axis, 0, -in.byte());
      break;
    case zoneBelowFirstWord:
      point = extrapolate(axis, 0, -static_cast<std::int16_t>(in.keyed16()));
      break;
    case zoneBeyondLastByte:
      point = extrapolate(axis, last, in.byte());
      break;
    case zoneBeyondLastWord:
      point = extrapolate(axis, last, static_cast<std::int16_t>(in.keyed16()));
      break;
    default:
      // Code 7 reads nothing and repeats the previous point, so a zone can start where the one
      // before it ended.
      point = p.lastZonePoint;
      break;
  }
  p.lastZonePoint = point;
  return point;
}

// The straight line through two points of one axis, as a slope and offset in product units.
void readZones(CharacterReader& in, unsigned count, const Axis& axis, unsigned zoneStart) {
  OutlineProcessor& p = mutableProcessor();
  const Precision& q = p.precision;
  const int k = q.scaleShift;
  for (unsigned j = zoneStart; j < zoneStart + count && !in.refused(); ++j) {
    const std::uint8_t z = in.byte();
    AxisPoint a;
    AxisPoint b;
    if ((z & zoneByEntries) != 0) {
      const std::uint8_t both = in.byte();
      a = entryPoint(entryIndex(axis, both & 0x0F));
      b = entryPoint(entryIndex(axis, both >> 4));
      p.lastZonePoint = b;
    } else {
      // The first point must be read first, also because it becomes the last zone point: code 7
      // for the second would repeat it, and the equal coordinates refuse the character.
      a = zonePoint(in, z & 7, axis);
      b = zonePoint(in, (z >> 3) & 7, axis);
    }
    // Both points on one outline coordinate give no line; such a character is refused.
    const std::int32_t run = b.outline - a.outline;
    if (run == 0) return in.refuse();
    // The slope has k fraction bits, and half the run is added for rounding. With k = 8, run 100
    // and a position difference of 150 it is (38400 + 50) / 100 = 384, that is 1.5.
    const std::int16_t slope = low16((shl32(b.position - a.position, k) + (run >> 1)) / run);
    p.zoneSlope[j] = slope;
    // Averages the offsets the two points give, which shares the slope's rounding error between
    // them. The rounding term is added here so that mapAxis only has to multiply, add and shift.
    p.zoneOffset[j] = add32(
        sar32(sub32(shl32(a.position + b.position, k), mul32(slope, a.outline + b.outline)), 1), q.shiftHalf);
  }
}

// One axis of a box point. Values go through the current zone, any of those this character defined
// (an x zone index may run on into the y zones). A zone beyond them holds an earlier character's
// entries: the position is then unknown, and refuses the character only where the box uses it.
void mapAxis(CharacterReader& in, unsigned code, AxisPoint& current, const Axis& axis, unsigned zone) {
  const OutlineProcessor& p = processorState();
  switch (code) {
    case boxEntry:
      current = entryPoint(entryIndex(axis, in.byte()));
      return;
    case boxValue:
      current.outline = static_cast<std::int16_t>(in.keyed16());
      break;
    case boxDelta:
      current.outline = low16(current.outline + in.signedByte());
      break;
    default:
      return;
  }
  current.known = zone < unsigned{p.xZoneCount} + p.yZoneCount;
  current.position = current.known
                         ? low16(sar32(add32(mul32(p.zoneSlope[zone], current.outline), p.zoneOffset[zone]),
                                       p.precision.scaleShift))
                         : 0;
}

std::int16_t output(std::uint16_t source, bool isX) {
  const OutlineProcessor& p = processorState();
  const std::int16_t same = isX ? p.currentX.position : p.currentY.position;
  const std::int16_t other = isX ? p.currentY.position : p.currentX.position;
  switch (source) {
    case sourcePlain:
      return same;
    case sourceNegated:
      return low16(-same);
    case sourceSwapped:
      return other;
    case sourceSwappedNegated:
      return low16(-other);
    default:
      return isX ? applyMatrixX(p.currentX.outline, p.currentY.outline)
                 : applyMatrixY(p.currentX.outline, p.currentY.outline);
  }
}

// Whether the output point just mapped rests on known positions only (the matrix takes outline
// coordinates, which are always known).
bool outputKnown(std::uint16_t source, bool isX) {
  const OutlineProcessor& p = processorState();
  switch (source) {
    case sourcePlain:
    case sourceNegated:
      return (isX ? p.currentX : p.currentY).known;
    case sourceSwapped:
    case sourceSwappedNegated:
      return (isX ? p.currentY : p.currentX).known;
    default:
      return true;
  }
}

bool pointKnown() {
  // Looks at the current points, so it has to be called before the next mapPoint replaces them.
  const OutlineProcessor& p = processorState();
  return outputKnown(p.working.pointXSource, true) && outputKnown(p.working.pointYSource, false);
}

Axis xAxis() {
  const OutlineProcessor& p = processorState();
  return {0, p.xEntryCount, p.working.xAxisScale};
}

Axis yAxis() {
  const OutlineProcessor& p = processorState();
  return {p.firstYEntry, p.yEntryCount, p.working.yAxisScale};
}

void widen(OutputPoint& min, OutputPoint& max, OutputPoint point) {
  min = {std::min(min.x, point.x), std::min(min.y, point.y)};
  max = {std::max(max.x, point.x), std::max(max.y, point.y)};
}

}  // namespace

void readHints(CharacterReader& in, std::uint8_t characterFormat) {
  OutlineProcessor& p = mutableProcessor();
  if (!evaluateConstraintTable()) return in.refuse();
  const unsigned nx = (characterFormat & format::formatXCount) != 0 ? in.byte() : 0;
  const unsigned ny = (characterFormat & format::formatYCount) != 0 ? in.byte() : 0;
  unsigned next = 0;
  p.xEntryCount = static_cast<std::uint16_t>(readControlled(in, nx, p.working.xAxisOrigin, next));
  p.yEntryCount = static_cast<std::uint16_t>(readControlled(in, ny, p.working.yAxisOrigin, next));
  if (in.refused()) return;
  // Fits a byte: without a refusal both axes hold at most 256 entries together, and y has at least
  // one.
  p.firstYEntry = static_cast<std::uint8_t>(p.xEntryCount);
  // An axis with nothing but its 0 entry has no hinted edges to offer and keeps the source it had.
  if (p.xEntryCount > 1) p.working.pointXSource = p.working.outputXSource;
  if (p.yEntryCount > 1) p.working.pointYSource = p.working.outputYSource;

  positionEdges(in, characterFormat, xAxis(), 0);
  positionEdges(in, characterFormat, yAxis(), p.xConstraintCount);

  const unsigned zx = (characterFormat & format::formatXZones) != 0 ? in.byte() : 0;
  const unsigned zy = (characterFormat & format::formatYZones) != 0 ? in.byte() : 0;
  if (zx + zy > zoneLimit) return in.refuse();
  p.xZoneCount = static_cast<std::uint8_t>(zx);
  p.yZoneCount = static_cast<std::uint16_t>(zy);
  // Zones come after the edges because their points are built from entry positions. The y zones
  // follow the x zones in the same arrays, the numbering that mapAxis and readBoxPoints rely on.
  readZones(in, zx, xAxis(), 0);
  readZones(in, zy, yAxis(), zx);
}

OutputPoint mapPoint(CharacterReader& in, std::uint8_t pointFormat) {
  OutlineProcessor& p = mutableProcessor();
  // Two bits per axis, x first: 0x06 is a delta in x (2) and a new value in y (1).
  mapAxis(in, pointFormat & 3, p.currentX, xAxis(), p.xZone);
  mapAxis(in, (pointFormat >> 2) & 3, p.currentY, yAxis(), p.yZone);
  return {output(p.working.pointXSource, true), output(p.working.pointYSource, false)};
}

// Walks the four points of the box in data order. currentX and currentY carry over from one to the
// next, so a point has to be mapped even where its result goes unused.
void readBoxPoints(CharacterReader& in, OutputPoint& min, OutputPoint& max) {
  OutlineProcessor& p = mutableProcessor();
  p.xZone = 0;
  p.yZone = p.xZoneCount;
  p.currentX.outline = p.currentY.outline = 0;
  p.currentX.known = p.currentY.known = true;

  const std::uint8_t f = in.byte();
  min = max = mapPoint(in, f);
  bool known = pointKnown();
  if ((f & boxNextXZone) != 0) ++p.xZone;
  // Bits 4 and 5 are the x code of the second point, whose y stays as it was. A first byte of 0x55
  // gives new values for x and y, then another x value taken through x zone 1.
  const OutputPoint second = mapPoint(in, static_cast<std::uint8_t>(((f >> 4) & 3) | boxUnchanged << 2));
  const bool secondKnown = pointKnown();
  if ((f & boxNextYZone) != 0) ++p.yZone;
  const std::uint8_t g = in.byte();
  widen(min, max, mapPoint(in, g & 0x0F));
  known = known && pointKnown();
  // The fourth point goes back to the first x zone, while a step to the next y zone stays in
  // force.
  p.xZone = 0;
  const OutputPoint fourth = mapPoint(in, g >> 4);
  // With an axis-aligned transformation the first and third points alone make the box, so an
  // unknown position in the others does not refuse the character.
  if (!p.precision.axisAligned) {
    widen(min, max, second);
    widen(min, max, fourth);
    known = known && secondKnown && pointKnown();
  }
  if (!known) in.refuse();
}

bool characterBox(std::uint16_t index, CharacterBox& box) {
  const OutlineProcessor& p = processorState();
  if (!p.ready) {
    reportError(errorNotReady);
    return false;
  }
  // readHints overwrites the point sources in the working record, so this has to run for each
  // character.
  startCharacterTransform();
  const CharacterData data = locateCharacter(index, true);
  if (!data) {
    reportError(errorCharacter);
    return false;
  }
  CharacterReader in(data.data, data.length);
  in.skip(4);
  const std::uint8_t characterFormat = in.byte();
  if ((characterFormat & format::formatExtension) != 0) in.skip(in.byte());
  readHints(in, characterFormat);
  OutputPoint min;
  OutputPoint max;
  readBoxPoints(in, min, max);
  // One check is enough, as a refusal lasts and later reads give zeros. The box is written on
  // success only.
  if (in.refused()) {
    reportError(errorCharacter);
    return false;
  }
  const int shift = p.precision.toFixedShift;
  // Turns positions into 16.16: with 6 position places the shift is 10, and 64 becomes 65536, one
  // output unit.
  box = {shl32(min.x, shift), shl32(max.x, shift), shl32(min.y, shift), shl32(max.y, shift)};
  return true;
}

}  // namespace outline
