// The stroker's pieces: what a polyline, a miter at the limit, dashes, degenerate subpaths and
// patterns that make no progress hand to the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/QPSStrokePath.h"
#include "tests/pssrc/support/RecordingSink.h"
#include "tests/pssrc/support/RecordingTraverse.h"

namespace {

struct Walk {
    std::vector<std::array<double, 2>> points;
    bool closed = false;
};

// The calls the output receives for one open (or closed) subpath.
std::vector<std::string> stroke(const Walk& inWalk, double inWidth, int inJoin, int inCap, std::vector<double> inDash = {},
                                double inOffset = 0, double inMiterLimit = 10) {
    QPSDashInfo theDash;
    theDash.set(inOffset, inDash.data(), int(inDash.size()));
    QPSStrokePath theStroker;
    theStroker.init(QPSMatrix(MATINIT_Ident), inWidth, inMiterLimit, 0.1, theDash, inJoin, inCap);
    RecordingTraverse theOut;
    theStroker.settraverseout(&theOut);
    theStroker.start(0);
    theStroker.mto(inWalk.points[0].data(), inWalk.closed);
    for (size_t i = 1; i < inWalk.points.size(); ++i) theStroker.lto(inWalk.points[i].data());
    theStroker.finish();
    return theOut.calls;
}

int countOf(const std::vector<std::string>& inCalls, const std::string& inPrefix) {
    int n = 0;
    for (const std::string& c : inCalls) n += c.rfind(inPrefix, 0) == 0;
    return n;
}

TEST(QPSStrokePath, PiecesOfOneStrokeFormOneFigure) {
    const auto theCalls = stroke({{{0, 0}, {10, 0}, {10, 10}}}, 2, QPSStrokePath::kMiterJoin, QPSStrokePath::kButtCap);
    // Two segment quadrilaterals and one miter quadrilateral, between one start and one finish.
    EXPECT_EQ(countOf(theCalls, "start"), 1);
    EXPECT_EQ(countOf(theCalls, "finish"), 1);
    EXPECT_EQ(countOf(theCalls, "mto"), 3);
    EXPECT_EQ(countOf(theCalls, "lto"), 12);
}

TEST(QPSStrokePath, MiterLimitEqualityBevels) {
    // Two segments meeting at 2·asin(0.1): h = 0.1, h × limit 10 = 1 does not miter.
    const double theHalf = std::asin(0.1);
    const double theWider = std::asin(0.1001);
    for (auto [theAngle, theMitres] : {std::pair{theHalf, false}, std::pair{theWider, true}}) {
        const std::array<double, 2> theTip{0, 0};
        const auto theCalls = stroke({{{-100 * std::sin(theAngle), 100 * std::cos(theAngle)}, theTip,
                                       {100 * std::sin(theAngle), 100 * std::cos(theAngle)}}},
                                     2, QPSStrokePath::kMiterJoin, QPSStrokePath::kButtCap);
        EXPECT_EQ(countOf(theCalls, "lto"), theMitres ? 12 : 11) << theAngle;
    }
}

TEST(QPSStrokePath, DashesPaintTheirOnStretchesWithCaps) {
    struct Case {
        double length;
        std::vector<double> dash;
        double offset;
        int pieces;  // mto calls: segments plus square caps
    } theCases[] = {
        {12, {5, 5}, 0, 2 + 4},   // dashes 0-5 and 10-12, each capped at both ends
        {7, {5, 5}, 0, 1 + 2},    // only 0-5
        {7, {5, 5}, 7, 1 + 2},    // a gap of 3 first, then a dash 3-7
        {50, {0, 0}, 0, 1 + 2},   // no progress: solid
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.length);
        const auto theCalls =
            stroke({{{0, 0}, {c.length, 0}}}, 2, QPSStrokePath::kMiterJoin, QPSStrokePath::kSquareCap, c.dash, c.offset);
        EXPECT_EQ(countOf(theCalls, "mto"), c.pieces);
    }
}

