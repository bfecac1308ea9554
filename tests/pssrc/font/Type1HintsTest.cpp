// Hinting of Type 1 outlines: when hints apply, the blue zones, stems, their mapping and the flex
// decision, on the worked examples of the hinting rules.
#include "pssrc/font/Type1Hints.h"

#include <gtest/gtest.h>

#include "pssrc/font/Type1Font.h"
#include "pssrc/geom/QPSMatrix.h"

namespace {

// Given to setup and buildMapping alike; the results are compared exactly or with tolerances of
// their own.
constexpr double kTolerance = 1e-6;

// Stores the values in the order given, using blueCount as the next index, and leaves the other
// hints at their defaults. The list is not checked against the size of the array; the tests pass
// four values at most.
PrivateHints blues(std::initializer_list<int16_t> inValues) {
    PrivateHints theHints;
    for (const int16_t theValue : inValues) theHints.blueValues[theHints.blueCount++] = theValue;
    return theHints;
}

TEST(Type1Hints, HintsApplyOnlyBelowAPixelPerUnitAndWithoutRotation) {
    struct Case {
        const char* what;
        QPSMatrix matrix;
        bool active;
    };
    // The skewed matrix changes x by 0.003 for each unit of y, but y depends on y alone, so
    // horizontal edges stay horizontal and hints still make sense for them. The rotated one mixes
    // both axes, and the singular one has no inverse to go back to font units with.
    const Case kCases[] = {
        {"12 pixels per em", QPSMatrix(0.012, 0, 0, 0.012, 0, 0), true},
        {"flipped y", QPSMatrix(0.012, 0, 0, -0.012, 0, 0), true},
        {"2000 pixels per em", QPSMatrix(2.0, 0, 0, 2.0, 0, 0), false},
        {"rotated", QPSMatrix(0.01, 0.01, -0.01, 0.01, 0, 0), false},
        {"skewed in x keeps the horizontal stems", QPSMatrix(0.01, 0, 0.003, 0.01, 0, 0), true},
        {"singular", QPSMatrix(0, 0, 0, 0, 0, 0), false},
    };
    const PrivateHints theHints = blues({-15, 0, 500, 515});
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        Type1Hinter theHinter;
        theHinter.setup(theCase.matrix, theHints, kTolerance);
        EXPECT_EQ(theHinter.active(), theCase.active);
    }
}

// The first pair is the bottom zone, whose flat edge is its upper value with the overshoot below.
// In the second the flat edge is the lower value with the overshoot above, so the extent has the
// sign of its direction.
TEST(Type1Hints, BlueValuesMakeBottomAndTopZones) {
    Type1Hinter theHinter;
    theHinter.setup(QPSMatrix(0.01, 0, 0, 0.01, 0, 0), blues({-15, 0, 500, 515}), kTolerance);
    ASSERT_EQ(theHinter.zoneCount(), 2);
    EXPECT_EQ(theHinter.zones()[0].top, 0);
    EXPECT_EQ(theHinter.zones()[0].flat, 0);
    EXPECT_EQ(theHinter.zones()[0].extent, -15);
    EXPECT_EQ(theHinter.zones()[1].top, 1);
    EXPECT_EQ(theHinter.zones()[1].flat, 500);
    EXPECT_EQ(theHinter.zones()[1].extent, 15);
    // 100 units a pixel: the top zone's flat edge goes up to the next pixel, the bottom's down.
    EXPECT_EQ(theHinter.zones()[1].aligned, 500);
    Type1Hinter theCoarse;
    // A pixel is now 333.3 units, so 500 is 1.5 pixels and goes up to 2, or 666.7. In the setup
    // above it was exactly 5 pixels and stayed.
    theCoarse.setup(QPSMatrix(0.003, 0, 0, 0.003, 0, 0), blues({-15, 0, 500, 515}), kTolerance);
    EXPECT_NEAR(theCoarse.zones()[1].aligned, 2 * 1000 / 3.0, 1e-9);
    // Fewer than two values build no zones.
    Type1Hinter theNone;
    theNone.setup(QPSMatrix(0.01, 0, 0, 0.01, 0, 0), blues({-15}), kTolerance);
    EXPECT_EQ(theNone.zoneCount(), 0);
}

