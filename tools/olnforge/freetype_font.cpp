/*
 * Builds an in-memory outline font from a font file that FreeType can open. fontFromFreeType walks
 * a fixed list of characters, loads each glyph unscaled and notes its measurements in a
 * GlyphReport; character() then turns that record into set width, hints and box. A character the
 * font lacks is skipped, so the numbering follows what was found and not the list. FreeType keeps
 * one current glyph per face, so the numbers of each glyph are copied out before the next load.
 */
#include "freetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace olnforge {

namespace {

// Characters beyond ASCII, with identity numbers that the host code table knows.
constexpr struct {
  std::uint32_t code;
  // Outside 32 to 126, so it cannot clash with an ASCII character, whose id is its own code.
  std::uint16_t id;
} extraCharacters[] = {
    {0x00E9, 390},  // e acute
    {0x00FC, 342},  // u diaeresis
    {0x00E4, 394},  // a diaeresis
    {0x00C4, 393},  // A diaeresis
    {0x00F6, 332},  // o diaeresis
    {0x00D6, 333},  // O diaeresis
    {0x00DC, 343},  // U diaeresis
    {0x00DF, 155},  // sharp s
};

struct LibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
// The face has to go before its library, because FT_Done_FreeType also destroys the faces still
// open in it.
struct FaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t clamp16(long v) {
  return static_cast<std::int16_t>(std::max(-32768L, std::min(32767L, v)));
}

// Extremes as controlled coordinates, one edge from the origin to each, a zone through them, and the
// four corners as box points.
outline::ForgeCharacter character(const GlyphReport& g) {
  outline::ForgeCharacter c;
  c.id = g.id;
  c.setWidth = clamp16(g.advance);
  // Both axes take the same steps; the pointers make the values land in c itself. An xMin of 50
  // and xMax of 600 give c.x = {50, 600}.
  for (auto [low, high, values] : {std::tuple{g.xMin, g.xMax, &c.x}, std::tuple{g.yMin, g.yMax, &c.y}}) {
    values->push_back(clamp16(low));
    // An axis without extent, as in a space, gets one coordinate and not the same one twice.
    if (high != low) values->push_back(clamp16(high));
  }
  // Zones and box points refer to coordinates by these entry numbers, not by value, so both lists
  // must be filled before this.
  const std::vector<unsigned> xs = outline::controlledEntries(c.x);
  const std::vector<unsigned> ys = outline::controlledEntries(c.y);
  const auto entry = [](unsigned i) { return outline::ForgeBoxAxis{0, static_cast<std::int32_t>(i)}; };
  if (xs.size() == 2)
    c.xZones.push_back({true, static_cast<std::uint8_t>(xs[0]), static_cast<std::uint8_t>(xs[1]), {}, {}});
  if (ys.size() == 2)
    c.yZones.push_back({true, static_cast<std::uint8_t>(ys[0]), static_cast<std::uint8_t>(ys[1]), {}, {}});
  c.box[0][0] = entry(xs.front());
  c.box[0][1] = entry(ys.front());
  c.box[1][0] = entry(xs.back());
  c.box[2][0] = entry(xs.back());
  c.box[2][1] = entry(ys.back());
  c.box[3][0] = entry(xs.front());
  return c;
}

}  // namespace

outline::ForgeFont fontFromFreeType(const std::string& path, std::uint16_t fontId,
                                    std::vector<GlyphReport>* report) {
  // FreeType says the same of a file it cannot open as of one it cannot read as a font.
  if (!std::ifstream(path, std::ios::binary)) throw std::runtime_error(path + ": cannot be read");
  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) throw std::runtime_error("FreeType cannot start");
  std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(rawLibrary, path.c_str(), 0, &rawFace) != 0)
    throw std::runtime_error(path + ": not a font FreeType reads");
  // Declared after library and therefore destroyed before it on every way out, exceptions
  // included.
  std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
  if (!FT_IS_SCALABLE(rawFace)) throw std::runtime_error(path + ": not an outline font");

  outline::ForgeFont font;
  // Glyphs are loaded with FT_LOAD_NO_SCALE, so their coordinates are in these same units.
  font.outlineResolution = rawFace->units_per_EM;
  font.fontId = fontId;
  font.fontBox[0] = clamp16(rawFace->bbox.xMin);
  font.fontBox[1] = clamp16(rawFace->bbox.yMin);
  font.fontBox[2] = clamp16(rawFace->bbox.xMax);
  font.fontBox[3] = clamp16(rawFace->bbox.yMax);

  std::vector<std::pair<std::uint32_t, std::uint16_t>> wanted;
  for (std::uint16_t code = 32; code < 127; ++code) wanted.emplace_back(code, code);
  for (const auto& e : extraCharacters) wanted.emplace_back(e.code, e.id);
  for (const auto& [code, id] : wanted) {
    const FT_UInt glyph = FT_Get_Char_Index(rawFace, code);
    // Glyph 0 is the missing-glyph shape; taking it would give the font a placeholder under a real
    // character's id.
    if (glyph == 0 || FT_Load_Glyph(rawFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
    FT_BBox box{};
    // Measures the curves themselves, not their control points, which may lie outside the shape. A
    // glyph without points keeps the zero box but still has its advance.
    if (rawFace->glyph->outline.n_points > 0) FT_Outline_Get_BBox(&rawFace->glyph->outline, &box);
    // The index is read before the push_back below, so it is the position the character is about
    // to get. If code 32 is missing, code 33 gets index 0.
    const GlyphReport g{static_cast<std::uint16_t>(font.characters.size()),
                        id,
                        code,
                        static_cast<std::int32_t>(rawFace->glyph->metrics.horiAdvance),
                        static_cast<std::int32_t>(box.xMin),
                        static_cast<std::int32_t>(box.yMin),
                        static_cast<std::int32_t>(box.xMax),
                        static_cast<std::int32_t>(box.yMax)};
    font.characters.push_back(character(g));
    if (report != nullptr) report->push_back(g);
  }
  return font;
}

}  // namespace olnforge