// A period of 0.1 px is fine enough to be dashed, and a line of 1e12 px would change its pattern 2e13
// times: the stroke's budget of changes ends the dashes and the rest of the line is painted solid.
TEST(QPSStrokePath, APatternFarFinerThanTheLineIsBounded) {
    struct Counter : QPSPolyTraverse {
        long pieces = 0;
        double farthest = 0;
        void mto(const double* p, int) override {
            ++pieces;
            farthest = std::max(farthest, p[0]);
        }
        void lto(const double* p) override { farthest = std::max(farthest, p[0]); }
    } theOut;
    const double theDashLengths[2] = {0.05, 0.05};
    QPSDashInfo theDash;
    theDash.set(0, theDashLengths, 2);
    QPSStrokePath theStroker;
    theStroker.init(QPSMatrix(MATINIT_Ident), 2, 10, 0.1, theDash, 0, 0);
    theStroker.settraverseout(&theOut);
    const double a[2] = {0, 0}, b[2] = {1e12, 0};
    theStroker.mto(a, 0);
    theStroker.lto(b);
    theStroker.finish();
    EXPECT_GT(theOut.pieces, 1000) << "the pattern was not dashed";
    EXPECT_LE(theOut.pieces, 40001);
    EXPECT_EQ(theOut.farthest, 1e12) << "the rest of the line was not painted";
}

TEST(QPSStrokePath, DegenerateSubpathsPaintOnlyRoundDots) {
    const Walk theDot{{{5, 5}, {5, 5}}};
    EXPECT_EQ(countOf(stroke(theDot, 4, QPSStrokePath::kRoundJoin, QPSStrokePath::kRoundCap), "b3to"), 8);
    EXPECT_EQ(countOf(stroke(theDot, 4, QPSStrokePath::kMiterJoin, QPSStrokePath::kSquareCap), "mto"), 0);
    EXPECT_EQ(countOf(stroke(theDot, 4, QPSStrokePath::kMiterJoin, QPSStrokePath::kButtCap), "mto"), 0);
    const Walk theClosedDot{{{5, 5}, {5, 5}}, true};
    EXPECT_EQ(countOf(stroke(theClosedDot, 4, QPSStrokePath::kRoundJoin, QPSStrokePath::kRoundCap), "b3to"), 8);

    // Nor does a square cap take its direction from a segment stroked before: the dot after a line,
    // in the same stroke or the next one of a stroker used again (a band device strokes its records
    // in another order than the page did), paints nothing.
    QPSStrokePath theStroker;
    theStroker.init(QPSMatrix(MATINIT_Ident), 4, 10, 0.1, QPSDashInfo(), QPSStrokePath::kMiterJoin,
                    QPSStrokePath::kSquareCap);
    RecordingTraverse theOut;
    theStroker.settraverseout(&theOut);
    const double theLine[2][2] = {{20, 20}, {40, 20}}, theDotAt[2] = {5, 5};
    const auto strokeDot = [&] {
        theStroker.mto(theDotAt, 0);
        theStroker.lto(theDotAt);
    };
    theStroker.start(0);
    theStroker.mto(theLine[0], 0);
    theStroker.lto(theLine[1]);
    theOut.calls.clear();
    strokeDot();
    theStroker.finish();
    EXPECT_EQ(countOf(theOut.calls, "mto"), 1) << "the line's end cap only";
    theOut.calls.clear();
    theStroker.start(0);
    strokeDot();
    theStroker.finish();
    EXPECT_EQ(countOf(theOut.calls, "mto"), 0);
}

