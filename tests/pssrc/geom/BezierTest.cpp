/*
 * Checks root finding on Bernstein coefficients, cubic curves and line segments against figures
 * small enough to work out by hand. The tests that compare, split or look for roots first set up a
 * LetterTolerance, since the device tolerance is state outside the objects under test. Flattening
 * takes its tolerance as an argument and hands its points back in an ElemList. Split and dup
 * return heap objects, which the test deletes.
 */
#include "pssrc/geom/Bezier3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pssrc/geom/Bernstein.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PathSeg.h"

namespace {

// The device tolerance of a letter page at 72 dpi, as a page device would set it.
struct LetterTolerance {
    // The tolerance outlives any one test, so it is tied to a local object: the destructor sets it
    // to 0 even when a failed ASSERT leaves the test early.
    LetterTolerance() { setDeviceToleranceForPage(612, 792); }
    ~LetterTolerance() { setDeviceTolerance(0); }
};

void expectPoint(const QPSPnt& inP, double inX, double inY) {
    EXPECT_DOUBLE_EQ(inP.x, inX);
    EXPECT_DOUBLE_EQ(inP.y, inY);
}

// Coefficients are the values at evenly spaced controls, so {-1, 1} is a line that meets zero
// halfway, and a row of equal positive values has no root.
TEST(Bernstein, RootsInTheUnitInterval) {
    LetterTolerance theTolerance;
    double theRoots[3];
    const double kLine[] = {-1, 1};
    ASSERT_EQ(bernsteinRoots(kLine, 1, theRoots), 1);
    EXPECT_DOUBLE_EQ(theRoots[0], 0.5);
    const double kPositive[] = {1, 1, 1, 1};
    EXPECT_EQ(bernsteinRoots(kPositive, 3, theRoots), 0);
    // Expands to 6t^2 - 6t + 1, whose roots are 0.5 - 0.2887 = 0.2113 and 0.7887; they are
    // expected in rising order.
    const double kTwo[] = {1, -2, 1};
    ASSERT_EQ(bernsteinRoots(kTwo, 2, theRoots), 2);
    // Bisection stops once the values bracket the root within the tolerance.
    EXPECT_NEAR(theRoots[0], 0.5 - std::sqrt(3.0) / 6, 1e-3);
    EXPECT_NEAR(theRoots[1], 0.5 + std::sqrt(3.0) / 6, 1e-3);
    const double kThree[] = {-1, 3, -3, 1};  // three sign changes
    EXPECT_EQ(bernsteinRoots(kThree, 3, theRoots), 3);
}

TEST(Bezier3, SplittingFlatnessAndCrossing) {
    LetterTolerance theTolerance;
    Bezier3 theCurve(QPSPnt(0, 0), QPSPnt(0, 4), QPSPnt(4, 4), QPSPnt(4, 0)), theSecond;
    // The curve itself becomes the first half and the argument receives the second. Averaging the
    // controls gives (0, 2), (2, 4), (4, 2), then (1, 3), (3, 3), then the shared point (2, 3).
    theCurve.splitHalf(&theSecond);
    expectPoint(theCurve.p1, 0, 2);
    expectPoint(theCurve.p2, 1, 3);
    expectPoint(theCurve.p3, 2, 3);
    expectPoint(theSecond.p1, 3, 3);
    expectPoint(theSecond.p2, 4, 2);
    expectPoint(theSecond.p3, 4, 0);

    // The chord lies on y = 0, so the controls stray by 0.4 here, inside the limit of 0.5, and by
    // 0.6 in the next curve, outside it.
    EXPECT_EQ(Bezier3(QPSPnt(0, 0), QPSPnt(1, 0.4), QPSPnt(2, -0.4), QPSPnt(3, 0)).isFlat(0.5), 1);
    EXPECT_EQ(Bezier3(QPSPnt(0, 0), QPSPnt(1, 0.6), QPSPnt(2, -0.6), QPSPnt(3, 0)).isFlat(0.5), 0);
    // Axis 1 is y: it falls from 5 to 1, which gives the direction -1.
    EXPECT_EQ(Bezier3(QPSPnt(0, 5), QPSPnt(1, 4), QPSPnt(2, 2), QPSPnt(3, 1)).crossing(1), -1);
}

TEST(Bezier3, SplitAtARowGivesTheExactCutAndAnOwnedRest) {
    LetterTolerance theTolerance;
    // At t = 0.5, y is (0 + 3 * 1 + 3 * 3 + 4) / 8 = 2, so cutting at row 2 should report that
    // parameter.
    Bezier3 theCurve(QPSPnt(0, 0), QPSPnt(0, 1), QPSPnt(4, 3), QPSPnt(4, 4));
    int theOwner = 0;
    theCurve.owner = &theOwner;
    double theT = -1;
    QPSPnt theCut;
    Bezier3* theRest = theCurve.split(2, &theT, &theCut);
    ASSERT_NE(theRest, nullptr);
    // Compared exactly, unlike the parameter: both pieces must meet on the row itself, with no
    // rounding gap between them.
    EXPECT_EQ(theCurve.p3.y, 2);
    EXPECT_EQ(theRest->p0.y, 2);
    expectPoint(theRest->p3, 4, 4);
    EXPECT_EQ(theRest->owner, &theOwner);
    EXPECT_NEAR(theT, 0.5, 1e-6);
    EXPECT_EQ(theCut.y, 2);
    delete theRest;
    // No part of the curve reaches row 10, so there is no rest to own and the result is null.
    EXPECT_EQ(theCurve.split(10, nullptr, nullptr), nullptr);
}

TEST(Bezier3, SameAsWithinTheTolerance) {
    LetterTolerance theTolerance;
    Bezier3 theCurve(QPSPnt(0, 0), QPSPnt(1, 2), QPSPnt(3, 2), QPSPnt(4, 0));
    Bezier3* theCopy = theCurve.dup();
    EXPECT_EQ(theCurve.sameAs(*theCopy), 1);
    theCopy->p1.x += 1.0;
    EXPECT_EQ(theCurve.sameAs(*theCopy), 0);
    EXPECT_EQ(theCurve.sameAs(PathSeg(QPSPnt(0, 0), QPSPnt(4, 0))), 0);
    delete theCopy;
}

TEST(Bezier3, FlattenPointsStopsAtDepthEight) {
    ElemList thePoints;
    Bezier3 theCurve(QPSPnt(0, 0), QPSPnt(0, 100), QPSPnt(100, 100), QPSPnt(100, 0));
    // A tolerance of 0 keeps this curve subdividing until the depth limit, and eight halvings give
    // 2^8 = 256 pieces.
    theCurve.flattenPoints(0, thePoints);
    ASSERT_EQ(thePoints.count, 256);
    QPSPnt theLast;
    static_cast<PathPoint*>(thePoints.tail)->endPt(&theLast);
    expectPoint(theLast, 100, 0);
    // Each point lies on the curve: the ends of the 256 equal parameter steps.
    int i = 1;
    // The list holds the end of each piece and not the start of the curve, so the first element
    // belongs to parameter 1 / 256.
    for (ListElem* e = thePoints.head; e; e = e->next, ++i) {
        double theOn[2];
        theCurve.eval(i / 256.0, theOn);
        const QPSPnt& p = static_cast<PathPoint*>(e)->pt;
        EXPECT_NEAR(p.x, theOn[0], 1e-9);
        EXPECT_NEAR(p.y, theOn[1], 1e-9);
    }
    ElemList theFew;
    theCurve.flattenPoints(0.25, theFew);
    EXPECT_GT(theFew.count, 8);
    EXPECT_LT(theFew.count, 256);
}

TEST(Bezier3, MonotonicPiecesAndTightExtent) {
    LetterTolerance theTolerance;
    // Rises then falls in y: two y-monotonic pieces meeting at the top (y = 3 at t = 0.5).
    Bezier3 theArch(QPSPnt(0, 0), QPSPnt(0, 4), QPSPnt(4, 4), QPSPnt(4, 0));
    Bezier3 thePieces[Bezier3::kMaxMonotonicPieces];
    // Along y the curve is 12t(1 - t), which turns once, at t = 0.5 with the value 3.
    ASSERT_EQ(theArch.monotonicPieces(1, thePieces), 2);
    EXPECT_NEAR(thePieces[0].p3.y, 3, 1e-9);
    EXPECT_NEAR(thePieces[1].p0.y, 3, 1e-9);
    EXPECT_EQ(thePieces[1].p3.y, 0);
    EXPECT_NEAR(theArch.tightExtent(1, 1), 3, 1e-9);
    EXPECT_EQ(theArch.extent(1, 1), 4);  // the hull reaches the controls
    EXPECT_EQ(theArch.tightExtent(0, 0), 0);
}

TEST(Bezier3, RowCrossingsOfARisingCurve) {
    // The curve spans y from 0.5 to 5.5, so row 0 is not crossed and row 5 is the last one that
    // is.
    Bezier3 theCurve(QPSPnt(0, 0.5), QPSPnt(0, 2), QPSPnt(0, 4), QPSPnt(0, 5.5));
    double theXs[10];
    int theLast = -1;
    theCurve.rowCrossings(theXs, 10, &theLast);
    EXPECT_EQ(theLast, 5);  // rows 1..5
    Bezier3 theSlant(QPSPnt(0, 0), QPSPnt(1, 1), QPSPnt(2, 2), QPSPnt(3, 3));
    theLast = -1;
    theSlant.rowCrossings(theXs, 10, &theLast);
    EXPECT_EQ(theLast, 3);
    // Results are indexed by row; evenly spaced controls on the diagonal make x equal to the row
    // number.
    for (int r = 0; r <= 3; ++r) EXPECT_NEAR(theXs[r], r, 1e-9);
}

TEST(PathSeg, InterceptsClippingAndSplitting) {
    LetterTolerance theTolerance;
    PathSeg theDiagonal(QPSPnt(0, 0), QPSPnt(10, 10));
    double theT = -1;
    EXPECT_EQ(theDiagonal.xIntercept(5, &theT), 5);
    EXPECT_EQ(theT, 0.5);
    PathSeg theFlat(QPSPnt(3, 4), QPSPnt(9, 4));
    EXPECT_EQ(theFlat.xIntercept(4, &theT), 9);  // the second point when both y are equal
    EXPECT_EQ(theT, 1);

    PathSeg theClip(QPSPnt(0, 0), QPSPnt(10, 10));
    // The last argument selects y as the clipped axis; x follows along the diagonal, so both ends
    // move on both axes.
    ASSERT_EQ(theClip.clipRange(2, 5, 1), 1);
    EXPECT_EQ(theClip.x0, 2);
    EXPECT_EQ(theClip.y0, 2);
    EXPECT_EQ(theClip.x1, 5);
    EXPECT_EQ(theClip.y1, 5);
    PathSeg theGone(QPSPnt(0, 0), QPSPnt(10, 10));
    EXPECT_EQ(theGone.clipRange(11, 12, 1), 0);

    // The first argument picks the low (0) or the high (1) end, the second the axis.
    EXPECT_EQ(theDiagonal.extent(0, 1), 0);
    EXPECT_EQ(theDiagonal.extent(1, 0), 10);
    PathSeg theUp(QPSPnt(1, 8), QPSPnt(3, 2));
    EXPECT_EQ(theUp.crossing(1), -1);
    // The top is the end with the smaller y, here (3, 2).
    EXPECT_EQ(theUp.topX(), 3);
}

TEST(PathSeg, SameAsComparesBothCoordinatesOfBothEnds) {
    LetterTolerance theTolerance;
    PathSeg theA(QPSPnt(0, 0), QPSPnt(10, 10));
    EXPECT_EQ(theA.sameAs(PathSeg(QPSPnt(0, 0), QPSPnt(10, 10))), 1);
    EXPECT_EQ(theA.sameAs(PathSeg(QPSPnt(0, 5), QPSPnt(10, 10))), 0);  // same x, different y
}

}  // namespace
