// The byte layout of an outline font file as the processor reads it.
#include "forge/outline_forge.h"

#include <algorithm>

#include "outline/format.h"

namespace outline {

// Lays out a ForgeFont as the bytes of an outline font file. writeOutlineFont starts with the
// plain header, builds the characters and the constraint table in buffers of their own, and only
// then, with their sizes known, computes the offsets, appends the pieces and fills in the private
// header. Plain header fields go through poke() in big-endian order, while the offsets,
// constraints and characters use keyed fields, XORed with constants. originOf() settles where
// value 0 falls among an axis' entries, and both the default edges and controlledEntries() rest on
// it.
ForgeError::ForgeError(int atLine, const std::string& message)
    : std::runtime_error(atLine > 0 ? "line " + std::to_string(atLine) + ": " + message : message),
      line(atLine) {}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the low 8 bits, so callers may pass a negative number: -1 goes out as 0xFF.
void putByte(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
}
// Low byte first, unlike the big-endian poke(). Only the low 16 bits survive, so the sign
// extension of a negative value does no harm.
void putKeyed16(Bytes& out, std::uint32_t v) {
  const auto k = static_cast<std::uint16_t>(v ^ fieldKey);
  putByte(out, k & 0xFF);
  putByte(out, k >> 8);
}
// The bytes go middle, high, low, and the high one stays unkeyed: 0x012345 is stored as 0x23 ^
// offsetKeyHigh, 0x01, 0x45 ^ offsetKeyLow.
void putKeyed24(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(((v >> 8) & 0xFF) ^ offsetKeyHigh);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>((v & 0xFF) ^ offsetKeyLow);
}
// One byte below longCountBase, two from there on. In the long form the first byte, once unkeyed,
// is at least longCountBase, which tells the forms apart. For longCountBase + 300 the rest is 300,
// so its upper part 1 is ORed into the first byte and 0x2C goes into the second.
void putKeyedCount(Bytes& out, unsigned n) {
  if (n < format::longCountBase) return putByte(out, n ^ countKeyFirst);
  const unsigned rest = n - format::longCountBase;
  putByte(out, (format::longCountBase | (rest >> 8)) ^ countKeyFirst);
  putByte(out, (rest & 0xFF) ^ countKeySecond);
}
// Grows the buffer with zeros when the field lies past its end, which can move the storage and
// invalidate pointers into it.
void poke(Bytes& out, std::uint32_t offset, unsigned width, std::uint32_t value) {
  if (out.size() < offset + width) out.resize(offset + width);
  for (unsigned i = 0; i < width; ++i)
    out[offset + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

bool fitsByte(std::int32_t v) {
  return v >= 0 && v <= 255;
}
bool fitsSignedByte(std::int32_t v) {
  return v >= -128 && v <= 127;
}

// The control byte tells which fields follow and how wide they are, so it must agree with the
// writes below in both presence and order. A width of 300, a reference of 20 and a one-unit
// minimum give 0x0C | 0x02 | 0x40 = 0x4E, then the threshold, one reference byte and two width
// bytes.
void writeConstraint(Bytes& out, const ForgeConstraint& c) {
  const bool refWide = c.reference && (c.referenceWide || *c.reference > 255);
  const bool widthWide = c.widthWide || !fitsByte(c.width);
  // The adjustment is signed in its byte form and the width is not: 200 fits a byte as a width but
  // needs 16 bits as an adjustment.
  const bool adjustWide = c.adjustment && (c.adjustmentWide || !fitsSignedByte(*c.adjustment));
  unsigned control = widthWide ? 0x0C : 0x08;
  if (c.reference) control |= refWide ? 0x03 : 0x02;
  if (c.adjustment) control |= adjustWide ? 0x30 : 0x20;
  // Explicit units win when both kinds of minimum are set, and only they add a byte at the end.
  if (c.minimumUnits)
    control |= 0x80;
  else if (c.minimumOneUnit)
    control |= 0x40;
  putByte(out, control);
  putByte(out, c.threshold);
  if (c.reference) refWide ? putKeyed16(out, *c.reference) : putByte(out, *c.reference);
  widthWide ? putKeyed16(out, static_cast<std::uint32_t>(c.width)) : putByte(out, c.width);
  if (c.adjustment) {
    adjustWide ? putKeyed16(out, static_cast<std::uint32_t>(*c.adjustment))
               : putByte(out, *c.adjustment & 0xFF);
  }
  if (c.minimumUnits) putByte(out, *c.minimumUnits);
}

// The entry that outline value 0 gets, found as the processor finds it, and the axis' count.
std::pair<unsigned, unsigned> originOf(const std::vector<std::int16_t>& values) {
  // The first value that is not negative decides. For {-100, 50, 200} it is 50 at index 1, so an
  // origin entry is inserted there and the count is 4; for {-100, 0, 200} the 0 itself is the
  // origin and the count stays 3. If all are negative, the origin comes after the last.
  for (unsigned i = 0; i < values.size(); ++i) {
    if (values[i] >= 0) return {i, static_cast<unsigned>(values.size()) + (values[i] == 0 ? 0 : 1)};
  }
  return {static_cast<unsigned>(values.size()), static_cast<unsigned>(values.size()) + 1};
}

// Joins the origin to each other entry with constraint 0. {-100, 50, 200} has its origin at 1
// among 4 entries and gives 1-0, 1-2 and 1-3; an axis without values has just the origin and gives
// no edge.
std::vector<ForgeEdge> starEdges(const std::vector<std::int16_t>& values) {
  const auto [origin, count] = originOf(values);
  std::vector<ForgeEdge> edges;
  for (unsigned i = 0; i < count; ++i) {
    if (i != origin) edges.push_back({static_cast<std::uint8_t>(origin), static_cast<std::uint8_t>(i), 0});
  }
  return edges;
}

void writeEdges(Bytes& out, const std::vector<ForgeEdge>& edges, bool packed) {
  for (const ForgeEdge& e : edges) {
    if (packed) {
      // From 2 to 5 packs to 0x52: the start is in the low half, the end in the high half.
      putByte(out, (e.from & 0x0F) | (e.to & 0x0F) << 4);
    } else {
      putByte(out, e.from);
      putByte(out, e.to);
    }
    putKeyedCount(out, e.constraint);
  }
}

// The operands have no length of their own; a reader knows their size from the code in the zone's
// first byte. Code 7 has none and falls to the default.
void writeZonePoint(Bytes& out, const ForgeZonePoint& p) {
  switch (p.code) {
    case 0:
      putByte(out, p.a);
      break;
    case 1:
      putByte(out, p.a);
      putByte(out, p.b);
      break;
    case 2:
      putKeyed16(out, static_cast<std::uint32_t>(p.a));
      putByte(out, p.b);
      break;
    case 3:
    case 5:
      putByte(out, p.a);
      break;
    case 4:
    case 6:
      putKeyed16(out, static_cast<std::uint32_t>(p.a));
      break;
    default:
      break;
  }
}

// The first byte is 0x80 for the entries form. Otherwise it holds two 3-bit codes and cannot
// exceed 0x3F, so the forms do not collide. "entry:4 last" has codes 0 and 7 and is written as
// 0x38, 0x04.
void writeZones(Bytes& out, const std::vector<ForgeZone>& zones) {
  for (const ForgeZone& z : zones) {
    if (z.byEntries) {
      putByte(out, 0x80);
      putByte(out, (z.entryA & 0x0F) | (z.entryB & 0x0F) << 4);
    } else {
      putByte(out, (z.first.code & 7) | (z.second.code & 7) << 3);
      writeZonePoint(out, z.first);
      writeZonePoint(out, z.second);
    }
  }
}

void writeBoxAxis(Bytes& out, const ForgeBoxAxis& a) {
  if (a.code == 0)
    putByte(out, a.value);
  else if (a.code == 1)
    putKeyed16(out, static_cast<std::uint32_t>(a.value));
  else if (a.code == 2)
    putByte(out, a.value & 0xFF);
}

// Two flag bytes, each followed by the operands it announces in the order of its bits. The first
// covers both axes of point 1 and the X of point 2, which leaves bits 6 and 7 for the zone steps;
// the second covers points 3 and 4. With every written axis at code 3 and no steps the box is just
// 0x3F, 0xFF.
void writeBox(Bytes& out, const ForgeCharacter& c) {
  const auto& b = c.box;
  putByte(out, (b[0][0].code & 3) | (b[0][1].code & 3) << 2 | (b[1][0].code & 3) << 4 |
                   (c.nextXZone ? 0x40 : 0) | (c.nextYZone ? 0x80 : 0));
  writeBoxAxis(out, b[0][0]);
  writeBoxAxis(out, b[0][1]);
  writeBoxAxis(out, b[1][0]);
  putByte(out,
          (b[2][0].code & 3) | (b[2][1].code & 3) << 2 | (b[3][0].code & 3) << 4 | (b[3][1].code & 3) << 6);
  writeBoxAxis(out, b[2][0]);
  writeBoxAxis(out, b[2][1]);
  writeBoxAxis(out, b[3][0]);
  writeBoxAxis(out, b[3][1]);
}

Bytes characterData(const ForgeCharacter& c) {
  // Raw bytes stand for the whole character, so not even the id or set width is written.
  if (c.rawData) return *c.rawData;
  Bytes out;
  putKeyed16(out, c.id);
  putKeyed16(out, static_cast<std::uint16_t>(c.setWidth));
  std::uint8_t characterFormat = c.extraFormat;
  if (c.extension) characterFormat |= format::formatExtension;
  if (!c.x.empty()) characterFormat |= format::formatXCount;
  if (!c.y.empty()) characterFormat |= format::formatYCount;
  if (c.packedEdges) characterFormat |= format::formatPackedEdges;
  if (!c.xZones.empty()) characterFormat |= format::formatXZones;
  if (!c.yZones.empty()) characterFormat |= format::formatYZones;
  putByte(out, characterFormat);
  if (c.extension) {
    putByte(out, static_cast<unsigned>(c.extension->size()));
    out.insert(out.end(), c.extension->begin(), c.extension->end());
  }
  // Tests the format bit and not the list, so a bit forced through extraFormat still gets its
  // count byte, which is then 0.
  if ((characterFormat & format::formatXCount) != 0) putByte(out, static_cast<unsigned>(c.x.size()));
  if ((characterFormat & format::formatYCount) != 0) putByte(out, static_cast<unsigned>(c.y.size()));
  for (std::int16_t v : c.x) putKeyed16(out, static_cast<std::uint16_t>(v));
  for (std::int16_t v : c.y) putKeyed16(out, static_cast<std::uint16_t>(v));
  // No edge count is stored, unlike for zones, and nothing separates the x edges from the y edges.
  writeEdges(out, c.xEdges ? *c.xEdges : starEdges(c.x), c.packedEdges);
  writeEdges(out, c.yEdges ? *c.yEdges : starEdges(c.y), c.packedEdges);
  if ((characterFormat & format::formatXZones) != 0) putByte(out, static_cast<unsigned>(c.xZones.size()));
  if ((characterFormat & format::formatYZones) != 0) putByte(out, static_cast<unsigned>(c.yZones.size()));
  writeZones(out, c.xZones);
  writeZones(out, c.yZones);
  writeBox(out, c);
  out.insert(out.end(), c.trailing.begin(), c.trailing.end());
  return out;
}

}  // namespace

// Gives the entry number of each value, skipping the origin where originOf() inserts one: {-100,
// 50, 200} gives 0, 2, 3, while {-100, 0, 200} gives 0, 1, 2.
std::vector<unsigned> controlledEntries(const std::vector<std::int16_t>& values) {
  const unsigned origin = originOf(values).first;
  // When all values are negative or there are none, origin equals the size; the bound check comes
  // first so that values[origin] is not read past the end.
  const bool inserted = origin < values.size() && values[origin] != 0;
  std::vector<unsigned> entries;
  for (unsigned i = 0; i < values.size(); ++i) entries.push_back(i >= origin && inserted ? i + 1 : i);
  return entries;
}

Bytes writeOutlineFont(const ForgeFont& font, ForgeLayout* layout) {
  using namespace format;
  const std::uint16_t privateOffset = font.privateHeaderOffset.value_or(font.metricResolution ? 422 : 420);
  // Starts zeroed and large enough for both the fixed and the private header, wherever the latter
  // begins.
  Bytes out(std::max<std::uint32_t>(privateOffset + privateHeaderSize, fixedHeaderEnd), 0);
  std::copy_n("OLN1", 4, out.begin());
  poke(out, lineEndWord, 2, lineEndValue);
  poke(out, privateHeaderOffset, 2, privateOffset);
  poke(out, fontId, 2, font.fontId);
  const auto count = static_cast<std::uint16_t>(font.characters.size());
  poke(out, layoutSize, 2, font.layoutSize.value_or(count));
  poke(out, characterCount, 2, count);
  poke(out, firstCharacterIndex, 2, font.firstIndex);
  poke(out, outlineResolution, 2, font.outlineResolution);
  for (int i = 0; i < 4; ++i) poke(out, fontBox + 2 * i, 2, static_cast<std::uint16_t>(font.fontBox[i]));
  // Written only when the private header starts after this field; otherwise the two would overlap.
  if (font.metricResolution && privateOffset > metricResolution) {
    poke(out, metricResolution, 2, *font.metricResolution);
  }
  poke(out, privateOffset + precisionAllowance, 2, font.precisionAllowance);

  // Characters and constraints are built ahead of the directory, because its offsets depend on
  // their sizes.
  std::vector<Bytes> data;
  std::uint32_t longest = 0;
  for (const ForgeCharacter& c : font.characters) {
    data.push_back(c.empty ? Bytes{} : characterData(c));
    longest = std::max<std::uint32_t>(longest, static_cast<std::uint32_t>(data.back().size()));
  }
  Bytes constraints;
  putKeyedCount(constraints, static_cast<unsigned>(font.xConstraints.size()));
  putKeyedCount(constraints, static_cast<unsigned>(font.yConstraints.size()));
  for (const ForgeConstraint& c : font.xConstraints) writeConstraint(constraints, c);
  for (const ForgeConstraint& c : font.yConstraints) writeConstraint(constraints, c);

  const auto directory = static_cast<std::uint32_t>(out.size());
  std::uint32_t dataSize = 0;
  for (const Bytes& d : data) dataSize += static_cast<std::uint32_t>(d.size());
  unsigned width = font.directoryWidth;
  if (width == 0) {
    // 3 * count + 4 is the directory at three bytes an entry, flag byte included, so the choice
    // does not depend on its own result. With 95 characters it reckons 289 bytes where the narrow
    // form takes 193; a file just under the limit can thus get the wide form.
    width =
        directory + 3u * count + 4 + font.directoryPadding + constraints.size() + dataSize <= 0xFFFF ? 2 : 3;
  }
  const std::uint32_t table = directory + 1 + (count + 1u) * width + font.directoryPadding;
  const auto charactersStart = static_cast<std::uint32_t>(table + constraints.size());

  // One flag byte, count + 1 offsets, then the padding, which stays zero.
  Bytes entries(1 + (count + 1u) * width + font.directoryPadding, 0);
  entries[0] = width == 3 ? 1 : 0;
  std::uint32_t at = charactersStart;
  std::vector<std::uint32_t> starts;
  // The extra last entry marks the end of the data, so each length is the difference of two
  // neighbours. Sizes 40, 0 and 25 from 700 on give 700, 740, 740, 765; an empty character shows
  // as two equal offsets.
  for (unsigned i = 0; i <= count; ++i) {
    starts.push_back(at);
    std::uint8_t* p = entries.data() + 1 + i * width;
    if (width == 3) {
      putKeyed24(p, at);
    } else {
      const auto k = static_cast<std::uint16_t>(at ^ fieldKey);
      p[0] = k & 0xFF;
      p[1] = k >> 8;
    }
    if (i < count) at += static_cast<std::uint32_t>(data[i].size());
  }
  // The order of these three must match the sums behind table and charactersStart.
  out.insert(out.end(), entries.begin(), entries.end());
  out.insert(out.end(), constraints.begin(), constraints.end());
  for (const Bytes& d : data) out.insert(out.end(), d.begin(), d.end());

  // Taken only after the inserts, which may move the buffer.
  std::uint8_t* priv = out.data() + privateOffset;
  putKeyed24(priv + directoryOffset, directory);
  putKeyed24(priv + constraintTableOffset, table);
  // No kerning data is written here; both offsets get the end of the constraint table.
  putKeyed24(priv + trackKernOffset, charactersStart);
  putKeyed24(priv + pairKernOffset, charactersStart);
  putKeyed24(priv + requiredLoadSize, font.requiredLoadSize.value_or(charactersStart));
  poke(out, loadSize, 4, font.loadSize.value_or(static_cast<std::uint32_t>(out.size())));
  poke(out, characterBufferSize, 2,
       font.bufferSize.value_or(static_cast<std::uint16_t>(std::min(longest, 0xFFFFu))));
  // Last, so that a poke can override any field, sizes and offsets included. One past the end
  // lengthens the file but leaves the load size already stored as it is.
  for (const HeaderPoke& p : font.pokes) poke(out, p.offset, p.width, p.value);

  // Reports the offsets as computed, whatever the pokes changed; starts holds count + 1 values.
  if (layout != nullptr) *layout = {directory, table, charactersStart, starts};
  return out;
}

}  // namespace outline
