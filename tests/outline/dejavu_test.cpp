// A font that olnforge makes from DejaVu Sans through FreeType: the processor's box of "H" at
// 1000 units per em agrees with FreeType's own box of the glyph.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "outline/fixture.h"
#include "support/dejavu_forge.h"

namespace outline::testing {
namespace {

namespace fs = std::filesystem;

// Forges an outline font from DejaVu Sans into a temporary file, reads it back into memory and
// opens it there with no hooks set. The glyph record kept while forging supplies the expected
// numbers. Its identity, box and set width are then compared with the processor's answers, scaled
// to 1000 units per em and allowed to differ by one unit.
TEST(DejaVuFontTest, BoxOfHMatchesFreeTypeAtOneThousandUnits) {
  KF_NEEDS(kftest::missingForDejaVu().empty(), kftest::missingForDejaVu());
  const fs::path font = fs::temp_directory_path() / ("dejavu-" + std::to_string(getpid()) + ".oln");
  kftest::ForgedGlyph h;
  for (const kftest::ForgedGlyph& g : kftest::forgeDejaVu(font)) {
    if (g.code == 'H') h = g;
  }
  // Stops here if no glyph had code H, since h would still be default-built.
  ASSERT_EQ(h.id, 'H');

  std::ifstream in(font, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  fs::remove(font);
  resetProcessor();
  setProcessorHooks({});
  const FontBuffer buffer{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.buffer = &buffer;
  ASSERT_TRUE(openOutlineFont(renderSpec));
  const double perEm = processorState().outlineResolution;
  ASSERT_EQ(perEm, 2048);

  CharacterBox box;
  ASSERT_TRUE(characterBox(static_cast<std::uint16_t>(h.index), box));
  EXPECT_EQ(readCharacterId(static_cast<std::uint16_t>(h.index)), 'H');
  EXPECT_NEAR(units(box.minX), h.xMin * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.maxX), h.xMax * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.minY), h.yMin * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.maxY), h.yMax * 1000 / perEm, 1.0);
  // The width is a fraction of the em in 16.16, so 32768 would be 500 of 1000.
  EXPECT_NEAR(characterSetWidth(static_cast<std::uint16_t>(h.index)) * 1000 / 65536.0,
              h.advance * 1000 / perEm, 1.0);
}

}  // namespace
}  // namespace outline::testing
