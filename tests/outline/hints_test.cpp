// Controlled coordinates, edges, constraints and zones, seen through the boxes they give.
#include <string>

#include "outline/fixture.h"

namespace outline::testing {
namespace {

// At 1000 units per em under the converter's transformation an outline unit is one output unit
// and a position carries five binary places.
constexpr std::string_view perEm1000Font = "resolution 1000\nfont-box 0 0 1000 1000\n";

using ControlledCoordinateTest = FontTest;

// Point 1 names the first entry and point 3 the last, so the box spans the whole table, including
// an origin entry that the values did not list. For "100 300" the box therefore starts at 0, not
// at 100.
TEST_F(ControlledCoordinateTest, OriginEntryIsPlacedWhereTheValuesReachZero) {
  const struct {
    std::string values;
    std::vector<std::int16_t> entries;
  } cases[] = {
      {"0 300", {0, 300}},           // the zero is the origin
      {"100 300", {0, 100, 300}},    // inserted in front
      {"-100 50", {-100, 0, 50}},    // inserted between
      {"-100 -50", {-100, -50, 0}},  // appended
      {"-100 0 0", {-100, 0, 0}},    // only the first zero is the origin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    // Entry numbers in a description count the origin entry: "100 300" has three entries and its
    // last is e:2.
    const auto last = std::to_string(c.entries.size() - 1);
    ASSERT_TRUE(open(std::string(perEm1000Font) + "char\n x " + c.values +
                     "\n point1 e:0 =\n point3 e:" + last + " =\nend\n"));
    // The entry table read below belongs to the character last boxed, so this call has to come
    // first.
    const CharacterBox b = box(0);
    const OutlineProcessor& p = processorState();
    ASSERT_EQ(p.xEntryCount, c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(p.outlineValue[i], c.entries[i]) << i;
      // With five binary places unitOne is 32, so outline value 300 stands at position 9600.
      EXPECT_EQ(p.position[i], c.entries[i] * p.precision.unitOne) << i;
    }
    EXPECT_EQ(units(b.minX), c.entries.front());
    EXPECT_EQ(units(b.maxX), c.entries.back());
    EXPECT_EQ(p.working.pointXSource, sourcePlain);
  }
}

TEST_F(ControlledCoordinateTest, AnAxisWithoutCoordinatesGoesThroughTheGeneralMatrix) {
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.xoffset = 10 * 65536 + 32768;  // the origin rounds this to 11, the matrix keeps 10.5
  const std::string box1 = "point1 e:0 =\n point3 e:0 =\nend\n";
  ASSERT_TRUE(open(std::string(perEm1000Font) + "char\n" + box1 + "char\n x 0 40\n" + box1, renderSpec));
  EXPECT_EQ(units(box(0).maxX), 10.5);
  // The origin entry exists even without an x line, so the count is 1 and not 0.
  EXPECT_EQ(processorState().xEntryCount, 1);
  EXPECT_EQ(processorState().working.pointXSource, sourceMatrix);
  EXPECT_EQ(units(box(1).maxX), 11);
  EXPECT_EQ(processorState().working.pointXSource, sourcePlain);
}

// One edge from entry 0 at the origin to entry 1 at outline 47, measured under a given set of
// constraints and flags.
struct ConstraintCase {
  const char* constraints;
  // Numbers 0 and 1 exist without any description: 0 leaves the rounded distance alone and 1 is
  // the fixed entry. The first xconstraint line is therefore number 2, the next 3, and ref= counts
  // the same way.
  unsigned edgeConstraint;
  std::uint16_t flags;
  double expected;  // the edge's length in units for an outline distance of 47
};

using ConstraintTest = FontTest;

// A threshold of 255 is active at any size, while others are compared with the em. Adjustments
// count in 64ths of a unit: 50 with 32 is 50.5 and gives 51, 50 with -33 is 49.48 and gives 49,
// and -2112 is -33 units and gives 17. The minimum is applied last and also holds when the
// constraint is inactive or hinting is off: 47 with min=60 gives 60 under specNoHinting. Cases
// whose edge uses the last constraint also show that the fields before it were read at their right
// length.
TEST_F(ConstraintTest, EdgesTakeActiveValuesOrTheirRoundedDistanceRaisedToTheMinimum) {
  const ConstraintCase cases[] = {
      {"", 0, 0, 47},
      {"", 1, 0, 47},  // the fixed entry of one unit is only a minimum
      {"xconstraint threshold=255 width=50", 2, 0, 50},
      {"xconstraint threshold=254 width=50", 2, 0, 47},  // 254 < 1000 units per em
      {"xconstraint threshold=254 width=50 min=60", 2, 0, 60},
      {"xconstraint threshold=254 width=50 min=10", 2, 0, 47},
      {"xconstraint threshold=255 width=50 min=unit", 2, 0, 50},
      {"xconstraint threshold=255 width=10 min=20", 2, 0, 20},
      {"xconstraint threshold=255 width=50 adjust=32", 2, 0, 51},   // 50.5 rounds up
      {"xconstraint threshold=255 width=50 adjust=-32", 2, 0, 50},  // 49.5 rounds up
      {"xconstraint threshold=255 width=50 adjust=-33", 2, 0, 49},
      {"xconstraint threshold=255 width=50 adjust=-2112 wide=adjust", 2, 0, 17},
      {"xconstraint threshold=255 width=50 wide=width", 2, 0, 50},
      {"xconstraint threshold=255 width=300", 2, 0, 300},
      {"xconstraint threshold=255 width=50", 2, specNoHinting, 47},
      {"xconstraint threshold=255 width=50 min=60", 2, specNoHinting, 60},
      // References take an active constraint's value and skip their own width and adjustment.
      {"xconstraint threshold=255 width=50\nxconstraint threshold=255 width=80 ref=2", 3, 0, 50},
      {"xconstraint threshold=255 width=50\nxconstraint threshold=255 width=80 ref=2 wide=ref", 3, 0, 50},
      {"xconstraint threshold=100 width=50\nxconstraint threshold=255 width=80 ref=2", 3, 0, 80},
      {"xconstraint threshold=255 width=50\nxconstraint threshold=255 width=80 ref=2 min=70", 3, 0, 70},
      {"xconstraint threshold=255 width=50\nxconstraint threshold=255 width=800 ref=2 adjust=-300\n"
       "xconstraint threshold=255 width=70",
       4, 0, 70},
      // Inactive constraints skip all three fields.
      {"xconstraint threshold=1 width=300 ref=7 adjust=-200\nxconstraint threshold=255 width=70", 3, 0, 70},
  };
  for (const ConstraintCase& c : cases) {
    SCOPED_TRACE(std::string(c.constraints) + " edge " + std::to_string(c.edgeConstraint));
    RenderSpec renderSpec = converterRenderSpec();
    renderSpec.specFlags = c.flags;
    // Point 1 sits on the origin and point 3 on the edge's far end, so maxX is the edge length
    // itself.
    ASSERT_TRUE(open(std::string(perEm1000Font) + c.constraints + "\nchar\n x 47\n xedge 0 1 " +
                         std::to_string(c.edgeConstraint) + "\n point1 e:0 =\n point3 e:1 =\nend\n",
                     renderSpec));
    EXPECT_EQ(units(box(0).maxX), c.expected);
  }
}

// The comparison is strict: at 200 output units per em a threshold of 201 is active and 200 is
// not. The active width is 50 * 200 / 1000 = 10; without it the outline distance of 9.4 rounds to
// 9.
TEST_F(ConstraintTest, ThresholdsCompareWithTheEmInOutputUnits) {
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.xx = renderSpec.yy = 200 * 65536;  // an em of 200 output units
  for (auto [threshold, expected] : {std::pair{201, 10.0}, std::pair{200, 9.0}}) {
    SCOPED_TRACE(threshold);
    ASSERT_TRUE(open(std::string(perEm1000Font) +
                         "xconstraint width=50 threshold=" + std::to_string(threshold) +
                         "\nchar\n x 47\n xedge 0 1 2\n point1 e:0 =\n point3 e:1 =\nend\n",
                     renderSpec));
    EXPECT_EQ(units(box(0).maxX), expected);  // 50 or 47 units of 1000 at 200 per em
  }
}

// Both edges name constraint 2, yet x gets 50 and y gets 80, because each axis starts its
// numbering afresh. The x count is 3 because numbers 0 and 1 come before the one described.
TEST_F(ConstraintTest, AxesHaveTheirOwnConstraintNumbers) {
  ASSERT_TRUE(
      open(std::string(perEm1000Font) +
           "xconstraint width=50\nyconstraint width=80\n"
           "char\n x 47\n y 47\n xedge 0 1 2\n yedge 0 1 2\n point1 e:0 e:0\n point3 e:1 e:1\nend\n"));
  const CharacterBox b = box(0);
  EXPECT_EQ(units(b.maxX), 50);
  EXPECT_EQ(units(b.maxY), 80);
  EXPECT_EQ(processorState().xConstraintCount, 3);
}

// The loop variable equals the constraint number, since described constraints start at 2. Number
// 299 alone has width 77, so a number cut to one byte would find a 5 instead. The y constraint
// follows the long x table and comes out right only if the reader finds where that table ends.
TEST_F(ConstraintTest, LongCountsAndConstraintNumbersTakeTwoBytes) {
  std::string constraints;
  for (int i = 2; i < 302; ++i)
    constraints += "xconstraint width=" + std::to_string(i == 299 ? 77 : 5) + "\n";
  ASSERT_TRUE(open(std::string(perEm1000Font) + constraints +
                   "yconstraint width=90\nchar\n x 47\n y 47\n xedge 0 1 299\n yedge 0 1 2\n"
                   " point1 e:0 e:0\n point3 e:1 e:1\nend\n"));
  const CharacterBox b = box(0);
  EXPECT_EQ(units(b.maxX), 77);
  EXPECT_EQ(units(b.maxY), 90);
}

// The two font ids decide whether values are computed again: id 1 with width 80 still gives the 50
// of the first font, and id 2 with the same width gives 80. A font whose constraints change
// therefore needs a new id or a reset.
TEST_F(ConstraintTest, ValuesAreCachedByFontIdAcrossFonts) {
  const auto font = [](int id, int width) {
    return std::string(perEm1000Font) + "font-id " + std::to_string(id) +
           "\nxconstraint width=" + std::to_string(width) +
           "\nchar\n x 47\n xedge 0 1 2\n point1 e:0 =\n point3 e:1 =\nend\n";
  };
  ASSERT_TRUE(open(font(1, 50)));
  EXPECT_EQ(units(box(0).maxX), 50);
  EXPECT_TRUE(processorState().constraintsComputed);

  // Opened without resetProcessor: the same font id keeps the first font's values.
  std::vector<std::uint8_t> second = forgeOutlineFont(font(1, 80));
  // The second font is opened by hand because open() would reset the processor and with it the
  // cached values.
  FontBuffer secondBuffer{second.data(), static_cast<std::int32_t>(second.size())};
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.buffer = &secondBuffer;
  ASSERT_TRUE(openOutlineFont(renderSpec));
  EXPECT_EQ(units(box(0).maxX), 50);

  second = forgeOutlineFont(font(2, 80));
  // The spec still points at secondBuffer, but the assignment to second replaced the bytes, so the
  // pointer and size are taken again.
  secondBuffer = {second.data(), static_cast<std::int32_t>(second.size())};
  ASSERT_TRUE(openOutlineFont(renderSpec));
  EXPECT_EQ(units(box(0).maxX), 80);
}

using EdgeTest = FontTest;

// The edge runs from entry 1, the origin, down to entry 0 at -47. Constraint widths and minimums
// are positive, so the direction supplies the sign: 0 - 50 = -50, and a minimum of 60 pushes the
// far end out to -60 rather than up.
TEST_F(EdgeTest, EdgesFromAHigherEntrySubtractConstraintValues) {
  const struct {
    const char* constraint;
    double expected;
  } cases[] = {
      {"xconstraint width=50", -50},
      {"xconstraint threshold=1 width=50", -47},  // the rounded distance keeps its sign
      {"xconstraint threshold=1 width=50 min=60", -60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.constraint);
    ASSERT_TRUE(open(std::string(perEm1000Font) + c.constraint +
                     "\nchar\n x -47 0\n xedge 1 0 2\n point1 e:0 =\n point3 e:1 =\nend\n"));
    EXPECT_EQ(units(box(0).minX), c.expected);
  }
}

// The second edge starts from where the first one left entry 1, so swapping them would change the
// result. The loop repeats the character with packed edges, which must give the same positions.
TEST_F(EdgeTest, EdgesChainInFileOrderInBothEntryForms) {
  for (const char* packing : {"", "packed-edges"}) {
    SCOPED_TRACE(packing);
    ASSERT_TRUE(open(std::string(perEm1000Font) + "xconstraint width=120\nchar\n " + packing +
                     "\n x 100 300\n xedge 0 1 2\n xedge 1 2 0\n point1 e:1 =\n point3 e:2 =\nend\n"));
    const CharacterBox b = box(0);
    EXPECT_EQ(units(b.minX), 120);
    EXPECT_EQ(units(b.maxX), 320);  // 120 plus the rounded 200
  }
}

// Entries of the x axis for the zone cases: outline 0, 100, 300 at 0, 120, 300 units.
constexpr std::string_view zoneEntries =
    "xconstraint width=120\nchar\n x 100 300\n xedge 0 1 2\n xedge 0 2 0\n point1 e:0 =\n";

// One character with the entries above, whose third point is mapped through the zones given here.
// Its first point stays on the origin at 0.
struct ZoneCase {
  const char* zones;
  int mapped;       // outline coordinate of the box's third point
  double expected;  // where the line through the zone's two points puts it
};

using ZoneTest = FontTest;

// A zone is the line through two points of outline coordinate and position. Entries 1 and 2 give
// (100, 120) and (300, 300), a slope of 0.9, so 200 maps to 120 + 90 = 210. Fractions run from the
// named entry to the next, in 256ths for frac and 65536ths for wfrac: 16384 after entry 0 is a
// quarter of the way to entry 1. Below and beyond count from the origin and from the last entry,
// so beyond:100 is 300 + 100 = 400.
TEST_F(ZoneTest, EveryPointCodeGivesItsPoint) {
  const ZoneCase cases[] = {
      {"xzone entry:1 entry:2", 200, 210},
      {"xzone entries 1 2", 200, 210},
      {"xzone frac:128:1 entry:2", 250, 255},     // (200, 210) halfway between entries 1 and 2
      {"xzone wfrac:16384:0 entry:1", 50, 60},    // (25, 30) a quarter of the way from entry 0
      {"xzone below:50 entry:1", 25, 35},         // (-50, -50)
      {"xzone wbelow:1000 entry:2", -500, -500},  // (-1000, -1000)
      {"xzone beyond:100 entry:1", 250, 260},     // (400, 400) past the last entry
      {"xzone wbeyond:700 entry:0", 500, 500},    // (1000, 1000)
      {"xzone wbeyond:-100 entry:1", 150, 160},   // (200, 200)
      {"xzone entry:0 entry:1\nxzone last entry:2\nnext-x-zone", 200, 210},  // from (100, 120)
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.zones);
    ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(zoneEntries) + c.zones +
                     "\n point3 v:" + std::to_string(c.mapped) + " =\nend\n"));
    const CharacterBox b = box(0);
    // Point 1 is at 0, so a mapped point below zero appears as the minimum and one above it as the
    // maximum.
    const double got = c.expected < 0 ? units(b.minX) : units(b.maxX);
    // One step of a position with five binary places is 1/32 of a unit.
    EXPECT_NEAR(got, c.expected, 1.0 / 32);
  }
}

