// A font made by the olnforge of this build tree from DejaVu Sans through FreeType, and what olnforge
// lists of each glyph (FreeType's unscaled metrics), for tests that compare our numbers with FreeType's.
// Header only, so the outline tests can use it without the rest of the test support.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/needs.h"

namespace kftest {

inline const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// <build>/tools/olnforge/olnforge beside <build>/tests/, or KF_OLNFORGE.
inline std::filesystem::path builtOlnforge() {
  if (const char* given = std::getenv("KF_OLNFORGE")) return given;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "olnforge" /
         "olnforge";
}

// What of olnforge and the font is missing, or empty when both are there.
inline std::string missingForDejaVu() {
  if (!std::filesystem::exists(builtOlnforge()))
    return "needs " + builtOlnforge().string() + " (the tools are not built)";
  if (!std::filesystem::exists(dejaVuSans))
    return std::string("needs ") + dejaVuSans + " (fonts-dejavu-core)";
  return {};
}

struct ForgedGlyph {
  unsigned index = 0, id = 0, code = 0;
  long advance = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Writes the font to `font` and returns olnforge's listing of its glyphs.
inline std::vector<ForgedGlyph> forgeDejaVu(const std::filesystem::path& font) {
  const std::string command =
      builtOlnforge().string() + " --from-font " + dejaVuSans + " -o " + font.string() + " --list";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  std::istringstream listing(out);
  std::vector<ForgedGlyph> glyphs;
  for (ForgedGlyph g;
       listing >> g.index >> g.id >> g.code >> g.advance >> g.xMin >> g.yMin >> g.xMax >> g.yMax;)
    glyphs.push_back(g);
  return glyphs;
}

}  // namespace kftest
