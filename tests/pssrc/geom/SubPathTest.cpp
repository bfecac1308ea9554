// The path element of subpaths: the walk's closing flags, insideness with a hole, and the shape of
// strokepath outlines (pieces per segment and join, collinear points, dashes on closed subpaths, a dash
// ending at a corner, a pen that is a circle in user space).
#include <gtest/gtest.h>

#include <cmath>

#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/StrokeParams.h"
#include "tests/pssrc/support/RecordingTraverse.h"

namespace {

using Points = std::vector<std::array<double, 2>>;

// Subpaths of points, each closed when asked.
void addPolygon(PSPath& ioPath, const Points& inPoints, bool inClosed) {
    ioPath.moveto(inPoints[0].data());
    for (size_t i = 1; i < inPoints.size(); ++i) ioPath.lineto(inPoints[i].data());
    if (inClosed) ioPath.closepath();
}

// The outline pieces strokepath leaves, each as its points.
// The points are device space; inCtm maps user space there.
std::vector<std::vector<QPSPnt>> outlineOf(const Points& inPoints, bool inClosed, LineJoin inJoin,
                                           std::vector<double> inDash = {}, LineCap inCap = LineCap::Butt,
                                           const QPSMatrix& inCtm = QPSMatrix(MATINIT_Ident)) {
    PSPath thePath(nullptr);
    addPolygon(thePath, inPoints, inClosed);
    StrokeParams theParams;
    theParams.lineWidth = 2;
    theParams.join = inJoin;
    theParams.cap = inCap;
    theParams.dash.set(0, inDash.data(), int(inDash.size()));
    thePath.root->strokepath(inCtm, theParams);
    std::vector<std::vector<QPSPnt>> thePieces;
    for (ListElem* e = thePath.root->elems.head; e; e = e->next) {
        auto* thePiece = static_cast<SubPath*>(e);
        EXPECT_TRUE(thePiece->isClosed());
        thePieces.emplace_back();
        for (ListElem* p = thePiece->elems.head; p; p = p->next) {
            if (static_cast<PathElem*>(p)->kind == kPathPoint) thePieces.back().push_back(static_cast<PathPoint*>(p)->pt);
        }
    }
    return thePieces;
}

bool holds(const std::vector<std::vector<QPSPnt>>& inPieces, QPSPnt inP) {
    for (const auto& thePiece : inPieces) {
        for (const QPSPnt& p : thePiece) {
            if (std::fabs(p.x - inP.x) < 1e-6 && std::fabs(p.y - inP.y) < 1e-6) return true;
        }
    }
    return false;
}

class SubPathOutline : public ::testing::Test {
protected:
    void SetUp() override { setDeviceToleranceForPage(100, 100); }
    void TearDown() override { setDeviceTolerance(0); }
};

TEST(SubPath, TraverseFlagsCloseEverySubpathOrNone) {
    PSPath thePath(nullptr);
    addPolygon(thePath, {{0, 0}, {4, 0}, {4, 4}}, false);
    addPolygon(thePath, {{10, 10}, {12, 10}, {12, 12}}, true);
    struct Case {
        int flags;
        std::vector<std::string> calls;
    } theCases[] = {
        {2, {"start 0", "mto 0 0 1", "lto 4 0", "lto 4 4", "lto 0 0", "mto 10 10 1", "lto 12 10", "lto 12 12", "lto 10 10", "finish"}},
        {4, {"start 0", "mto 0 0 0", "lto 4 0", "lto 4 4", "mto 10 10 0", "lto 12 10", "lto 12 12", "finish"}},
    };
    for (const Case& c : theCases) {
        RecordingTraverse theOut;
        EXPECT_EQ(SubPath::traversePath(*thePath.root, &theOut, c.flags), 1);
        EXPECT_EQ(theOut.calls, c.calls) << c.flags;
    }
}

// Insideness counts every subpath as a fill paints them: a hole drawn in the same direction is
// inside under the winding rule and outside under even-odd.
TEST(SubPath, InsidenessCountsEverySubpath) {
    PSPath thePath(nullptr);
    addPolygon(thePath, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    addPolygon(thePath, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}, true);
    EXPECT_EQ(thePath.root->contains(QPSPnt(5.0, 5.0), SubPath::kWinding, 0.5), 1);
    EXPECT_EQ(thePath.root->contains(QPSPnt(5.0, 5.0), 0, 0.5), 0);
    for (const int theRule : {0, SubPath::kWinding}) {
        EXPECT_EQ(thePath.root->contains(QPSPnt(1.0, 5.0), theRule, 0.5), 1) << theRule;
        EXPECT_EQ(thePath.root->contains(QPSPnt(11.0, 5.0), theRule, 0.5), 0) << theRule;
    }
}

TEST_F(SubPathOutline, PiecesPerSegmentAndJoin) {
    // Two segments with a miter: the first (with its start cap's corners), the join, the second.
    const auto theOpen = outlineOf({{0, 0}, {10, 0}, {10, 10}}, false, LineJoin::Miter);
    EXPECT_EQ(theOpen.size(), 3u);
    EXPECT_TRUE(holds(theOpen, QPSPnt(11.0, -1.0)));  // the miter point
    // A closed square: four segments, five joins (the first point is joined twice).
    EXPECT_EQ(outlineOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, LineJoin::Bevel).size(), 9u);
    // The middle of three collinear points goes first: one piece, no join.
    EXPECT_EQ(outlineOf({{0, 0}, {5, 0}, {10, 0}}, false, LineJoin::Miter).size(), 1u);
}

