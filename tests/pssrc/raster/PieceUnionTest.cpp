// The union of a wide line's pieces: merged intervals per sample row, extents of edges between rows,
// exact ellipses, the window's bounds, and a stroke through the filler that paints each pixel once.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PieceUnion.h"
#include "pssrc/raster/QPSStrokePath.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

const double kBounds[4] = {-0.05, 100.05, 0.005, 99.995};

std::vector<std::pair<double, double>> rowOf(PieceUnion& ioUnion, int inRow) {
    std::vector<std::pair<double, double>> theRow;
    for (const PieceUnion::Interval& i : ioUnion.row(inRow)) theRow.emplace_back(i.x0, i.x1);
    return theRow;
}

TEST(PieceUnion, OverlappingPiecesMergeIntoOneInterval) {
    PieceUnion theUnion;
    const QPSPnt theA[4] = {{10.5, 10.5}, {30.5, 10.5}, {30.5, 20.5}, {10.5, 20.5}};
    const QPSPnt theB[3] = {{25.25, 12.5}, {40.75, 12.5}, {25.25, 18.5}};  // turning the other way
    const QPSPnt theC[4] = {{60.5, 10.5}, {70.5, 10.5}, {70.5, 20.5}, {60.5, 20.5}};
    theUnion.addPolygon(theA, 4, kBounds);
    theUnion.addPolygon(theB, 3, kBounds);
    theUnion.addPolygon(theC, 4, kBounds);
    EXPECT_EQ(theUnion.firstRow(), 10);  // the top edges lie between rows 10 and 11
    EXPECT_EQ(theUnion.lastRow(), 20);
    EXPECT_EQ(rowOf(theUnion, 10), (std::vector<std::pair<double, double>>{{10.5, 30.5}, {60.5, 70.5}}));
    const auto theRow13 = rowOf(theUnion, 13);
    ASSERT_EQ(theRow13.size(), 2u);
    EXPECT_DOUBLE_EQ(theRow13[0].first, 10.5);
    EXPECT_NEAR(theRow13[0].second, 25.25 + 15.5 * (1 - 0.5 / 6), 1e-12);
    EXPECT_EQ(rowOf(theUnion, 20), (std::vector<std::pair<double, double>>{{10.5, 30.5}, {60.5, 70.5}}));
}

TEST(PieceUnion, IntervalsSharingAPixelColumnAreOne) {
    PieceUnion theUnion;
    const QPSPnt theA[4] = {{10.2, 4.5}, {13.4, 4.5}, {13.4, 6.5}, {10.2, 6.5}};
    const QPSPnt theB[4] = {{13.7, 4.5}, {16.0, 4.5}, {16.0, 6.5}, {13.7, 6.5}};
    theUnion.addPolygon(theA, 4, kBounds);
    theUnion.addPolygon(theB, 4, kBounds);
    EXPECT_EQ(rowOf(theUnion, 5), (std::vector<std::pair<double, double>>{{10.2, 16.0}}));
}

TEST(PieceUnion, ThinPiecesAndEllipses) {
    PieceUnion theUnion;
    // A sliver between rows 7 and 8: the extent of its edges on row 7.
    const QPSPnt theSliver[4] = {{5.5, 7.2}, {20.5, 7.2}, {20.5, 7.6}, {5.5, 7.6}};
    theUnion.addPolygon(theSliver, 4, kBounds);
    // A circle of radius 3 about (50, 50.5) and an ellipse too flat to reach a row.
    theUnion.addEllipse(QPSPnt(50, 50.5), 3, 3, kBounds);
    theUnion.addEllipse(QPSPnt(80, 30.5), 4, 0.2, kBounds);
    EXPECT_EQ(rowOf(theUnion, 7), (std::vector<std::pair<double, double>>{{5.5, 20.5}}));
    for (int r = 8; r < 30; ++r) EXPECT_TRUE(rowOf(theUnion, r).empty()) << r;
    EXPECT_EQ(rowOf(theUnion, 30), (std::vector<std::pair<double, double>>{{76, 84}}));
    EXPECT_TRUE(rowOf(theUnion, 47).empty());
    const auto theRow = rowOf(theUnion, 48);
    ASSERT_EQ(theRow.size(), 1u);
    EXPECT_NEAR(theRow[0].first, 50 - std::sqrt(9 - 2.5 * 2.5), 1e-12);
    EXPECT_NEAR(theRow[0].second, 50 + std::sqrt(9 - 2.5 * 2.5), 1e-12);
    EXPECT_FALSE(rowOf(theUnion, 53).empty());
    EXPECT_TRUE(rowOf(theUnion, 54).empty());
}

TEST(PieceUnion, PiecesAreCutToTheWindow) {
    PieceUnion theUnion;
    const QPSPnt theHuge[4] = {{-1e9, -1e9}, {1e9, -1e9}, {1e9, 1e9}, {-1e9, 1e9}};
    theUnion.addPolygon(theHuge, 4, kBounds);
    EXPECT_EQ(theUnion.firstRow(), 1);
    EXPECT_EQ(theUnion.lastRow(), 99);
    EXPECT_EQ(rowOf(theUnion, 1), (std::vector<std::pair<double, double>>{{-0.05, 100.05}}));
    theUnion.clear();
    EXPECT_TRUE(theUnion.empty());
    const QPSPnt theAbove[3] = {{10, -20}, {20, -20}, {15, -5}};
    theUnion.addPolygon(theAbove, 3, kBounds);
    EXPECT_TRUE(theUnion.empty());
}

// Every pixel a stroke covers reaches the sink once, however many of its pieces overlap there (so
// translucent paint is not laid twice): round joins over a tight zigzag, dashed, at 4 × 4.
TEST(PieceUnion, AStrokeThroughTheFillerPaintsEachPixelOnce) {
    DevClipRect theWindow;
    const int theSize[2] = {120, 120};
    theWindow.setIdent(theSize);
    for (int theScale : {1, 4}) {
        RecordingSink theSink(120 * theScale, 120 * theScale);
        FillTraverse theFiller(&theWindow);
        theFiller.setScale(theScale, theScale);
        theFiller.setSink(&theSink);
        theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
        QPSStrokePath theStroker;
        const double theDash[2] = {40, 3};
        QPSDashInfo theInfo;
        theInfo.set(0, theDash, 2);
        theStroker.init(QPSMatrix(MATINIT_Ident), 14, 10, 0.2, theInfo, QPSStrokePath::kRoundJoin,
                        QPSStrokePath::kRoundCap);
        theStroker.settraverseout(&theFiller);
        theStroker.start(0);
        const double thePts[][2] = {{10, 10}, {100, 20}, {15, 35}, {105, 50}, {20, 70}, {60, 110}, {61, 20}};
        theStroker.mto(thePts[0], 0);
        for (const auto& p : thePts) theStroker.lto(p);
        theStroker.finish();
        std::set<std::pair<int, int>> thePainted;
        size_t theCount = 0;
        for (const Span& s : theSink.spans) {
            for (int x = int(s.x0); x <= int(s.x1); ++x) {
                thePainted.insert({s.y, x});
                ++theCount;
            }
        }
        EXPECT_GT(thePainted.size(), 3000u * theScale * theScale);
        EXPECT_EQ(theCount, thePainted.size()) << "scale " << theScale;
    }
}

}  // namespace