// The slope is (9600 - 3840) / 200 = 28.8, times 256 = 7372.8, rounded to 7373. The rounding means
// that the line no longer meets both points exactly, which is why the offset is checked as well.
TEST_F(ZoneTest, SlopeAndOffsetAreExact) {
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(zoneEntries) +
                   "xzone entry:1 entry:2\n point3 v:200 =\nend\n"));
  const CharacterBox b = box(0);
  // Positions 3840 and 9600 at outline 100 and 300, eight places of product: slope 7373.
  EXPECT_EQ(processorState().zoneSlope[0], 7373);
  // The line through the midpoint (200, 6720) has the offset 6720 * 256 - 7373 * 200 = 245720; the
  // remaining 128 is half a position step, so that dropping the eight places rounds.
  EXPECT_EQ(processorState().zoneOffset[0], 245848);
  // 7373 * 200 + 245848 = 1720448, which is 6720 after dropping eight places, or 210 units of 32.
  // Eleven more places make it 16.16.
  EXPECT_EQ(b.maxX, 6720 << 11);
}

TEST_F(ZoneTest, LastPointCarriesOverFromTheCharacterBefore) {
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(zoneEntries) + "xzone entry:0 entry:2\nend\n" +
                   std::string(zoneEntries) + "xzone last entry:1\n point3 v:200 =\nend\n"));
  // Boxed only for its effect: its zone ends at entry 2, (300, 300), which the next character's
  // "last" picks up. Without this call that point would not be there.
  box(0);
  EXPECT_NEAR(units(box(1).maxX), 210, 1.0 / 32);  // the line from (300, 300) to (100, 120)
}

