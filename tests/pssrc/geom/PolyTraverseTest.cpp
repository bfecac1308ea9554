/*
 * Checks the shapes a traverse derives from its basic calls: closed loops, rectangles, circles and
 * flattened cubics. Each test drives a RecordingTraverse, which keeps the calls it receives as
 * text, and compares their order and coordinates. The circle and curve tests look at call counts
 * and end points instead of every coordinate.
 */
#include "pssrc/geom/QPSPolyTraverse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "tests/pssrc/support/RecordingTraverse.h"

namespace {

using ::testing::ElementsAre;

TEST(QPSPolyTraverse, LoopClosesPolygonsOfThreeOrMorePoints) {
    RecordingTraverse theTwo;
    const QPSPnt kPts[] = {{0, 0}, {4, 0}, {4, 3}};
    theTwo.loop(kPts, 2);
    EXPECT_TRUE(theTwo.calls.empty());
    RecordingTraverse theThree;
    theThree.loop(kPts, 3);
    EXPECT_THAT(theThree.calls, ElementsAre("mto 0 0 1", "lto 4 0", "lto 4 3", "lto 0 0"));
}

TEST(QPSPolyTraverse, RectStartsAndCloses) {
    RecordingTraverse theOut;
    const double kCorner[] = {10, 20}, kSize[] = {5, 5};
    theOut.rect(kCorner, kSize);
    EXPECT_THAT(theOut.calls,
                ElementsAre("start 1", "mto 10 20 1", "lto 15 20", "lto 15 25", "lto 10 25", "lto 10 20"));
}

TEST(QPSPolyTraverse, CircleIsEightPiecesBackToTheStart) {
    RecordingTraverse theCubic;
    theCubic.circ(QPSMatrix(MATINIT_Ident));
    ASSERT_EQ(theCubic.calls.size(), 9u);
    EXPECT_EQ(theCubic.calls[0], "mto 1 0 1");
    EXPECT_EQ(theCubic.calls[8].rfind("b3to", 0), 0u);
    // The last piece comes back to the start only up to rounding, so its end is compared with a
    // tolerance, not as text.
    EXPECT_NEAR(theCubic.last[0], 1, 1e-12);
    EXPECT_NEAR(theCubic.last[1], 0, 1e-12);

    RecordingTraverse theQuadratic;
    theQuadratic.travFlags = QPSPolyTraverse::kQuadratic;
    QPSMatrix theM(MATINIT_Ident);
    theM.scale(10);
    theQuadratic.circ(theM);
    ASSERT_EQ(theQuadratic.calls.size(), 9u);
    EXPECT_EQ(theQuadratic.calls[0], "mto 10 0 1");
    for (size_t i = 1; i < 9; ++i) EXPECT_EQ(theQuadratic.calls[i].rfind("b2to", 0), 0u);
}

TEST(QPSPolyTraverse, EvalB3FlattensFromTheCurrentPointInOrder) {
    RecordingTraverse theOut;
    // evalB3 is given two control points and the end; the start is whatever cur holds, so it must
    // be set first. Ten halvings give 2^10 = 1024 lines.
    theOut.cur.set(0, 0);
    const double kC1[] = {0, 100}, kC2[] = {100, 100}, kP[] = {100, 0};
    theOut.evalB3(kC1, kC2, kP, 0);  // never flat: ten halvings
    ASSERT_EQ(theOut.calls.size(), 1024u);
    EXPECT_EQ(theOut.calls.back(), "lto 100 0");
    RecordingTraverse theCoarse;
    theCoarse.cur.set(0, 0);
    theCoarse.evalB3(kC1, kC2, kP, 0.5);
    EXPECT_LT(theCoarse.calls.size(), 64u);
}

}  // namespace
