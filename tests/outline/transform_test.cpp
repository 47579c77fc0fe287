// Precision set-up and the transform record.
#include <string>

#include "outline/fixture.h"

namespace outline::testing {
namespace {

// Only the resolution, the box and the allowance vary; the single character has an id and no
// outline.
std::string fontWith(int resolution, const std::string& box, int allowance = 0) {
  return "resolution " + std::to_string(resolution) + "\nfont-box " + box + "\nallowance " +
         std::to_string(allowance) + "\nchar\n id 1\nend\n";
}

using PrecisionTest = FontTest;

// The expected fields follow from the two place counts, 14 for multipliers and 4 for positions, so
// a change to either count moves nearly every number below it. The doublings stop at four because
// 1108196 * 16 = 17731136 is within 2048 << 14 = 33554432, while 1108196 * 32 = 35462272 is not.
TEST_F(PrecisionTest, ConverterTransformationAtTwoThousandAndFortyEightUnits) {
  ASSERT_TRUE(open(fontWith(2048, "-200 -500 2200 1900")));
  const Precision& q = processorState().precision;
  const TransformRecord& t = processorState().transform;
  EXPECT_EQ(q.multiplierPlaces, 14);
  // 500 * 2200 plus the margin 2 * 2048 + 2200 + 1900 fits 2048 << 14 after four doublings.
  EXPECT_EQ(q.positionPlaces, 4);
  // Both shifts are differences of places: 16 - 4 = 12 from positions to 16.16, and 14 - 4 = 10
  // from a product of multiplier and whole units down to positions.
  EXPECT_EQ(q.toFixedShift, 12);
  EXPECT_EQ(q.scaleShift, 10);
  // One unit is 1 << 4, and the mask -16 clears the four binary places below it.
  EXPECT_EQ(q.unitOne, 16);
  EXPECT_EQ(q.unitHalf, 8);
  EXPECT_EQ(q.unitMask, -16);
  // Half of 1 << 14, as shiftHalf is half of 1 << 10: the amounts that turn a right shift by those
  // places into rounding.
  EXPECT_EQ(q.multiplierHalf, 8192);
  EXPECT_EQ(q.shiftHalf, 512);
  // 1000 * 16384 / 2048 = 8000, which needs no rounding.
  EXPECT_EQ(t.mxx, 8000);
  EXPECT_EQ(t.myy, 8000);
  EXPECT_EQ(t.mxy, 0);
  EXPECT_EQ(t.myx, 0);
  EXPECT_EQ(t.xOffset, 512);
  EXPECT_EQ(t.outputXSource, sourcePlain);
  EXPECT_EQ(t.outputYSource, sourcePlain);
  EXPECT_EQ(t.xAxisScale, 8000);
  EXPECT_EQ(t.yAxisScale, 8000);
  EXPECT_TRUE(q.axisAligned);
}

// With 14 places the multiplier for 1000 units would be 16384; one place less gives the 8192
// expected here. Positions get three places: 1100000 + 2000 + 2200 + 1900 = 1106100, which times 8
// stays within 1000 << 14 = 16384000 and times 16 does not.
TEST_F(PrecisionTest, ConverterTransformationAtOneThousandUnitsHalvesOnce) {
  ASSERT_TRUE(open(fontWith(1000, "-200 -500 2200 1900")));
  const Precision& q = processorState().precision;
  EXPECT_EQ(q.multiplierPlaces, 13);
  EXPECT_EQ(q.positionPlaces, 3);
  EXPECT_EQ(processorState().transform.mxx, 8192);
  EXPECT_EQ(processorState().transform.myy, 8192);
  EXPECT_EQ(q.multiplierHalf, 4096);
}

TEST_F(PrecisionTest, TransformationsThatCannotBeRepresentedAreRefused) {
  // The first two rows sit on either side of the limit 1000 << 14 = 16384000. A width of 32698
  // needs 500 * 32698 + 2000 + 32698 = 16383698 and fits; 32699 needs 16384199 and does not. In
  // the row with resolution 1 the sum is 504, which can double five times within 1 << 14, but five
  // multiplier places would make the multiplier 32000, so the multiplier ends up with fewer places
  // than the positions.
  const struct {
    const char* name;
    std::string font;
    RenderSpec renderSpec;
    bool opens;
  } cases[] = {
      {"widest font box that fits without binary places", fontWith(1000, "0 0 32698 0"),
       converterRenderSpec(), true},
      {"one unit wider", fontWith(1000, "0 0 32699 0"), converterRenderSpec(), false},
      {"font box far too large", fontWith(1000, "0 0 32767 32767"), converterRenderSpec(), false},
      // Fewer multiplier places than position places.
      {"coefficients too large for the resolution", fontWith(1, "0 0 1 1"), converterRenderSpec(), false},
      // In 32 bits the margin would wrap round to a small number and pass.
      {"allowance that overflows 32 bits", fontWith(65535, "0 0 32767 32767", 65535),
       RenderSpec{nullptr, 65536, 0, 0, 0, 65536, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open(c.font, c.renderSpec), c.opens);
    // The whole list is compared, so a refusal must report exactly one error, and open has to
    // start each row with an empty list.
    EXPECT_EQ(errors, c.opens ? std::vector<int>{} : std::vector<int>{errorTransformation});
  }
  // The widest box is only 302 below the limit, so not even one doubling fits and positions are
  // whole units.
  ASSERT_TRUE(open(fontWith(1000, "0 0 32698 0")));
  EXPECT_EQ(processorState().precision.positionPlaces, 0);
}

TEST_F(PrecisionTest, CoefficientsRoundToTheNearestMultiplierHalvesAwayFromZero) {
  // The conversion uses the precision of the font opened last, so the font must be open before the
  // loop.
  ASSERT_TRUE(open(fontWith(1000, "0 0 1000 1000")));  // 13 places: 4000 per multiplier step
  // The rows fix the rounding: 12000 gives 2 and perEm1000 gives 8192, so one multiplier step is
  // 8000. 4000 is exactly half a step and goes to 1, 3998 falls short and goes to 0, and the
  // negative rows mirror them.
  const struct {
    std::int32_t coefficient;
    std::int16_t multiplier;
  } cases[] = {{4000, 1}, {-4000, -1}, {3998, 0}, {-3998, 0}, {12000, 2}, {-12000, -2}, {perEm1000, 8192}};
  for (const auto& c : cases) EXPECT_EQ(convertCoefficient(c.coefficient), c.multiplier) << c.coefficient;
}

using TransformRecordTest = FontTest;

// An output axis fed by one input axis gets a single source, and its sign lives in that source, so
// the scales stay positive. The scales belong to the input axes: in "half a scale across" input x
// carries em and gives 8192, while input y carries em / 2 and gives 4096, although both outputs
// are swapped. An axis that needs the matrix leaves a scale at 0, and one such axis is enough to
// clear axisAligned. The flag specGeneralMatrix forces the matrix even on the converter's own
// coefficients.
TEST_F(TransformRecordTest, AxesAreClassifiedBySingleSources) {
  const std::int32_t em = perEm1000;
  const struct {
    const char* name;
    RenderSpec renderSpec;
    std::uint16_t xSource, ySource;
    std::int16_t xScale, yScale;
    bool aligned;
  } cases[] = {
      {"converter", {nullptr, em, 0, 0, 0, em, 0, 0}, sourcePlain, sourcePlain, 8192, 8192, true},
      {"mirrored x", {nullptr, -em, 0, 0, 0, em, 0, 0}, sourceNegated, sourcePlain, 8192, 8192, true},
      {"mirrored y", {nullptr, em, 0, 0, 0, -em, 0, 0}, sourcePlain, sourceNegated, 8192, 8192, true},
      {"quarter turn",
       {nullptr, 0, -em, 0, em, 0, 0, 0},
       sourceSwappedNegated,
       sourceSwapped,
       8192,
       8192,
       true},
      {"half a scale across",
       {nullptr, 0, em / 2, 0, em, 0, 0, 0},
       sourceSwapped,
       sourceSwapped,
       8192,
       4096,
       true},
      {"slanted", {nullptr, em, em / 5, 0, 0, em, 0, 0}, sourceMatrix, sourcePlain, 0, 8192, false},
      {"general matrix asked for",
       {nullptr, em, 0, 0, 0, em, 0, specGeneralMatrix},
       sourceMatrix,
       sourceMatrix,
       0,
       0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(open(fontWith(1000, "0 0 1000 1000"), c.renderSpec));
    const TransformRecord& t = processorState().transform;
    EXPECT_EQ(t.outputXSource, c.xSource);
    EXPECT_EQ(t.outputYSource, c.ySource);
    EXPECT_EQ(t.xAxisScale, c.xScale);
    EXPECT_EQ(t.yAxisScale, c.yScale);
    EXPECT_EQ(processorState().precision.axisAligned, c.aligned);
    // Point sources stay on the matrix in every row, including the aligned ones.
    EXPECT_EQ(t.pointXSource, sourceMatrix);
    EXPECT_EQ(t.pointYSource, sourceMatrix);
  }
}

TEST_F(TransformRecordTest, OffsetsBecomeWholeUnitAxisOrigins) {
  RenderSpec renderSpec = converterRenderSpec();
  renderSpec.xoffset = 10 * 65536 + 32768;  // 10.5 units
  renderSpec.yoffset = -3 * 65536;
  ASSERT_TRUE(open(fontWith(1000, "0 0 1000 1000"), renderSpec));
  const std::int16_t one = processorState().precision.unitOne;
  EXPECT_EQ(processorState().transform.xAxisOrigin, 11 * one);  // halves round up
  EXPECT_EQ(processorState().transform.yAxisOrigin, -3 * one);

  // Mirroring x turns the sign of the origin as well. Rounding comes before the negation: 10.5
  // becomes 11 and then -11, whereas rounding -10.5 with halves up would give -10.
  renderSpec.xx = -renderSpec.xx;
  ASSERT_TRUE(open(fontWith(1000, "0 0 1000 1000"), renderSpec));
  EXPECT_EQ(processorState().transform.xAxisOrigin, -11 * one);
}

}  // namespace
}  // namespace outline::testing
