// The current path: moveto replacing a lone point, errors without a current point, closepath,
// reversepath, arcs (pieces and control points), arct, and the insideness test.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/PSPath.h"
#include "tests/pssrc/support/RecordingTraverse.h"

namespace {

// Turns a path into its list of traversal calls, so that a test can compare order, points and
// closing in a single expectation.
std::vector<std::string> walk(PSPath& inPath, int inFlags = 0) {
    RecordingTraverse theOut;
    SubPath::traversePath(*inPath.root, &theOut, inFlags);
    return theOut.calls;
}

const double kOrigin[2] = {0, 0};

TEST(PSPath, MovetoReplacesALoneMovetoAndLinetoNeedsACurrentPoint) {
    PSPath p(nullptr);
    const double a[2] = {1, 1}, b[2] = {2, 2};
    double theCur[2] = {9, 9};
    EXPECT_EQ(p.lineto(a), PSPath::kNoCurrentPoint);
    EXPECT_EQ(p.currentpoint(theCur), PSPath::kNoCurrentPoint);
    // The failing call still writes its output: the 9 put there beforehand is replaced by 0.
    EXPECT_EQ(theCur[0], 0);
    p.moveto(a);
    p.moveto(b);
    ASSERT_EQ(p.root->elems.count, 1);
    EXPECT_EQ(static_cast<SubPath*>(p.root->elems.head)->elems.count, 1);
    EXPECT_EQ(p.currentpoint(theCur), 0);
    EXPECT_EQ(theCur[0], 2);
}

TEST(PSPath, ClosepathMarksClosedAndStartsAtTheFirstPoint) {
    PSPath p(nullptr);
    const double q[3][2] = {{0, 0}, {10, 0}, {10, 10}};
    p.moveto(q[0]);
    p.lineto(q[1]);
    p.lineto(q[2]);
    p.closepath();
    EXPECT_EQ(p.cur.x, 0);
    EXPECT_EQ(p.cur.y, 0);
    // Closing leaves a second subpath that holds just the start point, which is why the count is
    // 2. The walk below does not show that lone point.
    ASSERT_EQ(p.root->elems.count, 2);
    EXPECT_TRUE(static_cast<SubPath*>(p.root->elems.head)->isClosed());
    EXPECT_EQ(walk(p), (std::vector<std::string>{"start 0", "mto 0 0 1", "lto 10 0", "lto 10 10", "lto 0 0", "finish"}));
    const double r[2] = {5, 5};
    p.moveto(r);  // removes the lone point closepath left
    EXPECT_EQ(p.root->elems.count, 2);
}

TEST(PSPath, ReversepathReversesSubpathsAndTheirPoints) {
    PSPath p(nullptr);
    const double q[4][2] = {{0, 0}, {1, 0}, {5, 5}, {6, 7}};
    p.moveto(q[0]);
    p.lineto(q[1]);
    p.moveto(q[2]);
    p.lineto(q[3]);
    // Both levels are reversed: the last subpath comes first, and each runs from its old end to
    // its old start. The current point becomes (5, 5), the new end of the subpath drawn last,
    // although the walk finishes at (0, 0).
    p.reversepath();
    EXPECT_EQ(walk(p), (std::vector<std::string>{"start 0", "mto 6 7 0", "lto 5 5", "mto 1 0 0", "lto 0 0", "finish"}));
    EXPECT_EQ(p.cur.x, 5);
    EXPECT_EQ(p.cur.y, 5);
}

TEST(PSPath, ArcsAreQuarterTurnCubics) {
    struct Case {
        double a1, a2;
        int ccw, pieces;
    } theCases[] = {{0, std::numbers::pi / 2, 1, 1}, {0, 2 * std::numbers::pi, 1, 4}, {0, 0, 1, 1},
                    {0, std::numbers::pi / 2, 0, 3}, {0, 1e9, 1, -8},  // -8: at most 8
                    // An end far below the start, and angles too far apart to tell turns, still finish.
                    {1e300, 0, 1, -8}, {-1e308, 1e308, 1, 1}};
    // Pieces are counted in quarter turns: 0 to pi / 2 is one counterclockwise but three
    // clockwise, and equal angles still give one. A negative count is an upper bound, used where
    // the angles are too large to predict the exact number.
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.a2);
        PSPath p(nullptr);
        const double r = 1;
        p.arc(kOrigin, &r, &c.a1, &c.a2, c.ccw, QPSMatrix(MATINIT_Ident));
        const auto* theSub = static_cast<SubPath*>(p.root->elems.head);
        // Without a current point the arc's first point starts the subpath: no line leads to it.
        if (c.pieces > 0) {
            // The extra element is the starting point that precedes the cubics.
            EXPECT_EQ(theSub->elems.count, 1 + c.pieces);
        } else if (c.pieces < 0) {
            EXPECT_LE(theSub->elems.count, 1 - c.pieces);
        }
    }
    PSPath p(nullptr);
    const double r = 1, a1 = 0, a2 = std::numbers::pi / 2;
    p.arc(kOrigin, &r, &a1, &a2, 1, QPSMatrix(MATINIT_Ident));
    const auto* theCurve = static_cast<Bezier3*>(static_cast<SubPath*>(p.root->elems.head)->elems.tail);
    EXPECT_NEAR(theCurve->p1.x, 1, 1e-12);
    // For a quarter of a unit circle the controls lie 4 / 3 * (sqrt(2) - 1) = 0.5523 along the
    // tangents, here straight up from (1, 0) and to the right of (0, 1).
    EXPECT_NEAR(theCurve->p1.y, 0.5523, 1e-4);
    EXPECT_NEAR(theCurve->p2.x, 0.5523, 1e-4);
    EXPECT_NEAR(theCurve->p3.y, 1, 1e-12);
    EXPECT_NEAR(p.cur.x, 0, 1e-12);
}

