// Opening a font, finding characters in the directory, identity numbers and set widths.
#include <functional>
#include <string>

#include "outline/fixture.h"

namespace outline::testing {
namespace {

// Tests the way from an opened font to one character's identity and set width. Opening checks the
// header, the directory size and the flags, each with its own error code, and a font that fails
// leaves the processor not ready. A character is then located through the directory and read
// either from the loaded part or through the fetch hook. Most tests share the description below,
// whose characters have indexes 32 to 34, the middle one without data.
constexpr std::string_view threeCharacters = R"(
resolution 1000
first-index 32
char
  id 65
  width 500
  x 10 20
  point1 e:1 =
  point3 e:2 =
end
char empty
char
  id 501
  width -500
  data 1 2 3 4 5 6 7 8
end
)";

// Stores the middle byte first, then the high byte, then the low one, with only the middle and low
// bytes keyed: 0x012345 goes in as 0x23 keyed, 0x01, 0x45 keyed.
void setKeyed24(std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(((value >> 8) & 0xFF) ^ offsetKeyHigh);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<std::uint8_t>((value & 0xFF) ^ offsetKeyLow);
}

// One way to spoil an intact font or the request to open it, with the error code expected from
// opening.
struct OpenCase {
  const char* name;
  // Runs after forging and before opening, and may change the font bytes, the render spec or the
  // loaded size. The layout tells it where the forged parts lie.
  std::function<void(std::vector<std::uint8_t>&, RenderSpec&, std::int32_t&, const ForgeLayout&)> damage;
  int code;  // 0: opens
};

using OpenCheckTest = FontTest;

// Each case starts from a newly forged font, so damage does not add up. Cases that break two rules
// at once fix the order of the checks: the output mode comes before the refusal, and the refusal
// before the reserved bits.
TEST_F(OpenCheckTest, EachCheckGivesItsCode) {
  const OpenCase cases[] = {
      {"intact", [](auto&, auto&, auto&, auto&) {}, 0},
      {"identifier is not checked", [](auto& b, auto&, auto&, auto&) { std::fill_n(b.begin(), 4, 0xFF); }, 0},
      {"line end reversed", [](auto& b, auto&, auto&, auto&) { std::swap(b[4], b[5]); }, errorHeader},
      {"word at 6 not zero", [](auto& b, auto&, auto&, auto&) { b[7] = 1; }, errorHeader},
      {"header cut short", [](auto&, auto&, auto& loaded, auto&) { loaded = 300; }, errorHeader},
      {"directory one byte long",
       [](auto& b, auto&, auto&, auto& l) { setKeyed24(b, 420 + 9, l.constraintTableOffset + 1); },
       errorHeader},
      {"loaded part below required",
       [](auto&, auto&, auto& loaded, auto& l) { loaded = l.charactersOffset - 1; }, errorLoadTooSmall},
      {"directory beyond loaded part",
       [](auto& b, auto&, auto& loaded, auto& l) {
         // Without this the short loaded size would be answered with errorLoadTooSmall before the
         // directory is looked at.
         setKeyed24(b, 420 + 18, 0);
         loaded = static_cast<std::int32_t>(l.directoryOffset + 2);
       },
       errorHeader},
      {"no units per em", [](auto& b, auto&, auto&, auto&) { b[330] = b[331] = 0; }, errorTransformation},
      {"output mode 1", [](auto&, auto& s, auto&, auto&) { s.specFlags = 0x0001; }, errorOutputMode},
      {"output stage refuses", [](auto&, auto& s, auto&, auto&) { s.specFlags = specRefused; },
       errorOutputStageRefused},
      {"mode is checked before refusal", [](auto&, auto& s, auto&, auto&) { s.specFlags = 0x0009; },
       errorOutputMode},
      {"reserved bit", [](auto&, auto& s, auto&, auto&) { s.specFlags = 0x8000; }, errorReservedFlags},
      {"refusal is checked before reserved bits", [](auto&, auto& s, auto&, auto&) { s.specFlags = 0x0108; },
       errorOutputStageRefused},
      {"hinting off and general matrix are fine",
       [](auto&, auto& s, auto&, auto&) { s.specFlags = specNoHinting | specGeneralMatrix; }, 0},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    bytes = forgeOutlineFont(threeCharacters, &layout);
    RenderSpec renderSpec = converterRenderSpec();
    auto loaded = static_cast<std::int32_t>(bytes.size());
    c.damage(bytes, renderSpec, loaded, layout);
    const bool opened = reopen(renderSpec, loaded);
    EXPECT_EQ(opened, c.code == 0);
    EXPECT_EQ(errors, c.code == 0 ? std::vector<int>{} : std::vector<int>{c.code});
    EXPECT_EQ(processorState().ready, opened);
    if (!opened) {
      // Drops the code from opening, so that the list compared below holds just the three
      // errorNotReady reports of the questions that follow.
      errors.clear();
      CharacterBox b;
      EXPECT_EQ(readCharacterId(32), 0);
      EXPECT_EQ(characterSetWidth(32), 0);
      EXPECT_FALSE(characterBox(32, b));
      EXPECT_EQ(errors, (std::vector<int>{errorNotReady, errorNotReady, errorNotReady}));
    }
  }
}

// Ten characters need eleven entries, since the end of the last one is stored too, and one more
// byte precedes them: 1 + 11 * 2 = 23 or 1 + 11 * 3 = 34. A size of 24 matches neither and is
// refused. Padding of 11 brings the narrow form to 34 as well, and the identities read back show
// that it is still read correctly.
TEST_F(OpenCheckTest, DirectoryMustMeasureOneOfTheTwoEntrySizes) {
  std::string tenCharacters;
  for (int i = 0; i < 10; ++i) tenCharacters += "char\n id " + std::to_string(100 + i) + "\nend\n";
  const struct {
    const char* settings;
    bool opens;
  } cases[] = {
      {"directory-width 2", true},                          // 23 bytes
      {"directory-width 3", true},                          // 34 bytes
      {"directory-width 2\ndirectory-padding 11\n", true},  // 34 bytes, still 2-byte entries
      {"directory-width 2\ndirectory-padding 1\n", false},  // 24 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(open(std::string(c.settings) + "\n" + tenCharacters), c.opens);
    if (c.opens) {
      EXPECT_EQ(readCharacterId(0), 100);
      EXPECT_EQ(readCharacterId(9), 109);
    }
  }
}

using DirectoryTest = FontTest;

// With a first index of 32, index 31 lies before the directory and 35 after it, while 33 is the
// empty character, whose start and end are equal. All of them give zero or false and one error per
// question.
TEST_F(DirectoryTest, IndexesOutsideTheDirectoryOrWithoutDataAreRefused) {
  ASSERT_TRUE(open(threeCharacters));
  EXPECT_EQ(readCharacterId(32), 65);
  EXPECT_EQ(readCharacterId(34), 501);
  EXPECT_TRUE(errors.empty());
  for (std::uint16_t index : {31, 33, 35, 0xFFFF}) {
    SCOPED_TRACE(index);
    errors.clear();
    CharacterBox b;
    EXPECT_EQ(readCharacterId(index), 0);
    EXPECT_EQ(characterSetWidth(index), 0);
    EXPECT_FALSE(characterBox(index, b));
    EXPECT_EQ(errors, (std::vector<int>{errorCharacter, errorCharacter, errorCharacter}));
  }
}

TEST_F(DirectoryTest, EntriesOutOfOrderAreRefused) {
  bytes = forgeOutlineFont(threeCharacters, &layout);
  // The end of character 0 placed before its start.
  const std::uint16_t early = (layout.characterStarts[0] - 1) ^ fieldKey;
  // Entry 1 marks both the end of character 0 and the start of character 1. It lies after the
  // leading byte and one entry of two bytes, at 1 + 2 = 3, low byte first.
  bytes[layout.directoryOffset + 3] = early & 0xFF;
  bytes[layout.directoryOffset + 4] = early >> 8;
  ASSERT_TRUE(reopen());
  EXPECT_EQ(readCharacterId(32), 0);
  EXPECT_EQ(errors, std::vector<int>{errorCharacter});
}

// The first character carries 8750 * 8 = 70000 data bytes, which pushes the start of the second
// past what two bytes can hold. Its width of 250 in 1000 is a quarter of an em, 16384.
TEST_F(DirectoryTest, ThreeByteEntriesReachBeyondSixtyFourKilobytes) {
  std::string text = "directory-width 3\nchar\n id 7\n data";
  for (int i = 0; i < 70000 / 8; ++i) text += " 1 2 3 4 5 6 7 8";
  text += "\nend\nchar\n id 8\n width 250\nend\n";
  ASSERT_TRUE(open(text));
  ASSERT_GT(layout.characterStarts[1], 0xFFFFu);
  EXPECT_EQ(readCharacterId(1), 8);
  EXPECT_EQ(characterSetWidth(1), 16384);
}

using OnDemandTest = FontTest;

// A character whose end equals the loaded size still counts as loaded, so nothing is fetched. With
// one byte less the character is fetched whole from its start, not just the missing byte.
TEST_F(OnDemandTest, CharacterEndingAtTheLoadedSizeIsAddressedInPlace) {
  bytes = forgeOutlineFont(threeCharacters, &layout);
  const auto endOfFirst = static_cast<std::int32_t>(layout.characterStarts[1]);
  ASSERT_TRUE(reopen(converterRenderSpec(), endOfFirst));
  EXPECT_EQ(readCharacterId(32), 65);
  EXPECT_TRUE(fetches.empty());

  ASSERT_TRUE(reopen(converterRenderSpec(), endOfFirst - 1));
  EXPECT_EQ(readCharacterId(32), 65);
  EXPECT_EQ(characterSetWidth(32), 32768);
  EXPECT_EQ(units(box(32).maxX), 20);
  ASSERT_EQ(fetches.size(), 3u);  // every question locates the character anew
  for (const Fetch& f : fetches) {
    EXPECT_EQ(f.offset, layout.characterStarts[0]);
    EXPECT_EQ(f.length, layout.characterStarts[1] - layout.characterStarts[0]);
    EXPECT_EQ(f.keep, 0);
  }
}

TEST_F(OnDemandTest, ReadsThatCannotBeSatisfiedRefuseTheCharacter) {
  bytes = forgeOutlineFont(threeCharacters, &layout);
  const auto required = static_cast<std::int32_t>(layout.charactersOffset);

  // The file ends early: the hook gives fewer bytes than asked.
  const std::uint32_t lastStart = layout.characterStarts[2];
  // Leaves three bytes of the last character, so the hook's reply is shorter than the length asked
  // for.
  bytes.resize(lastStart + 3);
  // Only the part before the characters is loaded, so each character has to come through the hook.
  ASSERT_TRUE(reopen(converterRenderSpec(), required));
  EXPECT_EQ(readCharacterId(34), 0);
  EXPECT_EQ(errors, std::vector<int>{errorCharacter});

  // A character longer than the user's character buffer is never asked for.
  bytes = forgeOutlineFont(std::string(threeCharacters) + "buffer-size 4\n", &layout);
  ASSERT_TRUE(reopen(converterRenderSpec(), required));
  // reopen() keeps the earlier fetches, so they are cleared here to show that the oversized
  // character causes none.
  fetches.clear();
  EXPECT_EQ(readCharacterId(34), 0);
  EXPECT_TRUE(fetches.empty());
  EXPECT_EQ(errors, std::vector<int>{errorCharacter});

  // Without a fetch hook only the loaded part can be read.
  setProcessorHooks({});
  ASSERT_TRUE(reopen(converterRenderSpec(), required));
  // The error recorder went away with the fetch hook, so only the returned zero can be checked.
  EXPECT_EQ(readCharacterId(34), 0);
}

using SetWidthTest = FontTest;

// The expected values follow from width * 65536 * 16 / resolution, then adding 8 and dividing by
// 16, with both divisions truncating. For 1 in 1000 that is 1048 + 8 = 1056, and 1056 / 16 = 66.
// For -500 it is -524288 + 8 = -524280, and a sixteenth of that, -32767.5, becomes -32767, so
// opposite widths need not give opposite results.
TEST_F(SetWidthTest, WidthsAreRoundedToSixteenthsOfAUnitInSignedArithmetic) {
  const struct {
    int resolution;
    int width;
    std::int32_t expected;
  } cases[] = {
      {1000, 500, 32768},    // half an em
      {1000, -500, -32767},  // the division truncates towards zero
      {1000, 1, 66},         // 65.536 rounds up
      {3, 1, 21845},         // 21845.33 rounds down
      {2048, 1024, 32768},   // 32768.5 before the division truncates it
      {1000, 32767, 2147418}, {1000, -32768, -2147483},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.resolution) + " " + std::to_string(c.width));
    ASSERT_TRUE(open("metric-resolution " + std::to_string(c.resolution) + "\nchar\n width " +
                     std::to_string(c.width) + "\nend\n"));
    EXPECT_EQ(characterSetWidth(0), c.expected);
  }
}

