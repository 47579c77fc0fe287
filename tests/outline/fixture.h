// A font written from a description, opened the way the host font writer opens one, with the
// processor's error reports and on-demand reads recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "forge/outline_forge.h"
#include "outline/format.h"
#include "outline/outline.h"
#include "outline/processor.h"

namespace outline::testing {

// Supplies the fixture that forges a font from a text description, opens it in the processor and
// records what the processor reports and asks for. open() forges into bytes and passes on to
// reopen(), which resets the processor and points buffer at those bytes. Tests can therefore alter
// bytes between the two. The hooks lead back into the fixture: error codes collect in errors, and
// reads beyond the loaded part go through fetch().
inline constexpr std::int32_t perEm1000 = 1000 * 65536;

inline RenderSpec converterRenderSpec() {
  RenderSpec renderSpec;
  renderSpec.xx = renderSpec.yy = perEm1000;
  return renderSpec;
}

inline double units(std::int32_t fixed) {
  return fixed / 65536.0;
}

class FontTest : public ::testing::Test {
 protected:
  struct Fetch {
    std::uint32_t offset;
    std::uint16_t length;
    std::uint16_t keep;
  };

  void SetUp() override {
    resetProcessor();
    setProcessorHooks({[this](std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
                         return fetch(offset, length, keep);
                       },
                       [this](int code) { errors.push_back(code); }});
  }
  // The hooks capture this, so they are dropped before the fixture is destroyed.
  void TearDown() override { setProcessorHooks({}); }

  bool open(std::string_view description, RenderSpec renderSpec = converterRenderSpec(),
            std::optional<std::int32_t> loaded = std::nullopt) {
    bytes = forgeOutlineFont(description, &layout);
    return reopen(renderSpec, loaded);
  }
  // Clears errors but not fetches. A loaded size below bytes.size() leaves the rest of the font to
  // be read through fetch().
  bool reopen(RenderSpec renderSpec = converterRenderSpec(),
              std::optional<std::int32_t> loaded = std::nullopt) {
    resetProcessor();
    errors.clear();
    buffer = {bytes.data(), loaded.value_or(static_cast<std::int32_t>(bytes.size()))};
    renderSpec.buffer = &buffer;
    return openOutlineFont(renderSpec);
  }

  CharacterBox box(std::uint16_t index) {
    CharacterBox b;
    EXPECT_TRUE(characterBox(index, b)) << "character " << index;
    return b;
  }

  FontBuffer fetch(std::uint32_t offset, std::uint16_t length, std::uint16_t keep) {
    fetches.push_back({offset, length, keep});
    characterBuffer.assign(format::be16(bytes.data() + format::characterBufferSize), 0xEE);
    // A read running past the end gives only the bytes that exist, and the returned size says how
    // many.
    const std::size_t available =
        offset < bytes.size() ? std::min<std::size_t>(length, bytes.size() - offset) : 0;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), available,
                characterBuffer.begin() + keep);
    return {characterBuffer.data() + keep, static_cast<std::int32_t>(available)};
  }

  std::vector<std::uint8_t> bytes;
  ForgeLayout layout;
  FontBuffer buffer;
  std::vector<int> errors;
  std::vector<Fetch> fetches;
  std::vector<std::uint8_t> characterBuffer;
};

}  // namespace outline::testing
