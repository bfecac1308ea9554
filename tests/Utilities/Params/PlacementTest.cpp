// Placement geometry: the affine matrix, the rectangle routines and the placement methods of Params.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Geometry/IntRect.h"
#include "Utilities/Params/Params.h"
#include "tests/Utilities/Settings/PrivateRegistry.h"

namespace {

// Checks how a picture finds its place, from the bare arithmetic up to the methods of Params that
// use it. The matrix and rectangle tests need no fixture, while tests that build a Params run with
// a registry in place. Those start from key text turned into a block by a small parsing helper,
// then compare the rectangle, size or matrix that comes out. Matrices are mostly judged by where
// they send whole points, which makes rounding part of what is tested. In the full transform, the
// rectangle mapping comes first, then the transform keys, then the post-transform.
IntPoint Map(const AffineMatrix& inMatrix, int32_t inX, int32_t inY) {
    IntPoint thePoint;
    inMatrix.TransformPointRounded(inX, inY, thePoint.x, thePoint.y);
    return thePoint;
}

// Keeps a registry alive around each test body, where the blocks are constructed.
class PlacementTest : public testing::Test {
    PrivateRegistry mRegistry;
};

Params Parsed(const std::string& inText) {
    Params theParams;
    // A non-fatal check, because the fatal ASSERT macros can be used only in functions that return
    // void. After a failure the partly filled block is still returned.
    EXPECT_EQ(theParams.Parse(inText), 0) << inText;
    return theParams;
}

TEST(AffineMatrix, ConcatRotatesAfterTranslating) {
    AffineMatrix theMatrix;
    theMatrix.Translate(10, 0);
    AffineMatrix theRotation;
    theRotation.RotateAbout(90, 0, 0);
    // Concat adds its argument after the steps already held: the origin moves to (10, 0) and then
    // turns to (0, 10). In the opposite order it would end at (10, 0).
    theMatrix.Concat(theRotation);
    EXPECT_EQ(Map(theMatrix, 0, 0), (IntPoint{0, 10}));
}

TEST(AffineMatrix, Invert) {
    AffineMatrix theSingular;
    // With a and b both 0 the determinant is 0, so no inverse exists. The odd tx is there to show
    // that a refused Invert leaves the matrix exactly as it was, without resetting it.
    theSingular.a = 0;
    theSingular.b = 0;
    theSingular.tx = 5;
    const AffineMatrix theBefore = theSingular;
    EXPECT_FALSE(theSingular.Invert());
    EXPECT_EQ(theSingular, theBefore);

    AffineMatrix theMatrix;
    theMatrix.RotateAbout(30, 7, 9);
    theMatrix.ScaleAbout(2, 3, 1, 1);
    theMatrix.Translate(-4, 6);
    AffineMatrix theInverse = theMatrix;
    ASSERT_TRUE(theInverse.Invert());
    // The mapped point is rounded before it goes back. Because the matrix enlarges by 2 and 3,
    // that error of at most a half shrinks to about 0.3 on the return, so it still rounds to the
    // starting point.
    const IntPoint theMapped = Map(theMatrix, 40, -25);
    EXPECT_EQ(Map(theInverse, theMapped.x, theMapped.y), (IntPoint{40, -25}));
}

TEST(AffineMatrix, MapTriangle) {
    const FloatPoint theImage[3] = {{0, 0}, {100, 0}, {100, 50}};
    const FloatPoint theDest[3] = {{10, 10}, {210, 10}, {210, 110}};
    AffineMatrix theMatrix;
    // Three point pairs fix the whole matrix, here doubling and then adding 10: (50, 25) goes to
    // (110, 60), a point that was not among the three.
    ASSERT_TRUE(theMatrix.MapTriangle(theImage, theDest));
    EXPECT_EQ(Map(theMatrix, 100, 50), (IntPoint{210, 110}));
    EXPECT_EQ(Map(theMatrix, 0, 0), (IntPoint{10, 10}));
    EXPECT_EQ(Map(theMatrix, 50, 25), (IntPoint{110, 60}));

    // Three points on one line span no area and fix no mapping, so they are refused as source, as
    // destination and in SetFromPoints.
    const FloatPoint theLine[3] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_FALSE(theMatrix.MapTriangle(theLine, theDest));
    EXPECT_FALSE(theMatrix.MapTriangle(theImage, theLine));
    EXPECT_FALSE(theMatrix.SetFromPoints(0, 0, 1, 1, 2, 2));
}

TEST(AffineMatrix, RectanglesAndRounding) {
    AffineMatrix theMatrix;
    theMatrix.RotateAbout(90, 0, 0);
    // The turn sends (x, y) to (-y, x), so the corner (100, 50) lands at (-50, 100). The result is
    // the enclosing box with its edges in ascending order.
    EXPECT_EQ(theMatrix.TransformRect(0, 0, 100, 50), (IntRect{-50, 0, 0, 100}));

    AffineMatrix theIdentity;
    EXPECT_TRUE(theIdentity.PreservesRect({-3, -3, 10, 10}));
    AffineMatrix theNudge;
    // Shifts of 0.4 round away at every corner, so the rectangle counts as preserved. A further
    // 0.2 makes 0.6, and -3 + 0.6 = -2.4 rounds to -2.
    theNudge.Translate(0.4f, -0.4f);
    EXPECT_TRUE(theNudge.PreservesRect({-3, -3, 10, 10}));
    theNudge.Translate(0.2f, 0);
    EXPECT_FALSE(theNudge.PreservesRect({-3, -3, 10, 10}));

    AffineMatrix theHalf;
    // Halves round away from zero on both sides: 2.5 to 3 and -2.5 to -3.
    theHalf.Translate(0.5f, -0.5f);
    EXPECT_EQ(Map(theHalf, 2, -2), (IntPoint{3, -3}));

    // Far beyond the 32-bit range, mapped points are clamped rather than wrapped.
    AffineMatrix theHuge;
    theHuge.ScaleAbout(1e30f, -1e30f, 0, 0);
    EXPECT_EQ(Map(theHuge, 5, 5), (IntPoint{INT32_MAX, INT32_MIN}));
}

TEST(IntRect, Routines) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(-2.4), -2);
    EXPECT_EQ(RoundHalfAway(1e20), INT32_MAX);
    EXPECT_EQ(RoundPoint(0.5, -0.5), (IntPoint{1, -1}));
    EXPECT_EQ(RectAtOrigin({10, 20, 30, 60}), (IntRect{0, 0, 20, 40}));
    // The width comes back in 64 bits: the widest possible rectangle measures 4294967295, which a
    // 32-bit integer cannot hold.
    EXPECT_EQ(RectWidth({INT32_MIN, 0, INT32_MAX, 0}), int64_t{UINT32_MAX});
    EXPECT_EQ(OffsetRectBy({1, 2, 3, 4}, 10, -10), (IntRect{11, -8, 13, -6}));
    // Each edge is clamped by itself, so a rectangle pushed against the limit becomes narrower
    // instead of wrapping.
    EXPECT_EQ(OffsetRectBy({0, 0, INT32_MAX, 0}, 1, 0), (IntRect{1, 0, INT32_MAX, 0}));
    EXPECT_EQ(IntersectRectangles({0, 0, 10, 10}, {5, -5, 20, 8}), (IntRect{5, 0, 10, 8}));
    // Rectangles that do not meet give an inverted result, right edge 10 left of left edge 20, and
    // not an empty one at zero. Callers have to compare the edges to notice it.
    EXPECT_EQ(IntersectRectangles({0, 0, 10, 10}, {20, 20, 30, 30}), (IntRect{20, 20, 10, 10}));
    EXPECT_EQ(RotateRect90({0, 0, 100, 50}), (IntRect{0, 0, 50, 100}));
    // The turn is followed by a shift of the old height, 50: y from 20 to 70 becomes x from -70 to
    // -20, and then from -20 to 30.
    EXPECT_EQ(RotateRect90({10, 20, 110, 70}), (IntRect{-20, 10, 30, 110}));
    // The fractions share out the spare room while the inner size is kept. Across, 11 * 0.5 = 5.5
    // is cut to 5, giving 105; down, all of the 21 is used, giving 121.
    EXPECT_EQ(LerpRect({0, 0, 10, 10}, {100, 100, 121, 131}, 0.5, 1.0), (IntRect{105, 121, 115, 131}));
    // A wider inner rectangle moves left, truncated toward zero.
    EXPECT_EQ(LerpRect({0, 0, 101, 10}, {0, 0, 50, 10}, 0.5, 0.5), (IntRect{-25, 0, 76, 10}));
}