TEST(PSPath, ArctGivesTheTangentPoints) {
    PSPath p(nullptr);
    p.moveto(kOrigin);
    QPSPnt p1(10, 0), p2(10, 10);
    // The two points are both input and output: the corner and the far point go in, the tangent
    // points come out. At a right angle these lie one radius from the corner, so (10, 0) with
    // radius 2 gives (8, 0) and (10, 2), and the second becomes the current point.
    EXPECT_EQ(p.arct(&p1, &p2, 2, QPSMatrix(MATINIT_Ident)), 0);
    EXPECT_NEAR(p1.x, 8, 1e-9);
    EXPECT_NEAR(p1.y, 0, 1e-9);
    EXPECT_NEAR(p2.x, 10, 1e-9);
    EXPECT_NEAR(p2.y, 2, 1e-9);
    EXPECT_NEAR(p.cur.x, 10, 1e-9);
    EXPECT_NEAR(p.cur.y, 2, 1e-9);
    QPSPnt q1(20, 2), q2(30, 2);  // on the line through the current point and q1
    p.moveto(kOrigin);
    const int theCount = static_cast<SubPath*>(p.root->elems.tail)->elems.count;
    // These points and the origin lie on one line, so there is no corner to round; the call
    // succeeds and the subpath gains no element.
    QPSPnt c1(10, 0), c2(20, 0);
    EXPECT_EQ(p.arct(&c1, &c2, 2, QPSMatrix(MATINIT_Ident)), 0);
    EXPECT_EQ(static_cast<SubPath*>(p.root->elems.tail)->elems.count, theCount);
    PSPath theEmpty(nullptr);
    EXPECT_EQ(theEmpty.arct(&q1, &q2, 1, QPSMatrix(MATINIT_Ident)), PSPath::kNoCurrentPoint);
}

}  // namespace

namespace {

// The box the path keeps as it grows is the box a walk finds, whatever the operations.
TEST(PSPath, TheKeptBoxIsTheWalkedBox) {
    // Scales unevenly and slants as well as shifting, so the arcs drawn through it are not plain
    // circles.
    const QPSMatrix theM(2, 0.5, -1, 3, 7, -4);
    for (int theCase = 0; theCase < 5; ++theCase) {
        SCOPED_TRACE(theCase);
        PSPath p(nullptr);
        const double a[2] = {1, 1}, b[2] = {50, -20}, c[6] = {3, 9, -8, 4, 6, 6}, r = 5, a1 = 0.3, a2 = 2.5;
        switch (theCase) {
        // The box has to shrink here: with (50, -20) gone, only (1, 1) and (3, 9) remain. A box
        // that merely grew with each point would still reach x = 50.
        case 0: p.moveto(b); p.moveto(a); p.lineto(c); break;  // the lone moveto's point goes
        // The second moveto takes the place of the lone point that closepath leaves at (1, 1), so
        // that point is dropped while the closed subpath still counts.
        case 1: p.moveto(a); p.lineto(b); p.closepath(); p.moveto(c); break;
        case 2: p.arc(a, &r, &a1, &a2, 1, theM); p.curveto(c); break;
        case 3: {
            p.moveto(a);
            QPSPnt p1(40, 0), p2(40, 40);
            p.arct(&p1, &p2, 10, theM);
            break;
        }
        // Clearing the element list directly bypasses the path's own operations, so
        // geometryChanged() has to follow for the kept box to agree with the walk.
        default: p.moveto(a); p.lineto(b); p.root->elems.clear(); p.geometryChanged(); break;
        }
        const PathBBox theKept = p.bbox(), theWalked = p.root->bbox();
        // Validity is compared first; when the walk finds no box, the coordinates are not
        // compared.
        ASSERT_EQ(theKept.valid, theWalked.valid);
        if (!theWalked.valid) continue;
        EXPECT_DOUBLE_EQ(theKept.x0, theWalked.x0);
        EXPECT_DOUBLE_EQ(theKept.y0, theWalked.y0);
        EXPECT_DOUBLE_EQ(theKept.x1, theWalked.x1);
        EXPECT_DOUBLE_EQ(theKept.y1, theWalked.y1);
    }
}

}  // namespace