TEST(Type1Hints, StemsAlignToZonesGhostsKeepTheirWidth) {
    struct Case {
        const char* what;
        double y, dy;
        // key is the lower edge of the stem in font units, also when dy is negative: 710 and -21
        // give 689. lower and upper are the hinted edges, still in font units.
        double key, width, lower, upper;
        bool suppressed = false;  // overshoots suppressed (the size below BlueScale)
    };
    // 10 units a pixel (100 pixels per em); BlueFuzz 1; without StemSnapH a width w becomes
    // w + 1 on the pixel grid (86 and 84 give 90, 80 stays).
    const Case kCases[] = {
        {"an upper edge within BlueFuzz of the overshoot edge", 424, 86, 424, 86, 410, 500, true},
        {"the same stem keeps its overshoot in whole pixels", 424, 86, 424, 86, 420, 510},
        {"an upper edge beyond the zone", 430, 86, 430, 86, 430, 520},
        {"ghost stem 710 -21 keeps width 21", 710, -21, 689, 21, 690, 711},
        {"a stem on the baseline", -1, 80, -1, 80, 0, 80},
        {"a stem in the bottom overshoot keeps it", -12, 80, -12, 80, -10, 70},
        {"a free stem: pixel-aligned, width snapped", 255, 84, 255, 84, 250, 340},
    };
    // First row: the upper edge is 424 + 86 = 510, goes to the flat 500, and the width of 90 puts
    // the lower at 410. With overshoot kept it is a pixel higher, 510 and 420. In the last row 90
    // units about the old centre 297 would start at 252, and the nearest pixel is 250; rounding
    // 255 by itself would give 260.
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        PrivateHints theHints = blues({-15, 0, 500, 515});
        // The matrix scale of 0.1 is below 0.5, which is what suppresses the overshoots.
        if (theCase.suppressed) theHints.blueScale = 0.5;
        Type1Hinter theHinter;
        theHinter.setup(QPSMatrix(0.1, 0, 0, 0.1, 0, 0), theHints, kTolerance);
        theHinter.hstem(theCase.y, theCase.dy, 0);
        ASSERT_EQ(theHinter.horizontal().stemCount, 1);
        const Type1Hinter::Stem& theStem = theHinter.horizontal().stems[0];
        EXPECT_DOUBLE_EQ(theStem.key, theCase.key);
        EXPECT_DOUBLE_EQ(theStem.width, theCase.width);
        EXPECT_NEAR(theStem.newLower, theCase.lower, 1e-9);
        EXPECT_NEAR(theStem.newUpper, theCase.upper, 1e-9);
    }
}

// The stem takes 100 to 99 and 180 to 181. Between them 80 units become 82, so 140 goes to 99 + 40
// * 1.025 = 140. Outside, a point moves with the nearer edge: 200 by +1 and 50 by -1.
TEST(Type1Hints, MappingInterpolatesBetweenStemEdges) {
    Type1Hinter::Axis theAxis;
    theAxis.insert({100, 80, 99, 181, 0});
    // Has to follow the inserts and come before evaluate, which works on the points made here, one
    // for each stem edge.
    theAxis.buildMapping(kTolerance);
    ASSERT_EQ(theAxis.mapCount, 2);
    const double kPoints[][2] = {{140, 140}, {200, 201}, {50, 49}, {100, 99}, {180, 181}};
    for (const auto& thePoint : kPoints) EXPECT_DOUBLE_EQ(theAxis.evaluate(thePoint[0]), thePoint[1]) << thePoint[0];
    Type1Hinter::Axis theEmpty;
    // Without stems a coordinate comes back unchanged, so an axis with no hints needs no special
    // case.
    EXPECT_EQ(theEmpty.evaluate(123.5), 123.5);
}