TEST(IntRect, FitRect) {
    struct Case {
        const char* what;
        IntRect source;
        IntRect box;
        // The shares of the spare room to leave at the left and at the top: 0 puts the picture at
        // the start, 1 at the end.
        double hf, vf;
        bool fitted;
        IntRect result;
    };
    // The first row scales 400 x 200 to 100 x 50, and half of the 50 spare rows moves the top from
    // 30 to 55. The tall one becomes 25 x 100, with 37.5 cut to 37. "Scaled twice" fits the width
    // first, 150 x 100, and then the height, 75 x 50.
    const Case kCases[] = {
        {"wide picture centred", {0, 0, 400, 200}, {20, 30, 120, 130}, 0.5, 0.5, true, {20, 55, 120, 105}},
        {"never enlarged", {0, 0, 10, 10}, {0, 0, 100, 100}, 0, 0, true, {0, 0, 10, 10}},
        {"small picture at the end", {0, 0, 10, 10}, {0, 0, 100, 100}, 1, 1, true, {90, 90, 100, 100}},
        {"tall picture centred", {0, 0, 100, 400}, {0, 0, 100, 100}, 0.5, 0.5, true, {37, 0, 62, 100}},
        {"scaled twice", {0, 0, 300, 200}, {0, 0, 150, 50}, 0, 0, true, {0, 0, 75, 50}},
        {"box narrower than 1", {0, 0, 10, 10}, {5, 5, 5, 45}, 0.5, 0.5, true, {5, 25, 5, 25}},
        {"zero-height picture to scale", {0, 0, 400, 0}, {0, 0, 100, 100}, 0, 0, false, {}},
        {"zero-width picture to scale", {0, 0, 0, 400}, {0, 0, 100, 100}, 0, 0, false, {}},
    };
    for (const Case& theCase : kCases) {
        // Starts with ones so that the failing rows prove the result is cleared to zero and not
        // simply left alone.
        IntRect theResult{1, 1, 1, 1};
        EXPECT_EQ(FitRect(theCase.source, theCase.box, theCase.hf, theCase.vf, theResult), theCase.fitted)
            << theCase.what;
        EXPECT_EQ(theResult, theCase.result) << theCase.what;
    }
}

