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

namespace outline::testing {
namespace {

namespace fs = std::filesystem;

const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// olnforge of the same build tree: <build>/tools/olnforge/olnforge beside <build>/tests/.
fs::path builtOlnforge() {
  if (const char* given = std::getenv("KF_OLNFORGE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "olnforge" / "olnforge";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

struct Glyph {
  unsigned index = 0, id = 0, code = 0;
  long advance = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

TEST(DejaVuFontTest, BoxOfHMatchesFreeTypeAtOneThousandUnits) {
  const fs::path olnforge = builtOlnforge();
  if (!fs::exists(olnforge) || !fs::exists(dejaVuSans))
    GTEST_SKIP() << "needs " << olnforge << " and " << dejaVuSans;
  const fs::path font = fs::temp_directory_path() / ("dejavu-" + std::to_string(getpid()) + ".oln");
  std::istringstream listing(
      run(olnforge.string() + " --from-font " + dejaVuSans + " -o " + font.string() + " --list"));
  Glyph h;
  for (Glyph g; listing >> g.index >> g.id >> g.code >> g.advance >> g.xMin >> g.yMin >> g.xMax >> g.yMax;) {
    if (g.code == 'H') h = g;
  }
  ASSERT_EQ(h.id, 'H');

  std::ifstream in(font, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  fs::remove(font);
  resetProcessor();
  setProcessorHooks({});
  const FontBuffer buffer{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  RenderSpec spec = converterSpec();
  spec.buffer = &buffer;
  ASSERT_TRUE(openOutlineFont(spec));
  const double perEm = processorState().outlineResolution;
  ASSERT_EQ(perEm, 2048);

  CharacterBox box;
  ASSERT_TRUE(characterBox(static_cast<std::uint16_t>(h.index), box));
  EXPECT_EQ(readCharacterId(static_cast<std::uint16_t>(h.index)), 'H');
  EXPECT_NEAR(units(box.minX), h.xMin * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.maxX), h.xMax * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.minY), h.yMin * 1000 / perEm, 1.0);
  EXPECT_NEAR(units(box.maxY), h.yMax * 1000 / perEm, 1.0);
  EXPECT_NEAR(characterSetWidth(static_cast<std::uint16_t>(h.index)) * 1000 / 65536.0,
              h.advance * 1000 / perEm, 1.0);
}

}  // namespace
}  // namespace outline::testing