// The pen is a circle in user space: under 45 rotate 1 3 scale each piece of a line is a user-space
// rectangle mapped to the page (a square cap half the width long in user space), and the dash pattern
// is measured there.
TEST(QPSStrokePath, ThePenIsACircleInUserSpace) {
    struct Corners : QPSPolyTraverse {
        std::vector<QPSPnt> points;
        int pieces = 0;
        void mto(const double* p, int) override {
            ++pieces;
            points.emplace_back(p);
        }
        void lto(const double* p) override { points.emplace_back(p); }
    };
    const double r = std::sqrt(0.5);
    QPSMatrix theCtm;
    theCtm.set(r, r, -3 * r, 3 * r, 50, 50);
    struct Case {
        const char* name;
        int cap;
        std::vector<double> dash;
        std::vector<double> ends;  // user y of the pieces' ends across the line x = ±1
        int pieces;
    } theCases[] = {
        {"butt", QPSStrokePath::kButtCap, {}, {0, 10}, 1},
        {"square", QPSStrokePath::kSquareCap, {}, {-1, 0, 10, 11}, 3},
        {"dashed", QPSStrokePath::kButtCap, {4, 2}, {0, 4, 6, 10}, 2},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.name);
        QPSDashInfo theDash;
        theDash.set(0, c.dash.data(), int(c.dash.size()));
        QPSStrokePath theStroker;
        theStroker.init(theCtm, 2, 10, 0.1, theDash, QPSStrokePath::kMiterJoin, c.cap);
        Corners theOut;
        theStroker.settraverseout(&theOut);
        QPSPnt a, b;
        theCtm.mul(QPSPnt(0.0, 0.0), &a);
        theCtm.mul(QPSPnt(0.0, 10.0), &b);
        theStroker.start(0);
        theStroker.mto(a, 0);
        theStroker.lto(b);
        theStroker.finish();
        EXPECT_EQ(theOut.pieces, c.pieces);
        std::vector<QPSPnt> theCorners;
        for (const double y : c.ends) {
            for (const double x : {-1.0, 1.0}) {
                theCorners.emplace_back();
                theCtm.mul(QPSPnt(x, y), &theCorners.back());
            }
        }
        const auto theNear = [](const QPSPnt& p, const QPSPnt& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-9; };
        for (const QPSPnt& p : theOut.points) {
            EXPECT_TRUE(std::any_of(theCorners.begin(), theCorners.end(), [&](const QPSPnt& q) { return theNear(p, q); }))
                << p.x << " " << p.y;
        }
        for (const QPSPnt& q : theCorners) {
            EXPECT_TRUE(std::any_of(theOut.points.begin(), theOut.points.end(), [&](const QPSPnt& p) { return theNear(p, q); }))
                << q.x << " " << q.y;
        }
    }
}

TEST(QPSStrokePath, ClosedSubpathsJoinAtTheirFirstPointAndCapNothing) {
    const Walk theSquare{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true};
    const auto theCalls = stroke(theSquare, 2, QPSStrokePath::kBevelJoin, QPSStrokePath::kSquareCap);
    EXPECT_EQ(countOf(theCalls, "mto"), 4 + 4);  // four segments, four bevels
}

}  // namespace

namespace {

struct Extent {
    double left = HUGE_VAL, right = -HUGE_VAL;
};

// The leftmost and rightmost x painted on each row of a stroke through the path filler, whose matrix
// turns the page by inTurns quarter turns (the points are given turned back).
std::map<int, Extent> rowExtents(const std::vector<std::array<double, 2>>& inPoints, double inWidth, int inJoin,
                                 int inCap, std::vector<double> inDash, double inOffset = 0, int inTurns = 0) {
    DevClipRect theWindow;
    const int theSize[2] = {100, 100};
    theWindow.setIdent(theSize);
    RecordingSink theSink(100, 100);
    FillTraverse theFiller(&theWindow);
    theFiller.setSink(&theSink);
    QPSMatrix theTurn(MATINIT_Ident);
    for (int i = 0; i < inTurns; ++i) theTurn = QPSMatrix(theTurn, QPSMatrix(0, 1, -1, 0, 100, 0));
    theFiller.setMatrix(theTurn);
    QPSDashInfo theDash;
    theDash.set(inOffset, inDash.data(), int(inDash.size()));
    QPSStrokePath theStroker;
    theStroker.init(QPSMatrix(MATINIT_Ident), inWidth, 10, 0.1, theDash, inJoin, inCap);
    theStroker.settraverseout(&theFiller);
    theStroker.start(0);
    theStroker.mto(inPoints[0].data(), 0);
    for (size_t i = 1; i < inPoints.size(); ++i) theStroker.lto(inPoints[i].data());
    theStroker.finish();
    std::map<int, Extent> theRows;
    for (const Span& s : theSink.spans) {
        theRows[s.y].left = std::min(theRows[s.y].left, s.x0);
        theRows[s.y].right = std::max(theRows[s.y].right, s.x1);
    }
    return theRows;
}

}  // namespace

// A round cap is the half of the pen beyond the end: a dash that ends right at a corner is capped
// along the next segment, and nothing is painted behind it outside the line and its join.
TEST(QPSStrokePath, RoundCapsAreHalfPens) {
    const auto theRows = rowExtents({{{20, 20}, {30, 20}, {30, 30}}}, 4, QPSStrokePath::kBevelJoin,
                                    QPSStrokePath::kRoundCap, {10, 100});
    // Row 19: the first segment reaches x 30, the bevel x 31; a whole pen at the corner would reach 31.73.
    ASSERT_TRUE(theRows.count(19));
    EXPECT_NEAR(theRows.at(19).right, 31, 0.01);  // vertices move 0.003 off whole rows
    // Row 21: the cap below the corner reaches 30 + sqrt(3).
    ASSERT_TRUE(theRows.count(21));
    EXPECT_NEAR(theRows.at(21).right, 30 + std::sqrt(3.0), 0.01);
}

