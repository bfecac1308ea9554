// The painters of a raster device (which converter fills, strokes and glyphs under each
// anti-aliasing mode) and the thin-line scanner's rows.
#include <gtest/gtest.h>

#include "pssrc/raster/RasPainters.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

// The cases pin the mode word bit by bit. Bit value 1 turns on the glyph filler and 2 the vector
// filler, so mode 3 asks for both, but at one bit per sample neither is made whatever the mode.
TEST(RasPainters, AntiAliasingFollowsTheModeWordAndTheSampleDepth) {
    const int theSize[2] = {40, 30};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    struct Case {
        int mode, bits;
        bool vectorAA, textAA;
    } theCases[] = {{3, 1, false, false}, {3, 8, true, true}, {1, 8, false, true}, {2, 8, true, false}, {0, 8, false, false}};
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.mode * 100 + c.bits);
        RasPainters p(&theWindow, c.mode, c.bits);
        EXPECT_EQ(p.aaFiller != nullptr, c.vectorAA);
        EXPECT_EQ(p.aaGlyphFiller != nullptr, c.textAA);
        EXPECT_EQ(p.coverage != nullptr, c.vectorAA || c.textAA);
        // With anti-aliasing off, aaFiller is null and the comparison must be false, so this also
        // demands that fillPainter still points to some painter. The text check below works the
        // same way.
        EXPECT_EQ(p.fillPainter == static_cast<FillTraverse*>(p.aaFiller), c.vectorAA);
        EXPECT_EQ(p.textPainter == static_cast<FillTraverse*>(p.aaGlyphFiller), c.textAA);
        const RasPainters theCopy(p);  // shares, owns nothing
        EXPECT_EQ(theCopy.filler, p.filler);
    }
}

TEST(StrokeScan, ThinLinesPaintOneRunPerRow) {
    const int theSize[2] = {40, 30};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    // A run spans the x values the line crosses within a row. From (0, 2.5) to (10, 7.5) x
    // advances 2 per row, so row 2 holds only y 2.5 to 3 and gives 0 to 1, while row 3 gives 1 to
    // 3.
    struct Case {
        QPSPnt a, b;
        double width;
        std::vector<std::array<double, 3>> spans;  // row, x0, x1
    } theCases[] = {
        {{10, 3}, {10, 8}, 2, {{3, 9, 11}, {4, 9, 11}, {5, 9, 11}, {6, 9, 11}, {7, 9, 11}, {8, 9, 11}}},
        {{0, 2.5}, {10, 7.5}, 1, {{2, 0, 1}, {3, 1, 3}, {4, 3, 5}, {5, 5, 7}, {6, 7, 9}, {7, 9, 10}}},
        {{0, 2.2}, {1, 2.8}, 1, {{2, 0, 1}}},
        {{5, -100}, {5, -50}, 1, {}},
    };
    for (const Case& c : theCases) {
        SCOPED_TRACE(c.a.y);
        RecordingSink theSink(40, 30);
        StrokeScan theScan(&theWindow);
        theScan.setSink(&theSink);
        theScan.setMatrix(QPSMatrix(MATINIT_Ident));
        theScan.width = c.width;
        theScan.mto(c.a, 0);
        theScan.lto(c.b);
        theScan.finish();
        // Stops the test on a wrong count, since the loop indexes both lists by the expected size.
        ASSERT_EQ(theSink.spans.size(), c.spans.size());
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(theSink.spans[i].y, c.spans[i][0]);
            EXPECT_NEAR(theSink.spans[i].x0, c.spans[i][1], 1e-9);
            EXPECT_NEAR(theSink.spans[i].x1, c.spans[i][2], 1e-9);
        }
    }
}

TEST(StrokeScan, AClosedSubpathReturnsToItsStart) {
    const int theSize[2] = {40, 30};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    RecordingSink theSink(40, 30);
    StrokeScan theScan(&theWindow);
    theScan.setSink(&theSink);
    theScan.setMatrix(QPSMatrix(MATINIT_Ident));
    const double a[2] = {5, 5.5}, b[2] = {20, 5.5};
    theScan.mto(a, 0);
    theScan.lto(b);
    theScan.finish();
    const size_t theOpen = theSink.spans.size();
    // The sink is not cleared, so the closed pass adds its two segments to the open pass's one.
    theScan.mto(a, 1);
    theScan.lto(b);
    theScan.finish();
    EXPECT_EQ(theSink.spans.size(), 3 * theOpen);  // the segment there and the one back
}

}  // namespace