TEST_F(PlacementTest, DestRect) {
    // The inset shrinks the rectangle to {10, 10, 90, 90}, and the move then shifts it by 5.
    EXPECT_EQ(Parsed("rect=0,0,100,100 inset=10 move=5,0").GetDestRect(), (IntRect{15, 10, 95, 90}));
    EXPECT_EQ(Parsed("pos=10,20 size=30,40").GetDestRect(), (IntRect{10, 20, 40, 60}));
    EXPECT_EQ(Parsed("pos=10,20").GetDestRect(), (IntRect{10, 20, 10, 20}));
    // Width alone does not complete the size.
    EXPECT_EQ(Parsed("pos=10,20 width=5").GetDestRect(), (IntRect{10, 20, 10, 20}));
    // Both the move and the added width stop at the largest 32-bit value, so the rectangle
    // collapses to no width at the edge.
    EXPECT_EQ(Parsed("x=2147483647 move=10,0 width=5 height=5").GetDestRect(),
              (IntRect{INT32_MAX, 0, INT32_MAX, 5}));
    // The argument is a fallback: it is returned only if no source rectangle was given.
    EXPECT_EQ(Parsed("srcrect=1,2,3,4").GetSourceRect({0, 0, 9, 9}), (IntRect{1, 2, 3, 4}));
    EXPECT_EQ(Parsed("").GetSourceRect({0, 0, 9, 9}), (IntRect{0, 0, 9, 9}));
}

