// Malformed hint data: whatever a character claims, nothing is read or written outside the
// buffers and tables, and the character is refused instead.
#include <string>

#include "outline/fixture.h"

namespace outline::testing {
namespace {

// Feeds the processor characters and constraint tables that reach or break its limits. Most fonts
// come from short descriptions, with helpers that write out long runs of coordinates and
// statements. One test alters the forged bytes and loads only part of the font. A refused
// character has to give false and exactly one errorCharacter for each call, and an accepted one no
// error at all.
constexpr std::string_view perEm1000Font = "resolution 1000\nfont-box 0 0 1000 1000\n";

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line + "\n";
  return out;
}

// Consecutive values, so a positive start never supplies the zero that would serve as the origin
// and save an entry.
std::string values(int count, int from) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " " + std::to_string(from + i);
  return out;
}

using LimitTest = FontTest;

// The pairs sit on both sides of each limit. Both axes share one entry table of 256, so 254
// coordinates and two origins just fit. Zones are shared too: 200 + 56 = 256. Constraints hold 750
// values, of which each axis uses two for its numbers 0 and 1, leaving 746. In the edge case each
// axis has three values, so the table ends at number 5 and 6 lies outside it. A zone whose two
// points both have outline coordinate 100 has no slope and is refused.
TEST_F(LimitTest, CharactersBeyondALimitAreRefused) {
  const struct {
    const char* name;
    std::string font;
    bool boxed;
  } cases[] = {
      {"254 coordinates and both origins fit", "char\n x" + values(254, 1) + "\nend\n", true},
      {"one more", "char\n x" + values(255, 1) + "\nend\n", false},
      {"more than 256 coordinates", "char\n x" + values(200, 1) + "\n y" + values(100, 1) + "\nend\n", false},
      {"256 zones fit",
       "char\n x 100\n y 100\n" + repeated("xzone entries 0 1", 200) + repeated("yzone entries 0 1", 56) +
           "end\n",
       true},
      {"more than 256 zones",
       "char\n x 100\n y 100\n" + repeated("xzone entries 0 1", 200) + repeated("yzone entries 0 1", 57) +
           "end\n",
       false},
      {"746 constraints fit", repeated("xconstraint width=1", 746) + "char\n x 5\nend\n", true},
      {"more than 750 constraint values", repeated("xconstraint width=1", 747) + "char\n x 5\nend\n", false},
      {"edge naming a constraint the table lacks",
       "xconstraint width=1\nyconstraint width=1\nchar\n x 5\n xedge 0 1 6\nend\n", false},
      {"reference beyond the table", "xconstraint width=1 ref=9\nchar\n x 5\nend\n", false},
      {"zone through one outline coordinate", "char\n x 100\n xzone entry:1 wbeyond:0\nend\n", false},
      // A position through a zone the character did not define is refused where the box uses it.
      {"value through a zone of no axis", "char\n x 100\n point3 v:5 =\nend\n", false},
      {"x value through the zone after the last",
       "char\n x 100\n xzone entries 0 1\n next-x-zone\n point3 v:5 =\nend\n", false},
      {"the same in point 4, which an axis-aligned box leaves out", "char\n x 100\n point4 v:5 =\nend\n",
       true},
      {"y value through a missing zone, y taken from the matrix",
       "char\n x 100\n xzone entries 0 1\n point3 = v:5\nend\n", true},
      {"extension longer than the character", "char\n raw 0 0 0 0 2 200 1 2 3\nend\n", false},
      {"hint data cut short", "char\n raw 0 0 0 0 4 3\nend\n", false},
      {"box cut short", "char\n raw 0 0 0 0 0 0x3F\nend\n", false},
      {"identity and width only", "char\n raw 1 2 3 4\nend\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(open(std::string(perEm1000Font) + c.font));
    CharacterBox b;
    EXPECT_EQ(characterBox(0, b), c.boxed);
    EXPECT_EQ(errors, c.boxed ? std::vector<int>{} : std::vector<int>{errorCharacter});
  }
}

// The second call is refused like the first, so a failed attempt does not leave the table marked
// as computed.
TEST_F(LimitTest, ConstraintTableRunningPastTheLoadedPartRefusesEveryBox) {
  bytes =
      forgeOutlineFont(std::string(perEm1000Font) + "xconstraint width=1\nchar\n id 3\n x 5\nend\n", &layout);
  bytes[layout.constraintTableOffset] = 200 ^ countKeyFirst;  // 200 x constraints, in a table of one
  // Loading stops where the characters start, right after the tables; the character itself still
  // arrives through the fetch hook.
  ASSERT_TRUE(reopen(converterRenderSpec(), static_cast<std::int32_t>(layout.charactersOffset)));
  CharacterBox b;
  EXPECT_FALSE(characterBox(0, b));
  EXPECT_FALSE(characterBox(0, b));
  EXPECT_EQ(errors, (std::vector<int>{errorCharacter, errorCharacter}));
  EXPECT_EQ(readCharacterId(0), 3);  // identity and width need no table
}

TEST_F(LimitTest, EntryNumbersWrapAtTheTableSize) {
  // 250 x entries; y entry 10 of the y axis is entry (250 + 10) mod 256 = 4, an x entry.
  ASSERT_TRUE(open(std::string(perEm1000Font) + "char\n x" + values(249, 1) +
                   "\n y 7\n point1 = e:10\n point3 = e:10\nend\n"));
  const CharacterBox b = box(0);
  EXPECT_EQ(processorState().firstYEntry, 250);
  // Entry 4 holds outline value 4, because the origin is entry 0 and the values count up from 1.
  EXPECT_EQ(b.minY, processorState().position[4] << 11);
}

}  // namespace
}  // namespace outline::testing
