// Arbitrary bytes as an outline font file, opened the way the host font converter opens one and
// asked about every character. Any read or write outside the buffers is a finding.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "outline/format.h"
#include "outline/outline.h"

namespace {

constexpr std::int32_t em = 1000 * 65536;

// The converter's transformation, and others the last byte picks, so that the general matrix and
// the swapped axes are reached too.
outline::RenderSpec renderSpecFor(std::uint8_t choice) {
  outline::RenderSpec renderSpec;
  switch (choice % 5) {
    case 0:
      renderSpec.xx = renderSpec.yy = em;
      break;
    case 1:
      renderSpec.xy = -em, renderSpec.yx = em;
      break;
    case 2:
      renderSpec.xx = renderSpec.yy = em, renderSpec.xy = em / 4, renderSpec.xoffset = 3 << 16;
      break;
    case 3:
      renderSpec.xx = -em, renderSpec.yy = em / 3, renderSpec.specFlags = outline::specGeneralMatrix;
      break;
    default:
      renderSpec.xx = renderSpec.yy = 200 << 16, renderSpec.specFlags = outline::specNoHinting;
      break;
  }
  return renderSpec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < outline::format::characterBufferSize + 2) return 0;
  const std::vector<std::uint8_t> file(data, data + size);
  const std::uint32_t loadSize = outline::format::be32(file.data() + outline::format::loadSize) & 0xFFFF;
  // Separate allocations of exactly the sizes the converter uses, so that overruns show.
  std::vector<std::uint8_t> loaded(file.begin(), file.begin() + std::min<std::size_t>(loadSize, size));
  std::vector<std::uint8_t> characterBuffer(
      outline::format::be16(file.data() + outline::format::characterBufferSize));

  outline::setProcessorHooks(
      {[&](std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
         const std::size_t n = offset < size ? std::min<std::size_t>(length, size - offset) : 0;
         std::memcpy(characterBuffer.data() + keep, file.data() + offset, n);
         return outline::FontBuffer{characterBuffer.data() + keep, static_cast<std::int32_t>(n)};
       },
       {}});
  for (std::uint8_t choice : {std::uint8_t{0}, data[size - 1]}) {
    outline::resetProcessor();
    const outline::FontBuffer buffer{loaded.data(), static_cast<std::int32_t>(loaded.size())};
    outline::RenderSpec renderSpec = renderSpecFor(choice);
    renderSpec.buffer = &buffer;
    const bool opened = outline::openOutlineFont(renderSpec);
    const std::uint16_t first =
        opened ? outline::format::be16(file.data() + outline::format::firstCharacterIndex) : 0;
    const unsigned count = opened ? outline::format::be16(file.data() + outline::format::characterCount) : 1;
    for (unsigned i = 0; i <= std::min(count, 1024u) + 1; ++i) {
      const auto index = static_cast<std::uint16_t>(first + i - 1);
      outline::readCharacterId(index);
      outline::characterSetWidth(index);
      outline::CharacterBox box;
      outline::characterBox(index, box);
    }
  }
  outline::setProcessorHooks({});
  return 0;
}