TEST_F(PlacementTest, ResolveSize) {
    struct Case {
        const char* text;
        int32_t width, height;  // of the picture
        bool resolved;
        IntSize size;
        uint16_t flags;
    };
    // A missing side follows from the picture's ratio: width 200 of 400 x 300 gives 300 * 200 /
    // 400 = 150. With "<" the picture keeps its own size while it is within the bound, so 100 x 80
    // stays. Two given sides are taken as they are, 10 x 20, and the ratio is ignored. In the last
    // row the height would be 4000000000.
    const Case kCases[] = {
        {"width=200", 400, 300, true, {200, 150}, 0x142},
        {"width<200", 100, 80, true, {100, 80}, 0x143},
        {"width<200", 400, 300, true, {200, 150}, 0x143},
        {"height=60", 400, 300, true, {80, 60}, 0x150},
        {"height<600", 400, 300, true, {400, 300}, 0x158},
        {"width=10 height=20", 400, 300, true, {10, 20}, 0x152},
        {"", 400, 300, true, {0, 0}, 0x000},
        {"size=5,6", 400, 300, true, {5, 6}, 0x040},
        // A picture without width or height gives no ratio.
        {"width=200", 0, 300, false, {200, 0}, 0x102},
        {"height=200", 400, 0, false, {0, 200}, 0x110},
        // A side that would leave the 32-bit range.
        {"width=2000000000", 1, 2, false, {2000000000, 0}, 0x102},
    };
    for (const Case& theCase : kCases) {
        Params theParams = Parsed(theCase.text);
        // The call writes the worked-out size and the flags into the block, hence a fresh one per
        // row. After a failure the given side stays and the other is 0; "width=200" ends with
        // 0x102, not 0x142.
        EXPECT_EQ(theParams.ResolveSize(theCase.width, theCase.height), theCase.resolved) << theCase.text;
        EXPECT_EQ(theParams.mSize, theCase.size) << theCase.text;
        EXPECT_EQ(theParams.mSizeFlags, theCase.flags) << theCase.text;
    }
}

// Placing a picture and choosing a page's resolution read the keys alike but for ">" on a picture already as
// large, and two sides given together.
TEST_F(PlacementTest, RequestSizeByTheCallersRules) {
    using Side = SizeRequest::Side;
    // Switches on both rules that distinguish a page request; placing is asked for without this
    // argument.
    constexpr SizeRules kPage{.keepLargerPicture = true, .takeCompleteSize = true};
    // Read against a picture of 612 x 792. A side that was not asked for follows the other.
    // "width>306" is already met by 612, so a page keeps it while placing sets it; 1224 is not
    // met, so both set it. A full pair is taken literally for a page, even where each bound alone
    // would have kept the side.
    const struct {
        const char* text;
        Side width, height;        // placing
        Side pageWidth, pageHeight;  // a page
    } kCases[] = {
        {"width=612", Side::kSet, Side::kFollows, Side::kSet, Side::kFollows},
        {"width<612", Side::kKept, Side::kFollows, Side::kKept, Side::kFollows},
        {"width>306", Side::kSet, Side::kFollows, Side::kKept, Side::kFollows},
        {"width>1224", Side::kSet, Side::kFollows, Side::kSet, Side::kFollows},
        {"height>396", Side::kFollows, Side::kSet, Side::kFollows, Side::kKept},
        {"width<1000 height<1000", Side::kKept, Side::kKept, Side::kSet, Side::kSet},
        {"width>10 height=20", Side::kSet, Side::kSet, Side::kSet, Side::kSet},
    };
    for (const auto& theCase : kCases) {
        const Params theParams = Parsed(theCase.text);
        const SizeRequest thePlacing = theParams.RequestSize(612, 792);
        const SizeRequest thePage = theParams.RequestSize(612, 792, kPage);
        EXPECT_TRUE(thePlacing.asked && thePage.asked) << theCase.text;
        EXPECT_EQ(thePlacing.width, theCase.width) << theCase.text;
        EXPECT_EQ(thePlacing.height, theCase.height) << theCase.text;
        EXPECT_EQ(thePage.width, theCase.pageWidth) << theCase.text;
        EXPECT_EQ(thePage.height, theCase.pageHeight) << theCase.text;
    }
    // The size key alone asks nothing of a picture to place (its size stands), and both sides of a page.
    EXPECT_FALSE(Parsed("size=5,6").RequestSize(612, 792).asked);
    const SizeRequest theSized = Parsed("size=5,6").RequestSize(612, 792, kPage);
    EXPECT_EQ(theSized.width, Side::kSet);
    EXPECT_EQ(theSized.heightAsked, 6);
    EXPECT_FALSE(Parsed("").RequestSize(612, 792, kPage).asked);
}

