// A host font built from the font olnforge makes of DejaVu Sans: the header's cap height, x height
// and width of "X" agree with FreeType's metrics of the same glyphs at 1000 units per em.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "hostfont/hostfont_fixture.h"

namespace hostfonttest {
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

struct Reported {
  long advance = 0, yMin = 0, yMax = 0;
  bool found = false;
};

class DejaVuHostFontTest : public HostFontTest {
 protected:
  DejaVuHostFontTest() { startInstaller(); }
};

TEST_F(DejaVuHostFontTest, HeaderMetricsMatchFreeType) {
  const fs::path olnforge = builtOlnforge();
  if (!fs::exists(olnforge) || !fs::exists(dejaVuSans))
    GTEST_SKIP() << "needs " << olnforge << " and " << dejaVuSans;
  const fs::path font = fs::temp_directory_path() / ("dejavu-host-" + std::to_string(getpid()) + ".oln");
  std::istringstream listing(
      run(olnforge.string() + " --from-font " + dejaVuSans + " -o " + font.string() + " --list"));
  Reported h, x, bigX;
  unsigned index = 0, id = 0, code = 0;
  long xMin = 0, xMax = 0;
  for (Reported r; listing >> index >> id >> code >> r.advance >> xMin >> r.yMin >> xMax >> r.yMax;) {
    r.found = true;
    if (code == 'H') h = r;
    if (code == 'x') x = r;
    if (code == 'X') bigX = r;
  }
  ASSERT_TRUE(h.found && x.found && bigX.found);
  const std::string outline = kftest::readHostFile(font);
  fs::remove(font);
  const std::string file = buildOne(outline);
  ASSERT_FALSE(file.empty());
  const double perEm = wordAt(file, 35);
  ASSERT_EQ(perEm, 2048);
  EXPECT_NEAR(signedWordAt(file, 41), (h.yMax - h.yMin) * 1000 / perEm, 1.0) << "cap height";
  EXPECT_NEAR(signedWordAt(file, 43), (x.yMax - x.yMin) * 1000 / perEm, 1.0) << "x height";
  EXPECT_NEAR(signedWordAt(file, 51), bigX.advance * 1000 / perEm, 1.0) << "width of X";
  EXPECT_NEAR(signedWordAt(file, 39), h.yMin * 1000 / perEm, 1.0) << "base line";
}

}  // namespace
}  // namespace hostfonttest
