// Characters per second through the outline processor (identity, set width and box, as the host
// font converter asks), on a font that olnforge makes from DejaVu Sans.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "freetype_font.h"
#include "forge/outline_forge.h"
#include "outline/outline.h"

namespace {

const char* const dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const std::vector<std::uint8_t>& dejaVuFont() {
  static const std::vector<std::uint8_t> bytes =
      outline::writeOutlineFont(olnforge::fontFromFreeType(dejaVuSans, 1));
  return bytes;
}

bool openConverted(const outline::FontBuffer& buffer) {
  outline::resetProcessor();
  outline::RenderSpec renderSpec;
  renderSpec.buffer = &buffer;
  renderSpec.xx = renderSpec.yy = 1000 * 65536;
  return outline::openOutlineFont(renderSpec);
}

// Kept out of line so that callgrind can count its instructions alone.
[[gnu::noinline]] std::int64_t processCharacters(unsigned count) {
  std::int64_t sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    const auto index = static_cast<std::uint16_t>(i);
    outline::CharacterBox box;
    sum += outline::readCharacterId(index) + outline::characterSetWidth(index);
    if (outline::characterBox(index, box)) sum += box.minX + box.maxX + box.minY + box.maxY;
  }
  return sum;
}

unsigned characterCount(const std::vector<std::uint8_t>& bytes) {
  return bytes[254] << 8 | bytes[255];
}

void BM_CharactersOfAnOpenFont(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = dejaVuFont();
  const outline::FontBuffer buffer{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  if (!openConverted(buffer)) return state.SkipWithError("font did not open");
  const unsigned count = characterCount(bytes);
  for (auto _ : state) benchmark::DoNotOptimize(processCharacters(count));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_CharactersOfAnOpenFont);

// Opening included, as the converter does once per typeface: the constraint table is evaluated anew.
void BM_OpenAndAllCharacters(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = dejaVuFont();
  const outline::FontBuffer buffer{bytes.data(), static_cast<std::int32_t>(bytes.size())};
  const unsigned count = characterCount(bytes);
  for (auto _ : state) {
    if (!openConverted(buffer)) return state.SkipWithError("font did not open");
    benchmark::DoNotOptimize(processCharacters(count));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
}
BENCHMARK(BM_OpenAndAllCharacters);

}  // namespace

BENCHMARK_MAIN();