// Zones are numbered x first, then y: an x zone index past the x zones reads the first y zone.
TEST_F(ZoneTest, AnXZoneIndexRunsOnIntoTheYZones) {
  // The y axis has no edges, so its entries stay at 100 and 300, while the x edge moves entry 1 to
  // 120. Outline 200 is then 200 through the y zone but 210 through the x zone, which tells the
  // two apart.
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(zoneEntries) +
                   " y 100 300\n xzone entry:1 entry:2\n yzone entry:1 entry:2\n next-x-zone\n"
                   " point3 v:200 =\nend\n"));
  EXPECT_NEAR(units(box(0).maxX), 200, 1.0 / 32);  // the y zone's line through (100, 100) and (300, 300)
}

// Point 1 sets the outline coordinate to 100 and point 3 adds 100 to it. The sum of 200 is what
// goes through the zone, giving 210; the delta is not added to the mapped 120.
TEST_F(ZoneTest, ValueDeltasFollonTheCurrentOutlineCoordinate) {
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(zoneEntries) +
                   "xzone entry:1 entry:2\n point1 v:100 =\n point3 d:100 =\nend\n"));
  const CharacterBox b = box(0);
  EXPECT_NEAR(units(b.minX), 120, 1.0 / 32);
  EXPECT_NEAR(units(b.maxX), 210, 1.0 / 32);
}

