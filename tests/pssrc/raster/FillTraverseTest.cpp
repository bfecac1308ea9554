#include "pssrc/raster/FillTraverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "pssrc/geom/DeviceTolerance.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

struct Filler {
    DevClipRect window;
    RecordingSink sink;
    FillTraverse filler{&window};

    Filler(int inWidth, int inHeight, bool inEvenOdd = false) : sink(inWidth, inHeight) {
        const int theSize[2] = {inWidth, inHeight};
        window.setIdent(theSize);
        setDeviceToleranceForPage(inWidth, inHeight);
        filler.setSink(&sink);
        filler.setMatrix(QPSMatrix(MATINIT_Ident));
        filler.setpolybit(ScanTraverse::kEvenOddBit, inEvenOdd);
        filler.start(inEvenOdd);
    }
    ~Filler() { setDeviceTolerance(0); }

    void polygon(std::initializer_list<QPSPnt> inPoints) {
        bool theFirst = true;
        for (const QPSPnt& p : inPoints) {
            if (theFirst) {
                filler.mto(p, 0);
            } else {
                filler.lto(p);
            }
            theFirst = false;
        }
    }
};

std::set<int> rowsOf(const RecordingSink& inSink) {
    std::set<int> theRows;
    for (const Span& s : inSink.spans) theRows.insert(s.y);
    return theRows;
}

TEST(FillTraverse, RectangleRowsComeFromSidesAndFlatEdges) {
    Filler f(20, 20);
    f.polygon({{3, 2.5}, {9, 2.5}, {9, 7.5}, {3, 7.5}});
    f.filler.finish();
    EXPECT_EQ(rowsOf(f.sink), (std::set<int>{2, 3, 4, 5, 6, 7}));
    const auto theTop = f.sink.row(2);
    ASSERT_EQ(theTop.size(), 1u);
    EXPECT_EQ(theTop[0].kind, kSpanFlatEdge);
    bool theBottomFlat = false;
    for (const Span& s : f.sink.row(7)) theBottomFlat |= s.kind == kSpanFlatEdge;
    EXPECT_TRUE(theBottomFlat);
    EXPECT_EQ(f.sink.row(5)[0].kind, kSpanBetweenCrossings);
    EXPECT_EQ(f.sink.row(5)[0].x0, 3);
    EXPECT_EQ(f.sink.row(5)[0].x1, 9);
    EXPECT_EQ(f.sink.figures, 1);
}

TEST(FillTraverse, AHorizontalEdgeOnARowIsNudgedOntoIt) {
    Filler f(20, 20);
    f.polygon({{2, 4}, {12, 4}, {12, 9.5}, {2, 9.5}});  // the top edge lies exactly on row 4
    f.filler.finish();
    EXPECT_EQ(*rowsOf(f.sink).begin(), 4);
    EXPECT_EQ(f.sink.row(4)[0].kind, kSpanFlatEdge);
}

TEST(FillTraverse, UnclosedSubpathsAreFilledAsClosed) {
    Filler f(20, 20);
    f.polygon({{2, 2.5}, {10, 2.5}, {10, 10.5}});  // a triangle never closed
    f.filler.mto(QPSPnt(12, 12.5), 0);             // mto closes it; a lone point adds nothing
    f.filler.finish();
    EXPECT_EQ(f.sink.row(10).size(), 1u);
    EXPECT_NEAR(f.sink.row(6)[0].x0, 5.5, 1e-9);  // on the closing edge
    EXPECT_EQ(f.sink.row(6)[0].x1, 10);
}

