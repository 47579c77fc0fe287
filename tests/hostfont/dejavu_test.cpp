// A host font built from the font olnforge makes of DejaVu Sans: the header's cap height, x height
// and width of "X" agree with FreeType's metrics of the same glyphs at 1000 units per em.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "binary/binary.h"
#include "hostfont/hostfont_fixture.h"
#include "support/dejavu_forge.h"

namespace hostfonttest {
namespace {

namespace fs = std::filesystem;

struct Reported {
  long advance = 0, yMin = 0, yMax = 0;
  bool found = false;
};

class DejaVuHostFontTest : public HostFontTest {
 protected:
  DejaVuHostFontTest() { startInstaller(); }
};

TEST_F(DejaVuHostFontTest, HeaderMetricsMatchFreeType) {
  KF_NEEDS(kftest::missingForDejaVu().empty(), kftest::missingForDejaVu());
  const fs::path font = fs::temp_directory_path() / ("dejavu-host-" + std::to_string(getpid()) + ".oln");
  Reported h, x, bigX;
  for (const kftest::ForgedGlyph& g : kftest::forgeDejaVu(font)) {
    const Reported r{g.advance, g.yMin, g.yMax, true};
    if (g.code == 'H') h = r;
    if (g.code == 'x') x = r;
    if (g.code == 'X') bigX = r;
  }
  ASSERT_TRUE(h.found && x.found && bigX.found);
  const std::string outline = kftest::readHostFile(font);
  fs::remove(font);
  const std::string file = buildOne(outline);
  ASSERT_FALSE(file.empty());
  const double perEm = binary::Reader(file).word(35);
  ASSERT_EQ(perEm, 2048);
  EXPECT_NEAR(binary::Reader(file).signedWord(41), (h.yMax - h.yMin) * 1000 / perEm, 1.0) << "cap height";
  EXPECT_NEAR(binary::Reader(file).signedWord(43), (x.yMax - x.yMin) * 1000 / perEm, 1.0) << "x height";
  EXPECT_NEAR(binary::Reader(file).signedWord(51), bigX.advance * 1000 / perEm, 1.0) << "width of X";
  EXPECT_NEAR(binary::Reader(file).signedWord(39), h.yMin * 1000 / perEm, 1.0) << "base line";
}

}  // namespace
}  // namespace hostfonttest