using BoxTest = FontTest;

// Point 1 (100, 50), point 2 (300, 50), point 3 (100, 200), point 4 (300, 100).
constexpr std::string_view fourPoints =
    "char\n x 100 300\n y 50 100 200\n point1 e:1 e:1\n point2 e:2\n point3 e:1 e:3\n point4 e:2 e:2\nend\n";

// Points 2 and 4 lie at x 300 and are left out, so the box has no width: both x bounds are 100.
TEST_F(BoxTest, AxisAlignedBoxesUseOnlyTheFirstAndThirdPoints) {
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(fourPoints)));
  const CharacterBox b = box(0);
  EXPECT_EQ(units(b.minX), 100);
  EXPECT_EQ(units(b.maxX), 100);
  EXPECT_EQ(units(b.minY), 50);
  EXPECT_EQ(units(b.maxY), 200);
}

// The same character as above, with only the flag changed. Points 2 and 4 now count, and maxX
// moves from 100 to 300.
TEST_F(BoxTest, GeneralBoxesUseAllFourPoints) {
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.specFlags = specGeneralMatrix;
  ASSERT_TRUE(open(std::string(perEm1000Font) + std::string(fourPoints), renderSpec));
  const CharacterBox b = box(0);
  EXPECT_EQ(units(b.minX), 100);
  EXPECT_EQ(units(b.maxX), 300);
  EXPECT_EQ(units(b.minY), 50);
  EXPECT_EQ(units(b.maxY), 200);
}