// A round join is the slice of the pen outside the two segments: a dash that begins just before a
// corner paints nothing into the gap behind it. The same through a filler turned a quarter turn (its
// ellipses become polygons), and as a figure of its own for any other output.
TEST(QPSStrokePath, RoundJoinsAreSlicesOfThePen) {
    // Off from 20 to 39, on from 39 round the corner at (40, 20); the pen's radius is 4.
    const std::vector<std::array<double, 2>> thePoints = {{20, 20}, {40, 20}, {40, 40}};
    const auto theRows = rowExtents(thePoints, 8, QPSStrokePath::kRoundJoin, QPSStrokePath::kButtCap, {100, 19}, 100);
    // Row 17: the dash from x 39 and the slice out to 40 + sqrt(7); a whole pen would reach back to 37.35.
    ASSERT_TRUE(theRows.count(17));
    EXPECT_NEAR(theRows.at(17).left, 39, 0.01);
    EXPECT_NEAR(theRows.at(17).right, 40 + std::sqrt(7.0), 0.01);
    // Turned: the points given turned back leave the same gap. (The turned pen is a polygon of short
    // chords, each of which crossing no sample row widens the row above it, so its far side may reach
    // further.)
    std::vector<std::array<double, 2>> theBack;
    for (const auto& p : thePoints) theBack.push_back({p[1], 100 - p[0]});
    const auto theTurned =
        rowExtents(theBack, 8, QPSStrokePath::kRoundJoin, QPSStrokePath::kButtCap, {100, 19}, 100, 1);
    ASSERT_EQ(theTurned.size(), theRows.size());
    for (const auto& [y, e] : theRows) {
        SCOPED_TRACE(y);
        ASSERT_TRUE(theTurned.count(y));
        EXPECT_NEAR(theTurned.at(y).left, e.left, 0.02);
    }

    const auto theCalls = stroke({thePoints}, 8, QPSStrokePath::kRoundJoin, QPSStrokePath::kButtCap);
    // Two segments and the join's slice: the corner, the arc's start and one quarter arc back to it.
    EXPECT_EQ(countOf(theCalls, "b3to"), 1);
    EXPECT_NE(std::find(theCalls.begin(), theCalls.end(), "mto 40 20 1"), theCalls.end());
}

// Points of no value (NaN, infinite) reach the joins and caps without a fault: every figure handed out
// is closed, and what the filler paints stays finite and inside the window (give or take its sampling).
TEST(QPSStrokePath, HostileCoordinatesStrokeWithoutFault) {
    const double theNaN = std::nan(""), theInf = HUGE_VAL;
    const std::vector<std::array<double, 2>> theWalks[] = {
        {{0, 0}, {10, 0}, {theNaN, 5}, {20, 20}},
        {{0, 0}, {theInf, 0}, {10, 10}},
        {{theNaN, theNaN}, {10, 0}, {10, 10}},
    };
    for (const auto& thePoints : theWalks) {
        for (const int theJoin : {QPSStrokePath::kRoundJoin, QPSStrokePath::kMiterJoin}) {
            SCOPED_TRACE(testing::Message() << "walk from " << thePoints[0][0] << ", join " << theJoin);
            for (const std::vector<double>& theDash : {std::vector<double>{3, 2}, std::vector<double>{}}) {
                const auto theCalls = stroke({thePoints}, 4, theJoin, QPSStrokePath::kRoundCap, theDash);
                EXPECT_EQ(countOf(theCalls, "start"), countOf(theCalls, "finish"));
            }
            for (const auto& theRows : {rowExtents(thePoints, 4, theJoin, QPSStrokePath::kRoundCap, {3, 2}),
                                        rowExtents(thePoints, 4, theJoin, QPSStrokePath::kRoundCap, {}, 0, 1)}) {
                for (const auto& [y, e] : theRows) {
                    EXPECT_TRUE(y >= 0 && y < 100) << y;
                    EXPECT_TRUE(e.left >= -1 && e.left <= e.right && e.right <= 101) << y << ": " << e.left << " " << e.right;
                }
            }
        }
    }
}