TEST(Type1Hints, PixelAlignAndWidthSnapping) {
    EXPECT_EQ(Type1Hinter::pixelAlign(14, 10), 10);
    EXPECT_EQ(Type1Hinter::pixelAlign(15, 10), 20);
    EXPECT_EQ(Type1Hinter::pixelAlign(-14, 10), -10);
    EXPECT_EQ(Type1Hinter::pixelAlign(-15, 10), -20) << "halves below zero round away from it, as above";
    EXPECT_EQ(Type1Hinter::pixelAlign(-26, 10), -30);
    PrivateHints theHints = blues({-15, 0, 500, 515});
    // 84 is chosen because the two rules part there: as it stands it rounds to 80, while one unit
    // more is 85 and rounds to 90. The second argument of snapWidth selects the list, false for
    // StemSnapH and true for StemSnapV.
    theHints.stemSnapH[theHints.stemSnapHCount++] = 84;
    Type1Hinter theHinter;
    theHinter.setup(QPSMatrix(0.1, 0, 0, 0.1, 0, 0), theHints, kTolerance);
    EXPECT_EQ(theHinter.snapWidth(3, false), 10) << "never thinner than a pixel";
    EXPECT_EQ(theHinter.snapWidth(84, false), 80) << "a StemSnap width rounds as it stands";
    EXPECT_EQ(theHinter.snapWidth(86, false), 90) << "others gain up to a unit first";
    EXPECT_EQ(theHinter.snapWidth(84, true), 90) << "StemSnapV is empty";
}

TEST(Type1Hints, ShallowFlexIsDrawnFlat) {
    // 100 units a pixel: a joint 30 units from the reference point is 0.3 pixel deep.
    Type1Hinter theHinter;
    theHinter.setup(QPSMatrix(0.01, 0, 0, 0.01, 0, 0), blues({-15, 0, 500, 515}), kTolerance);
    const double theReference[2] = {0, 0};
    const double theShallow[2] = {0, 30};
    const double theDeep[2] = {0, 60};
    // The last argument is in hundredths of a pixel, so 50 is half a pixel: 0.3 is drawn flat,
    // while 0.6 below keeps its curves.
    EXPECT_TRUE(theHinter.flexIsFlat(theReference, theShallow, 50));
    EXPECT_FALSE(theHinter.flexIsFlat(theReference, theDeep, 50));
}

TEST(Type1Hints, PointsInAZoneMoveToItsEdge) {
    PrivateHints theHints = blues({-15, 0, 500, 515});
    // The least overshoot that counts: 510 lies 10 units above the flat edge and moves, 503 lies
    // only 3 above it and stays.
    theHints.blueShift = 7;
    Type1Hinter theHinter;
    // 0.1 pixel per unit is above BlueScale: overshoots stay.
    theHinter.setup(QPSMatrix(0.1, 0, 0, 0.1, 0, 0), theHints, kTolerance);
    double theX = 5, theY = 510;
    // mapPoint changes its arguments in place, so theY is set again before each call.
    theHinter.mapPoint(theX, theY);
    EXPECT_EQ(theY, 515);
    theY = 503;
    theHinter.mapPoint(theX, theY);
    EXPECT_EQ(theY, 503) << "closer than BlueShift to the flat edge";
    // At a size below BlueScale the overshoot is suppressed.
    Type1Hinter theSmall;
    theSmall.setup(QPSMatrix(0.01, 0, 0, 0.01, 0, 0), theHints, kTolerance);
    theY = 510;
    theSmall.mapPoint(theX, theY);
    // The same 510 now goes to the flat edge, which at 100 units a pixel is already on a pixel,
    // instead of to 500 + 15.
    EXPECT_EQ(theY, 500);
}

}  // namespace
