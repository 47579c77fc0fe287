// Characters per second through the outline processor (identity, set width and box, as the host
// font converter asks), on a font that olnforge makes from DejaVu Sans; and on a typeface of the
// whole-run bench, whose characters beyond its loaded 32 KB come through the fetch hook.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench_data.h"
#include "forge/outline_forge.h"
#include "freetype_font.h"
#include "outline/format.h"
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

// The build's case: the leading load size in memory, every other character copied out of the file's
// bytes by the hook, as the converter's hook does from its read-ahead window (without the file).
void BM_FullSizeTypefaceThroughTheHook(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = bench::fullSizeOutlineFont(dejaVuSans, 1);
  const outline::FontBuffer loaded{file.data(), static_cast<std::int32_t>(bench::outlineLoadSize)};
  std::vector<std::uint8_t> characterBuffer(
      outline::format::be16(file.data() + outline::format::characterBufferSize));
  outline::setProcessorHooks({[&](std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
                                if (offset + length > file.size() || keep + length > characterBuffer.size())
                                  return outline::FontBuffer{};
                                std::copy_n(file.begin() + offset, length, characterBuffer.begin() + keep);
                                return outline::FontBuffer{characterBuffer.data() + keep, length};
                              },
                              {}});
  if (openConverted(loaded)) {
    const unsigned count = characterCount(file);
    for (auto _ : state) benchmark::DoNotOptimize(processCharacters(count));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
  } else {
    state.SkipWithError("font did not open");
  }
  outline::setProcessorHooks({});  // the hook refers to this function's buffer
}
BENCHMARK(BM_FullSizeTypefaceThroughTheHook);

}  // namespace

BENCHMARK_MAIN();