// The pen is a circle in user space: under 45 rotate 1 3 scale the outline of a line is its
// user-space rectangle mapped to the page, a square cap reaches half the width further in user space,
// and the dash pattern is measured there.
TEST_F(SubPathOutline, ThePenIsACircleInUserSpace) {
    const double r = std::sqrt(0.5);
    QPSMatrix theCtm;
    theCtm.set(r, r, -3 * r, 3 * r, 50, 50);
    struct Case {
        const char* name;
        LineCap cap;
        std::vector<double> dash;
        std::vector<double> ends;  // user y of the pieces' ends across the line x = ±1
    } theCases[] = {
        {"butt", LineCap::Butt, {}, {0, 10}},
        {"square", LineCap::Square, {}, {-1, 11}},
        {"dashed", LineCap::Butt, {4, 2}, {0, 4, 6, 10}},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.name);
        QPSPnt a, b;
        theCtm.mul(QPSPnt(0.0, 0.0), &a);
        theCtm.mul(QPSPnt(0.0, 10.0), &b);
        const auto thePieces = outlineOf({{a.x, a.y}, {b.x, b.y}}, false, LineJoin::Miter, c.dash, c.cap, theCtm);
        EXPECT_EQ(thePieces.size(), c.ends.size() / 2);
        std::vector<QPSPnt> theCorners;
        for (const double y : c.ends) {
            for (const double x : {-1.0, 1.0}) {
                theCorners.emplace_back();
                theCtm.mul(QPSPnt(x, y), &theCorners.back());
                EXPECT_TRUE(holds(thePieces, theCorners.back())) << x << " " << y;
            }
        }
        for (const auto& thePiece : thePieces) {
            for (const QPSPnt& p : thePiece) EXPECT_TRUE(holds({theCorners}, p)) << p.x << " " << p.y;
        }
    }
}

TEST_F(SubPathOutline, DashesOnClosedSubpaths) {
    const Points theSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A pattern that never changes within the square leaves it closed: outlined as if solid.
    EXPECT_EQ(outlineOf(theSquare, true, LineJoin::Bevel, {100, 5}).size(), 9u);
    // On 0..15 and 20..35, off between and after: open pieces with their own joins, the first and
    // last not joined at the first point.
    const auto theDashed = outlineOf(theSquare, true, LineJoin::Bevel, {15, 5});
    EXPECT_FALSE(holds(theDashed, QPSPnt(-1.0, 0.0)));  // no join at the first point
    EXPECT_TRUE(holds(theDashed, QPSPnt(11.0, 0.0)));    // the join at (10, 0)
}

// A dash that ends exactly at a corner keeps the corner's join, as stroke paints it.
TEST_F(SubPathOutline, ADashEndingAtACornerKeepsItsJoin) {
    const auto thePieces = outlineOf({{0, 0}, {10, 0}, {10, 10}}, false, LineJoin::Miter, {10, 100});
    EXPECT_TRUE(holds(thePieces, QPSPnt(11.0, -1.0)));
    for (const auto& thePiece : thePieces) {
        for (const QPSPnt& p : thePiece) EXPECT_LE(p.y, 1.01);  // nothing of the second segment beyond a hair
    }
}

}  // namespace