TEST(FillTraverse, FillRulesOnOverlappingSquares) {
    const struct {
        bool evenOdd, opposite;
        int spansOnOverlapRow;
        const char* what;
    } kCases[] = {
        {false, false, 1, "winding, same orientation: one span"},
        {false, true, 2, "winding, opposite orientation: the overlap is a hole"},
        {true, false, 2, "even-odd: the overlap is a hole"},
        {true, true, 2, "even-odd, opposite orientation: the overlap is a hole"},
    };
    for (const auto& c : kCases) {
        Filler f(40, 40, c.evenOdd);
        f.polygon({{2, 2.5}, {20, 2.5}, {20, 20.5}, {2, 20.5}});
        if (c.opposite) {
            f.polygon({{10, 10.5}, {10, 30.5}, {30, 30.5}, {30, 10.5}});
        } else {
            f.polygon({{10, 10.5}, {30, 10.5}, {30, 30.5}, {10, 30.5}});
        }
        f.filler.finish();
        EXPECT_EQ(f.sink.row(15).size(), size_t(c.spansOnOverlapRow)) << c.what;
    }
}

TEST(FillTraverse, APathOutsideTheWindowPaintsNothing) {
    Filler f(20, 20);
    f.polygon({{2, -30.5}, {10, -30.5}, {10, -20.5}});
    f.filler.finish();
    EXPECT_TRUE(f.sink.spans.empty());
    EXPECT_EQ(f.sink.rangeFirst, 20);  // an empty range
    EXPECT_EQ(f.sink.rangeLast, 0);
}

TEST(FillTraverse, BatchesHoldThreeHundredSpans) {
    Filler f(700, 700);
    // Rows 0..300; row 300 has its crossings and the flat bottom edge.
    f.polygon({{1, 0.5}, {600, 0.5}, {600, 300.5}, {1, 300.5}});
    f.filler.finish();
    ASSERT_EQ(f.sink.spans.size(), 302u);
    // Batches leave full, across rows; the remainder at the end of the sweep.
    EXPECT_EQ(f.sink.batchSizes, (std::vector<int>{300, 2}));
    Filler g(700, 700, true);
    for (int i = 0; i < 150; ++i) g.polygon({{4.0 * i + 1, 1.5}, {4.0 * i + 3, 1.5}, {4.0 * i + 3, 2.5}, {4.0 * i + 1, 2.5}});
    g.filler.finish();
    // Row 1 holds the 150 top edges; row 2 the 150 bottom edges and 150 spans between crossings: a
    // batch of exactly 300 leaves when full, and the rest at the end.
    EXPECT_EQ(g.sink.batchSizes, (std::vector<int>{300, 150}));
}

TEST(FillTraverse, ACubicBetweenTwoRowsPaintsItsExtentOnTheRowAbove) {
    Filler f(20, 20);
    f.filler.mto(QPSPnt(2, 5.2), 0);
    const double c1[] = {6, 5.7}, c2[] = {10, 5.7}, p[] = {14, 5.2};
    f.filler.b3to(c1, c2, p);
    f.filler.finish();
    EXPECT_EQ(rowsOf(f.sink), (std::set<int>{5}));
}

TEST(FillTraverse, HostileCoordinatesNeitherCrashNorHang) {
    const double kInf = std::numeric_limits<double>::infinity();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    Filler f(50, 50);
    f.polygon({{kNaN, 3}, {10, kNaN}, {kInf, -kInf}, {1e300, 1e300}, {-1e300, 20}, {25, 25}});
    const double c1[] = {kNaN, 1}, c2[] = {1e308, -1e308}, p[] = {30, 30};
    f.filler.b3to(c1, c2, p);
    f.filler.b3to(c2, c2, c2);
    f.filler.finish();
    for (const Span& s : f.sink.spans) {
        EXPECT_TRUE(s.y >= 0 && s.y < 50);
        EXPECT_TRUE(s.x0 >= -0.05 && s.x1 <= 49.95 && s.x0 <= s.x1);
    }
}

TEST(FillTraverse, ZeroAreaShapesPaintAtMostTheirOutline) {
    Filler f(50, 50);
    f.polygon({{5, 5.5}, {40, 5.5}});         // a flat line
    f.polygon({{7, 7}, {7, 7}, {7, 7}});       // a point
    f.polygon({{10, 10.5}, {20, 20.5}, {30, 30.5}});  // collinear
    f.filler.finish();
    for (const Span& s : f.sink.spans) EXPECT_LE(s.x1 - s.x0, 35.0);
}