TEST_F(PlacementTest, AlignedRect) {
    struct Case {
        const char* text;
        IntRect result;
    };
    const IntRect theImage{0, 0, 400, 200};
    const IntRect theCanvas{0, 0, 1000, 1000};
    // Without fit the rectangle is used as it stands, even if the picture is stretched; a position
    // alone takes the picture's own size, 7 + 400 = 407. With fit, 400 x 200 in a square of 100
    // becomes 100 x 50, leaving 50 rows for valign to share and nothing for halign. With no
    // rectangle the canvas is the box, so the bottom row starts at 1000 - 200 = 800.
    const Case kCases[] = {
        {"rect=0,0,100,100", {0, 0, 100, 100}},
        {"pos=7,8", {7, 8, 407, 208}},
        {"rect=0,0,100,100 fit=true", {0, 0, 100, 50}},
        {"rect=0,0,100,100 fit=true halign=right valign=bottom", {0, 50, 100, 100}},
        {"rect=0,0,100,100 fit=true halign=center valign=middle", {0, 25, 100, 75}},
        {"pos=10,10 size=200,200 fit=1", {10, 10, 210, 110}},
        {"fit=true", {0, 0, 400, 200}},
        {"fit=true valign=bottom", {0, 800, 400, 1000}},
    };
    for (const Case& theCase : kCases) {
        IntRect theRect;
        EXPECT_TRUE(Parsed(theCase.text).GetAlignedRect(theImage, theCanvas, theRect)) << theCase.text;
        EXPECT_EQ(theRect, theCase.result) << theCase.text;
    }
    // A picture without height cannot be fitted; the call fails and clears the caller's rectangle.
    IntRect theRect{1, 1, 1, 1};
    EXPECT_FALSE(Parsed("rect=0,0,100,100 fit=1").GetAlignedRect({0, 0, 400, 0}, theCanvas, theRect));
    EXPECT_EQ(theRect, IntRect{});
}