// The private header's offset sets how long the public header is. At 420 the metric resolution is
// not read and the width is 1024 / 2048, half an em; one byte more and it is 1024 / 1000 of an em,
// 67108.9 rounded to 67109.
TEST_F(SetWidthTest, MetricResolutionIsReadOnlyFromALongerPublicHeader) {
  const std::string font = "resolution 2048\nmetric-resolution 1000\nchar\n width 1024\nend\n";
  ASSERT_TRUE(open("private-header-offset 420\n" + font));
  EXPECT_EQ(characterSetWidth(0), 32768);  // units of 2048
  ASSERT_TRUE(open("private-header-offset 421\n" + font));
  EXPECT_EQ(characterSetWidth(0), 67109);  // units of 1000
}

// The font still opens and the identity can be read, since only the width needs the division. The
// single recorded error comes from the width.
TEST_F(SetWidthTest, ZeroMetricResolutionGivesNoWidthRatherThanADivisionByZero) {
  ASSERT_TRUE(open("metric-resolution 0\nchar\n id 9\n width 10\nend\n"));
  EXPECT_EQ(readCharacterId(0), 9);
  EXPECT_EQ(characterSetWidth(0), 0);
  EXPECT_EQ(errors, std::vector<int>{errorCharacter});
}

}  // namespace
}  // namespace outline::testing