TEST(FillTraverse, ManyPointsOutsideTheWindowKeepNoEdges) {
    // A million-point zigzag far below the window: every edge is cut away as it arrives.
    Filler f(100, 100);
    f.filler.mto(QPSPnt(0, 500), 0);
    for (int i = 0; i < 1000000; ++i) f.filler.lto(QPSPnt(i % 2 ? 100 : 0, 500.5 + i % 7));
    f.filler.lto(QPSPnt(50, 50.5));
    f.filler.finish();
    EXPECT_FALSE(f.sink.spans.empty());
    EXPECT_LE(*rowsOf(f.sink).rbegin(), 99);
}

}  // namespace

// The pixels of row y from inLeft to inLeft + 39 whose centres some span covers, counted from inLeft.
std::set<int> coveredPixels(const RecordingSink& inSink, int inY, int inLeft) {
    std::set<int> thePixels;
    for (const Span& s : inSink.row(inY)) {
        for (int x = 0; x < 40; ++x) {
            if (s.x0 <= inLeft + x + 0.5 && inLeft + x + 0.5 <= s.x1) thePixels.insert(x);
        }
    }
    return thePixels;
}

TEST(FillTraverse, RowsOfManyCrossingsPastTheWindowFillAsInAWiderOne) {
    // Nested frames far wider than the window, some turning the other way, and narrow bars inside it:
    // over forty crossings a row, most of them off the window's sides.
    const auto theFigure = [](Filler& f, double inShift) {
        for (int i = 0; i < 14; ++i) {
            const double x0 = -100 - 3 * i + inShift, x1 = 140 + 3 * i + inShift, y0 = 2.5 + i * 0.5, y1 = 30.5 - i * 0.5;
            if (i % 3 == 0) {
                f.polygon({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}});
            } else {
                f.polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
            }
        }
        for (int k = 0; k < 9; ++k) {
            const double x0 = 2.25 + 4 * k + inShift, x1 = x0 + 2;
            f.polygon({{x0, 8.5}, {x0, 24.5}, {x1, 24.5}, {x1, 8.5}});
        }
    };
    for (const bool theEvenOdd : {false, true}) {
        Filler theNarrow(40, 40, theEvenOdd), theWide(700, 40, theEvenOdd);
        theFigure(theNarrow, 0);
        theFigure(theWide, 250);
        theNarrow.filler.finish();
        theWide.filler.finish();
        for (int y = 0; y < 40; ++y) {
            EXPECT_EQ(coveredPixels(theNarrow.sink, y, 0), coveredPixels(theWide.sink, y, 250))
                << (theEvenOdd ? "even-odd" : "winding") << ", row " << y;
        }
    }
}

TEST(FillTraverse, ATurnedEllipseFarLargerThanTheWindowKeepsItsEdgeWhereTheWindowSeesIt) {
    // An ellipse of radii 900 and 600 turned by 30 degrees, its edge crossing the window: every pixel
    // sampled clearly inside is covered, every one clearly outside is not.
    const double theCos = std::cos(M_PI / 6), theSin = std::sin(M_PI / 6);
    const QPSMatrix thePen(900 * theCos, 900 * theSin, -600 * theSin, 600 * theCos, 20, -627);
    Filler f(40, 40);
    f.filler.unionEllipse(thePen);
    f.filler.finish();
    for (int y = 0; y < 40; ++y) {
        const std::set<int> theCovered = coveredPixels(f.sink, y, 0);
        for (int x = 0; x < 40; ++x) {
            // The row's sample point (rows are sampled at their top) in the ellipse's own frame, where
            // it is the unit circle.
            const double dx = x + 0.5 - 20, dy = y + 627.0;
            const double u = (dx * theCos + dy * theSin) / 900, v = (-dx * theSin + dy * theCos) / 600;
            const double theLevel = std::hypot(u, v);
            if (std::fabs(theLevel - 1) < 1e-4) continue;  // within the chords' tolerance of the edge
            EXPECT_EQ(theCovered.count(x) == 1, theLevel < 1) << "pixel " << x << ", " << y;
        }
    }
}
