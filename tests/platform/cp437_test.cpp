#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp437, EveryCodeHasItsOwnGlyphAndComesBackFromIt) {
  // Code 0 is left out because it shows as a blank, like 0x20, and one glyph can come back as only
  // one code.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F) << code;  // never a control character
    EXPECT_EQ(unicodeToCp437(glyph), code) << std::hex << code;
  }
  EXPECT_EQ(cp437ToUnicode(0x00), U' ');  // NUL shows blank
}

TEST(Cp437, SpotChecksAgainstTheCodePage) {
  const std::pair<int, char32_t> cases[] = {
      {0x01, 0x263A}, {0x0F, 0x263C}, {0x1F, 0x25BC}, {0x41, U'A'},   {0x7F, 0x2302},
      {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xC9, 0x2554}, {0xDB, 0x2588},
      {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& [code, glyph] : cases)
    EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), glyph) << code;
}

TEST(Cp437, AsciiStandInsArePrintableAndFramesLookLikeFrames) {
  for (int code = 0; code < 256; ++code) {
    const char c = cp437ToAscii(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << code;
  }
  const std::string frames = {cp437ToAscii(0xC9), cp437ToAscii(0xCD), cp437ToAscii(0xBB), cp437ToAscii(0xBA),
                              cp437ToAscii(0xDA), cp437ToAscii(0xC4), cp437ToAscii(0xB3), cp437ToAscii(0xC5),
                              cp437ToAscii(0xB0), cp437ToAscii(0xB2), cp437ToAscii(0xDB)};
  EXPECT_EQ(frames, "+-+|+-|+###");
  EXPECT_EQ(cp437ToAscii(0x82), 'e');
}

// The result is the number of bytes used, 0 when more bytes are needed, or -1 when no further byte
// could help. For C3 A9 the value is 3 << 6 | 0x29 = 0xE9.
TEST(Cp437, DecodesUtf8AndRefusesMalformedBytes) {
  char32_t c = 0;
  EXPECT_EQ(decodeUtf8("A", c), 1);
  EXPECT_EQ(decodeUtf8("\xC3\xA9", c), 2);
  EXPECT_EQ(c, 0xE9u);
  EXPECT_EQ(decodeUtf8("\xE2\x95\x94", c), 3);
  EXPECT_EQ(c, 0x2554u);
  EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80", c), 4);
  EXPECT_EQ(decodeUtf8("\xE2\x95", c), 0);       // incomplete
  EXPECT_EQ(decodeUtf8("\xC0\x80", c), -1);      // overlong
  EXPECT_EQ(decodeUtf8("\xED\xA0\x80", c), -1);  // surrogate
  EXPECT_EQ(decodeUtf8("\x80", c), -1);
  EXPECT_EQ(decodeUtf8("\xC3(", c), -1);
  EXPECT_EQ(cp437ToUtf8("\xC9\xCD\xBB"), "╔═╗");
}

}  // namespace
}  // namespace platform