// The negation swaps the bounds: y values 50 and 200 become output x -50 and -200, so point 3
// gives the minimum. Hints are applied on the input axes before the turn, so the 120 set by the x
// constraint appears in output y.
TEST_F(BoxTest, QuarterTurnTakesEachOutputAxisFromTheOtherInputAxis) {
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.xx = renderSpec.yy = 0;
  renderSpec.xy = -perEm1000;  // output x = -y, output y = x
  renderSpec.yx = perEm1000;
  ASSERT_TRUE(open(std::string(perEm1000Font) + "xconstraint width=120\n"
                                                "char\n x 100 300\n y 50 200\n xedge 0 1 2\n xedge 0 2 0\n"
                                                " point1 e:1 e:1\n point3 e:2 e:2\nend\n",
                   renderSpec));
  const CharacterBox b = box(0);
  EXPECT_EQ(units(b.minX), -200);
  EXPECT_EQ(units(b.maxX), -50);
  EXPECT_EQ(units(b.minY), 120);  // the hinted x edge lands on output y
  EXPECT_EQ(units(b.maxY), 300);
  EXPECT_EQ(processorState().working.pointXSource, sourceSwappedNegated);
  EXPECT_EQ(processorState().working.pointYSource, sourceSwapped);
}

TEST_F(BoxTest, BoxValuesArePositionsShiftedToSixteenPointSixteen) {
  ASSERT_TRUE(
      open("resolution 2048\nfont-box -200 -500 2200 1900\nchar\n x 201 1374\n y 0 1493\n"
           " point1 e:1 e:0\n point3 e:2 e:1\nend\n"));
  // With four places a unit is 16 position steps, so the shift to 16.16 is 12 here instead of 11:
  // 98 units are 1568 steps, and 1568 * 4096 = 98 * 65536.
  ASSERT_EQ(processorState().precision.positionPlaces, 4);
  const CharacterBox b = box(0);
  // 201 * 1000 / 2048 = 98.1 and 1374 * 1000 / 2048 = 670.9, rounded to whole units; 16 is 65536.
  EXPECT_EQ(b.minX, 98 * 65536);
  EXPECT_EQ(b.maxX, 671 * 65536);
  EXPECT_EQ(b.minY, 0);
  EXPECT_EQ(b.maxY, 729 * 65536);  // 1493 * 1000 / 2048 = 729.0
}

// The coordinates come after the extension, so x 40 is found only if its bytes are stepped over
// exactly.
TEST_F(BoxTest, ExtensionsAndUnexaminedFormatBitsAreSkipped) {
  ASSERT_TRUE(open(std::string(perEm1000Font) + "char\n format 0x21\n extension 9 9 9\n x 40\n"
                                                " point1 e:0 =\n point3 e:1 =\nend\n"));
  EXPECT_EQ(units(box(0).maxX), 40);
}

}  // namespace
}  // namespace outline::testing
