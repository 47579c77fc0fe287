// The description language: mistakes are reported with their line.
#include <string>

#include "outline/fixture.h"

namespace outline::testing {
namespace {

// Checks the parser of font descriptions and the numbering of controlled entries. The first test
// feeds it faulty texts and compares the line and the message of the ForgeError each one throws.
// The second passes coordinate lists to controlledEntries and compares the entry numbers that come
// back.
TEST(FontDescriptionTest, MistakesNameTheirLine) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"resolution 1000\n\nbogus 3\n", 3, "unknown statement: bogus"},
      {"char\n id 70000\nend\n", 2, "number out of range: 70000"},
      {"char\n x 1 two\nend\n", 2, "not a number: two"},
      {"char\n xzone entry:1\nend\n", 2, "'xzone' takes 2 value(s)"},
      {"char\n point1 e:1 q:2\nend\n", 2, "unknown box axis: q:2"},
      {"xconstraint width=5 colour=red\n", 1, "unknown constraint key: colour"},
      {"# a comment\nchar\n id 5\n", 2, "'char' without 'end'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseFontDescription(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ForgeError& e) {
      EXPECT_EQ(e.line, c.line);
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(c.line) + ": " + c.message);
    }
  }
}

// The origin takes an entry of its own unless a value is zero. For 100 and 300 it goes in front,
// giving 1 and 2; for -100 and 50 it goes between, giving 0 and 2.
TEST(FontDescriptionTest, ControlledEntriesFollowTheOriginStep) {
  const struct {
    std::vector<std::int16_t> values;
    std::vector<unsigned> entries;
  } cases[] = {
      {{0, 300}, {0, 1}}, {{100, 300}, {1, 2}}, {{-100, 50}, {0, 2}}, {{-100, -50}, {0, 1}}, {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(controlledEntries(c.values), c.entries);
}

}  // namespace
}  // namespace outline::testing
