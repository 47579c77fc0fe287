// An outline font made from a TrueType or OpenType font: the ASCII characters and a few others,
// each with its advance as set width and hints that put its box on the glyph's extremes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forge/outline_forge.h"

namespace olnforge {

// What FreeType says about one glyph, unscaled, in font units.
struct GlyphReport {
  std::uint16_t index = 0;  // in the outline font's directory
  std::uint16_t id = 0;
  std::uint32_t code = 0;  // Unicode
  std::int32_t advance = 0;
  std::int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Throws std::runtime_error when FreeType cannot read the font.
outline::ForgeFont fontFromFreeType(const std::string& path, std::uint16_t fontId,
                                    std::vector<GlyphReport>* report = nullptr);

}  // namespace olnforge
