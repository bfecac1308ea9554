// The touch filler paints the pixels a figure reaches into (by more than a 256th of a pixel), each
// once: rectangles on and off whole pixels, turned polygons beside the exact rule, overlapping
// figures, slivers.
#include "pssrc/raster/TouchFillTraverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/geom/DeviceTolerance.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

// Side of the square test page in pixels. The figures must lie within 0 to 40 both ways, because
// paint() uses a span's row as an index without limiting it.
constexpr int kSize = 40;
using Polygon = std::vector<QPSPnt>;

// The pixels painted, row by row; a pixel painted twice counts 2.
std::vector<int> paint(const std::vector<Polygon>& inFigures) {
    DevClipRect theWindow;
    const int theSize[2] = {kSize, kSize};
    theWindow.setIdent(theSize);
    // The tolerance is set by a free function and not on the filler, so it is set before the
    // figures are traced and put to 0 after finish, leaving nothing of this page's size to later
    // tests.
    setDeviceToleranceForPage(kSize, kSize);
    RecordingSink theSink(kSize, kSize);
    TouchFillTraverse theFiller(&theWindow);
    theFiller.setSink(&theSink);
    theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
    theFiller.start(0);
    for (const Polygon& p : inFigures) {
        // Each figure needs at least one point. No call leads back to the first point, so closing
        // the outline is left to the filler.
        theFiller.mto(p[0], 0);
        for (size_t k = 1; k < p.size(); ++k) theFiller.lto(p[k]);
    }
    theFiller.finish();
    setDeviceTolerance(0);
    std::vector<int> thePixels(kSize * kSize, 0);
    for (const Span& s : theSink.spans) {
        // Both end columns are painted, hence the <=. They are brought into 0 to 39 by spanColumn,
        // and counting instead of setting a flag reveals a pixel covered by two spans.
        for (int x = spanColumn(s.x0, 0, kSize - 1); x <= spanColumn(s.x1, 0, kSize - 1); ++x) ++thePixels[s.y * kSize + x];
    }
    return thePixels;
}

// The exact rule for a convex polygon: row y takes the polygon's extent between y + m and y + 1 - m,
// and the columns that extent reaches into by more than m.
std::vector<int> reached(const Polygon& inPolygon) {
    constexpr double m = 1.0 / 512;
    std::vector<int> thePixels(kSize * kSize, 0);
    for (int y = 0; y < kSize; ++y) {
        // A row that no edge touches keeps these infinities, fails both comparisons below and
        // stays 0.
        double theLeft = HUGE_VAL, theRight = -HUGE_VAL;
        for (size_t k = 0; k < inPolygon.size(); ++k) {
            const QPSPnt& a = inPolygon[k];
            const QPSPnt& b = inPolygon[(k + 1) % inPolygon.size()];
            const double theTop = y + m, theBottom = y + 1 - m;
            if (std::max(a.y, b.y) < theTop || std::min(a.y, b.y) > theBottom) continue;
            // An edge's extreme x within the row lies at one of its ends or where it crosses the
            // row's two limits. A horizontal edge divides by zero here, giving an infinity or NaN.
            for (const double t : {0.0, 1.0, (theTop - a.y) / (b.y - a.y), (theBottom - a.y) / (b.y - a.y)}) {
                // Written as a negation so that NaN, for which every comparison is false, is
                // skipped too.
                if (!(t >= 0 && t <= 1)) continue;
                const double py = a.y + t * (b.y - a.y);
                // The slack keeps a crossing point that rounding has put just outside the limit it
                // was computed from.
                if (py < theTop - 1e-12 || py > theBottom + 1e-12) continue;
                theLeft = std::min(theLeft, a.x + t * (b.x - a.x));
                theRight = std::max(theRight, a.x + t * (b.x - a.x));
            }
        }
        // For x from 2 to 8, column 8 stays empty since 8 - 1/512 is not above 8; an edge at 8.01
        // would reach it.
        for (int x = 0; x < kSize; ++x) thePixels[y * kSize + x] = theLeft + m < x + 1 && theRight - m > x;
    }
    return thePixels;
}

Polygon turned(double inCx, double inCy, double inW, double inH, double inDegrees) {
    const double c = std::cos(inDegrees * M_PI / 180), s = std::sin(inDegrees * M_PI / 180);
    Polygon p;
    // The corners follow one another around the outline, as both paint() and reached() take
    // neighbouring points for an edge.
    for (const auto& [u, v] : {std::pair{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}})
        p.push_back({inCx + c * u * inW - s * v * inH, inCy + s * u * inW + c * v * inH});
    return p;
}

TEST(TouchFillTraverse, PaintsThePixelsAFigureReachesInto) {
    const struct {
        const char* name;
        Polygon polygon;
    } kCases[] = {
        {"rectangle on whole pixels (its edges reach no further pixel)", {{2, 3}, {8, 3}, {8, 9}, {2, 9}}},
        {"rectangle off whole pixels", {{2.5, 3.25}, {7.5, 3.25}, {7.5, 8.75}, {2.5, 8.75}}},
        {"rectangle reaching a pixel by a hair", {{2.01, 3}, {7.99, 3}, {7.99, 9.01}, {2.01, 9.01}}},
        {"square turned 30 degrees", turned(17.3, 15.8, 20.8, 14.6, 30)},
        {"rectangle turned 15 degrees", turned(20.1, 19.7, 30.2, 6.3, 15)},
        {"thin slanted sliver", {{5.2, 4.1}, {30.7, 33.9}, {31.4, 33.9}, {5.9, 4.1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // reached() holds only 0 and 1, so a pixel painted twice fails as well.
        EXPECT_EQ(paint({c.polygon}), reached(c.polygon));
    }
}

TEST(TouchFillTraverse, OverlappingFiguresPaintEachPixelOnce) {
    // Both figures go in between one start and one finish; that is where painting once has to
    // hold.
    const std::vector<int> thePixels = paint({turned(15, 15, 16, 10, 30), turned(20, 18, 14, 12, -20)});
    EXPECT_EQ(*std::max_element(thePixels.begin(), thePixels.end()), 1);
    EXPECT_GT(std::count(thePixels.begin(), thePixels.end(), 1), 200);
}

TEST(TouchFillTraverse, FiguresThinnerThanTheMarginPaintNothing) {
    // Both figures are 0.001 thick, less than 1/256. reached() cannot serve as the measure: it
    // would mark row 5, as y = 5.5 lies between the row's limits.
    const std::vector<int> thePixels = paint({{{3, 5.5}, {30, 5.5}, {30, 5.501}, {3, 5.501}}, {{12.3, 2}, {12.301, 2}, {12.301, 30}, {12.3, 30}}});
    EXPECT_EQ(std::count(thePixels.begin(), thePixels.end(), 0), kSize * kSize);
}

}  // namespace