TEST_F(PlacementTest, BuildTransform) {
    const AffineMatrix thePlain = Parsed("").BuildTransform({10, 10, 210, 110}, {0, 0, 100, 50}, Params::Inclusive::kNo);
    EXPECT_EQ(Map(thePlain, 100, 50), (IntPoint{210, 110}));
    EXPECT_EQ(Map(thePlain, 0, 0), (IntPoint{10, 10}));

    // In inclusive mode the last pixel maps to the last pixel, (99, 49) to (199, 99). The plain
    // mapping doubles it to (198, 98).
    const AffineMatrix theInclusive =
        Parsed("").BuildTransform({0, 0, 200, 100}, {0, 0, 100, 50}, Params::Inclusive::kYes);
    EXPECT_EQ(Map(theInclusive, 99, 49), (IntPoint{199, 99}));

    // An empty picture keeps only the transform keys.
    const AffineMatrix theEmpty = Parsed("translate=3,4").BuildTransform({0, 0, 50, 50}, {0, 0, 0, 10}, Params::Inclusive::kNo);
    EXPECT_EQ(Map(theEmpty, 1, 1), (IntPoint{4, 5}));

    // The transform keys follow the rectangle mapping, and the post-transform follows them.
    Params theRotated = Parsed("rotate=90");
    // Set on the block directly. The point (100, 0) turns to (0, 100) and then moves to (100,
    // 100); had the shift come first, it would end at (0, 200).
    theRotated.mPostTransform.Translate(100, 0);
    const AffineMatrix theTurned = theRotated.BuildTransform({0, 0, 100, 50}, {0, 0, 100, 50}, Params::Inclusive::kNo);
    EXPECT_EQ(Map(theTurned, 100, 0), (IntPoint{100, 100}));

    // The pin takes the mapped picture's top-left corner.
    const AffineMatrix thePinned =
        Parsed("pin=10,20 rotate=90").BuildTransform({50, 50, 150, 100}, {0, 0, 100, 50}, Params::Inclusive::kNo);
    // The rotation alone would put the picture at {-100, 50, -50, 150}. The pin then shifts that
    // box, without resizing it, until its corner is at (10, 20).
    const IntRect theMapped = thePinned.TransformRect({0, 0, 100, 50});
    EXPECT_EQ(theMapped, (IntRect{10, 20, 60, 120}));
}

TEST_F(PlacementTest, Limits) {
    // A limit of width 50 with a mapped width of 200 scales by 0.25 about the pin.
    const AffineMatrix theWidth =
        Parsed("limitwidth=50 pin=8,8").BuildTransform({0, 0, 200, 100}, {0, 0, 200, 100}, Params::Inclusive::kNo);
    // From the corner at 8 the sides run 200 * 0.25 = 50 and 100 * 0.25 = 25. Both axes shrink by
    // the same factor, so the ratio is kept.
    EXPECT_EQ(theWidth.TransformRect({0, 0, 200, 100}), (IntRect{8, 8, 58, 33}));
    EXPECT_FLOAT_EQ(theWidth.a, 0.25f);

    const AffineMatrix theNoPin =
        Parsed("limitwidth=50").BuildTransform({100, 100, 300, 200}, {0, 0, 200, 100}, Params::Inclusive::kNo);
    // Without a pin the scaling is about the origin, so the position shrinks too: 100 * 0.25 = 25.
    EXPECT_EQ(theNoPin.TransformRect({0, 0, 200, 100}), (IntRect{25, 25, 75, 50}));

    const AffineMatrix theHeight = Parsed("limitheight=10 limitwidth=500")
                                       .BuildTransform({0, 0, 200, 100}, {0, 0, 200, 100}, Params::Inclusive::kNo);
    // The height limit gives a factor of 0.1; the width is then 20, well under its own limit.
    EXPECT_EQ(theHeight.TransformRect({0, 0, 200, 100}), (IntRect{0, 0, 20, 10}));

    const AffineMatrix theWithin =
        Parsed("limitwidth=500").BuildTransform({0, 0, 200, 100}, {0, 0, 200, 100}, Params::Inclusive::kNo);
    // A limit only ever shrinks here: 200 is within 500 and stays.
    EXPECT_EQ(theWithin.TransformRect({0, 0, 200, 100}), (IntRect{0, 0, 200, 100}));
}

TEST_F(PlacementTest, BuildTransformForSize) {
    EXPECT_EQ(Map(Parsed("").BuildTransformForSize(100, 50), 100, 50), (IntPoint{100, 50}));
    EXPECT_EQ(Map(Parsed("pos=10,20").BuildTransformForSize(100, 50), 0, 0), (IntPoint{10, 20}));
    // A position without a size keeps the picture's own size and only shifts it: 100 + 10 and 50 +
    // 20.
    EXPECT_EQ(Map(Parsed("pos=10,20").BuildTransformForSize(100, 50), 100, 50), (IntPoint{110, 70}));
    EXPECT_EQ(Map(Parsed("rect=0,0,50,25").BuildTransformForSize(100, 50), 100, 50), (IntPoint{50, 25}));
}

}  // namespace
