/*
 * Feeds sub-pixel spans, filled outlines and hand-made colour sub-rows through the anti-aliasing
 * code and checks the alpha, 0 to 128, that comes out for each pixel. Spans enter an AACoverage by
 * sub-row, and flush sends the finished pixel row to a RecordingSink; AAFillTraverse drives the
 * same path from an outline given by mto, lto and finish. Two ways of turning sub-pixels into
 * alpha are covered, weighted cells and a count of sub-pixel centres. The device tolerance lives
 * outside these objects, so tests that set it for a page put it back to 0.
 */
#include "pssrc/raster/AACoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/AASampler.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

// Index 15 is the mask with all four sub-columns set. Two outer and two inner sub-rows make a
// cell, and their sum must be exactly 65536 so that the shift by 9 gives 128, the full alpha.
TEST(AACoverage, WeightTablesSumToAFullCell) {
    EXPECT_EQ(2 * AACoverage::kOuterRow[15] + 2 * AACoverage::kInnerRow[15], 65536);
    int theSampler = 0;
    for (const auto& theRow : AASampler::kWeights) {
        for (int w : theRow) theSampler += w;
    }
    // The sampler keeps one weight per sub-pixel instead of one per row mask; the same total keeps
    // a full cell alike in both classes.
    EXPECT_EQ(theSampler, 65536);
}

TEST(AACoverage, CellsReduceToAlpha) {
    const struct {
        int x0, x1;          // sub-pixel columns set in all four sub-rows
        int rows;            // sub-rows 0..rows-1
        std::vector<int> alpha;
        const char* what;
    } kCases[] = {
        {0, 3, 4, {128}, "a full cell"},
        {0, 1, 4, {64}, "the left two sub-columns: (2 x 5461 + 2 x 10923) >> 9"},
        {0, 7, 1, {21, 21}, "one outer sub-row of two cells"},
        {2, 5, 4, {64, 64}, "half of each of two cells"},
    };
    for (const auto& c : kCases) {
        RecordingSink theSink(16, 1);
        AACoverage theCoverage(16);
        theCoverage.setnext(&theSink);
        theCoverage.reset();
        // Spans include both end columns, so 0 to 3 is one whole cell. The span 2 to 5 takes the
        // right half of cell 0 and the left half of cell 1; equal alphas there show that the
        // weights are symmetric.
        for (int r = 0; r < c.rows; ++r) theCoverage.addSpan(c.x0, c.x1, r);
        // addSpan knows just the sub-row within the cell; the pixel row, here 3, is given when the
        // row is flushed.
        theCoverage.flush(3);
        ASSERT_EQ(theSink.alphaRows.size(), 1u) << c.what;
        EXPECT_EQ(theSink.alphaRows[0].y, 3);
        // Comparing whole vectors checks the row's width too: columns 0 to 7 must give two entries
        // and no third.
        EXPECT_EQ(theSink.alphaRows[0].alpha, c.alpha) << c.what;
    }
}

TEST(AACoverage, SpansAreClampedAndAnUntouchedFlushSendsNothing) {
    RecordingSink theSink(8, 1);
    AACoverage theCoverage(8);
    theCoverage.setnext(&theSink);
    theCoverage.reset();
    theCoverage.flush(0);
    EXPECT_TRUE(theSink.alphaRows.empty());
    // Eight pixels have sub-columns 0 to 31, so the span is cut to 30 and 31, which belong to
    // pixel 30 / 4 = 7.
    for (int r = 0; r < 4; ++r) theCoverage.addSpan(30, 1000, r);  // ends beyond 4 x width
    theCoverage.addSpan(-50, -1, 0);                              // wholly left: dropped
    theCoverage.flush(0);
    ASSERT_EQ(theSink.alphaRows.size(), 1u);
    // If the span left of the window were clamped to column 0 instead of dropped, the row would
    // begin at pixel 0.
    EXPECT_EQ(theSink.alphaRows[0].first, 7);
    EXPECT_EQ(theSink.alphaRows[0].last, 7);
    // Sub-columns 30 and 31: the right half of pixel 7.
    EXPECT_EQ(theSink.alphaRows[0].alpha, std::vector<int>{(2 * 5461 + 2 * 10923) >> 9});
}

// Every pattern of the 16 sub-pixels of a pixel, the pixel at each place of an 8-pixel word beside
// another holding the other sub-pixels: each is the level of its own count.
TEST(AACoverage, CentreSamplingCountsEverySubPixelPattern) {
    RecordingSink theSink(8, 1);
    AACoverage theCoverage(8);
    theCoverage.setnext(&theSink);
    theCoverage.setSampling(AACoverage::Sampling::kSampleCentres);
    theCoverage.reset();
    // Patterns 0 and 0xFFFF are left out because one of the two pixels would then be empty and
    // might lie outside the row that is sent, where the index below would not be valid.
    for (int thePattern = 1; thePattern < 0xFFFF; ++thePattern) {
        // A step of 5 modulo 8 cannot land on the same pixel. Pattern 13, for instance, uses
        // pixels 5 and 2, so the second pixel lies to the left as often as the arithmetic wraps.
        const int thePixels[2] = {thePattern % 8, (thePattern + 5) % 8};
        const int theBits[2] = {thePattern, thePattern ^ 0xFFFF};
        for (int i = 0; i < 2; ++i) {
            for (int b = 0; b < 16; ++b) {
                // Bit b stands for sub-column b % 4 of sub-row b / 4: bit 6 of pixel 3 is column
                // 14 in sub-row 1.
                const int theColumn = 4 * thePixels[i] + b % 4;
                if (theBits[i] & (1 << b)) theCoverage.addSpan(theColumn, theColumn, b / 4);
            }
        }
        theCoverage.flush(0);
        ASSERT_FALSE(theSink.alphaRows.empty());
        const RecordingSink::AlphaRow& theRow = theSink.alphaRows.back();
        for (int i = 0; i < 2; ++i) {
            const int theCount = __builtin_popcount(unsigned(theBits[i]));
            // A sent row starts at its first pixel, not at column 0, so the index is taken
            // relative to that.
            ASSERT_EQ(theRow.alpha[size_t(thePixels[i] - theRow.first)], AACoverage::kCountLevels[theCount])
                << "pattern " << thePattern << " pixel " << thePixels[i];
        }
        // The reference to the row ends here. The coverage itself is not reset between patterns:
        // flush has to leave it empty, or the counts of the next pattern would be too high.
        theSink.alphaRows.clear();
    }
}

TEST(AAFillTraverse, ARectangleOnWholePixelsIsOpaqueInside) {
    const int kSize[2] = {16, 16};
    DevClipRect theWindow;
    theWindow.setIdent(kSize);
    setDeviceToleranceForPage(16, 16);
    RecordingSink theSink(16, 16);
    AAFillTraverse theFiller(&theWindow);
    theFiller.setSink(&theSink);
    theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
    theFiller.start(0);
    theFiller.mto(QPSPnt(2, 3), 0);
    theFiller.lto(QPSPnt(10, 3));
    theFiller.lto(QPSPnt(10, 9));
    theFiller.lto(QPSPnt(2, 9));
    theFiller.finish();
    // Restored before the first ASSERT, which returns from the test when it fails and would leave
    // the tolerance set for later tests.
    setDeviceTolerance(0);
    ASSERT_FALSE(theSink.alphaRows.empty());
    int theOpaque = 0;
    for (const auto& theRow : theSink.alphaRows) {
        // The rectangle fills pixel rows 3 to 8; one extra row on either side is tolerated.
        EXPECT_TRUE(theRow.y >= 2 && theRow.y <= 9) << theRow.y;
        for (int a : theRow.alpha) {
            EXPECT_LE(a, 128);
            theOpaque += a == 128;
        }
    }
    // The rectangle is 8 by 6 pixels. Asking for 35 of the 48 leaves room for one column and one
    // row of edge pixels that are not fully opaque.
    EXPECT_GE(theOpaque, 7 * 5);  // the inside
}

// Glyphs count the sub-pixel centres inside the outline; n of 16 is level n of 15 up to 8 and n - 1
// from 9 on (128 n / 15 rounded), as Ghostscript's four alpha bits draw them.
TEST(AAFillTraverse, GlyphSamplingCountsSubPixelCentres) {
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        std::vector<RecordingSink::AlphaRow> rows;
    };
    // Each expected row is y, first column, last column and the alphas. A side from 2 to 2.7 takes
    // in the centres 2.125, 2.375 and 2.625; three by three gives 9 centres, level 8, and 128 x 8
    // / 15 rounds to 68.
    const Case kCases[] = {
        // Centres k / 4 + 1/8 from 2.3 to 4.3: 3, 4 and 1 sub-columns; from 3.1 to 4.6: 4 and 2 sub-rows.
        {"a rectangle off the grid", 2.3, 3.1, 4.3, 4.6, {{3, 2, 4, {94, 128, 34}}, {4, 2, 4, {51, 68, 17}}}},
        {"on whole pixels", 1, 1, 3, 2, {{1, 1, 2, {128, 128}}}},
        {"one centre", 2, 3, 2.2, 3.2, {{3, 2, 2, {9}}}},
        {"eight centres", 2, 3, 3, 3.5, {{3, 2, 2, {68}}}},
        {"nine centres share level eight", 2, 3, 2.7, 3.7, {{3, 2, 2, {68}}}},
        {"twelve centres are level eleven", 2, 3, 2.7, 4, {{3, 2, 2, {94}}}},
        {"a sliver between sample rows covers no centre", 2, 3.3, 6, 3.35, {}},
        {"a sliver between sample columns covers no centre", 2.3, 3, 2.35, 6, {}},
    };
    const int kSize[2] = {16, 16};
    DevClipRect theWindow;
    theWindow.setIdent(kSize);
    setDeviceToleranceForPage(16, 16);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        RecordingSink theSink(16, 16);
        AAFillTraverse theFiller(&theWindow, AACoverage::Sampling::kSampleCentres);
        theFiller.setSink(&theSink);
        theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
        theFiller.start(0);
        theFiller.mto(QPSPnt(theCase.x0, theCase.y0), 0);
        theFiller.lto(QPSPnt(theCase.x1, theCase.y0));
        theFiller.lto(QPSPnt(theCase.x1, theCase.y1));
        theFiller.lto(QPSPnt(theCase.x0, theCase.y1));
        theFiller.finish();
        // The sweep may send rows whose alphas are all 0, as for a sliver that misses the centres.
        // They paint nothing, so just the rows with some ink are compared.
        std::vector<RecordingSink::AlphaRow> theInked;
        for (const auto& theRow : theSink.alphaRows) {
            for (int a : theRow.alpha) {
                if (a != 0) {
                    theInked.push_back(theRow);
                    break;
                }
            }
        }
        ASSERT_EQ(theInked.size(), theCase.rows.size());
        for (size_t i = 0; i < theInked.size(); ++i) {
            const auto& theRow = theInked[i];
            const auto& theWanted = theCase.rows[i];
            EXPECT_EQ(theRow.y, theWanted.y);
            std::vector<int> theAlpha;
            for (int x = theWanted.first; x <= theWanted.last; ++x) {
                // Pixels outside the row's own range count as 0, so the row may start or end
                // elsewhere than the expected one.
                theAlpha.push_back(x >= theRow.first && x <= theRow.last ? theRow.alpha[size_t(x - theRow.first)] : 0);
            }
            EXPECT_EQ(theAlpha, theWanted.alpha) << "row " << theRow.y;
        }
    }
    setDeviceTolerance(0);
}

// A glyph beside the window is not swept; whatever reaches into the window, or lies beyond both
// sides, paints as it would in a window wide enough to hold it.
TEST(AAFillTraverse, GlyphsBesideTheWindowPaintWhatAWiderWindowShows) {
    struct Case {
        const char* what;
        // Two points stand for the start and end of a curve, whose control points are added when
        // it is drawn; more points are a polygon.
        std::vector<QPSPnt> outline;
    };
    const Case kCases[] = {
        {"wholly right", {{20, 2}, {30, 2}, {30, 9}, {20, 9}}},
        {"wholly left", {{-12, 2}, {-2, 2}, {-2, 9}, {-12, 9}}},
        {"right but for a sliver", {{15.9, 2}, {30, 2}, {30, 9}, {15.9, 9}}},
        {"just beyond the right side", {{16.2, 2}, {30, 2}, {30, 9}, {16.2, 9}}},
        {"slanting in from the right", {{40, 2}, {60, 2}, {14, 12}, {12, 12}}},
        {"beyond both sides", {{-10, 3}, {30, 3}, {30, 5.5}, {-10, 5.5}}},
        {"a curve beyond the left bulging in", {{-3, 1}, {-3, 14}}},
    };
    // The alpha of 16 columns from inFirst of every row, the outline moved right by inFirst and drawn
    // in a window inWidth pixels wide.
    auto theAlpha = [](const Case& inCase, int inWidth, int inFirst) {
        const int theSize[2] = {inWidth, 16};
        DevClipRect theWindow;
        theWindow.setIdent(theSize);
        RecordingSink theSink(inWidth, 16);
        AAFillTraverse theFiller(&theWindow, AACoverage::Sampling::kSampleCentres);
        theFiller.setSink(&theSink);
        theFiller.setMatrix(QPSMatrix(MATINIT_Ident));
        theFiller.start(0);
        const auto theAt = [&](QPSPnt p) { return QPSPnt(p.x + inFirst, p.y); };
        theFiller.mto(theAt(inCase.outline[0]), 0);
        if (inCase.outline.size() == 2) {
            // Both ends lie at x = -3, but the control points at 9 pull the middle of the curve to
            // (-3 + 27 + 27 - 3) / 8 = 6, so judging by the end points alone would lose it.
            theFiller.b3to(theAt(QPSPnt(9, 1)), theAt(QPSPnt(9, 14)), theAt(inCase.outline[1]));
        } else {
            for (size_t i = 1; i < inCase.outline.size(); ++i) theFiller.lto(theAt(inCase.outline[i]));
        }
        theFiller.finish();
        std::vector<int> theGrid(16 * 16, 0);
        for (const auto& theRow : theSink.alphaRows) {
            // Cutting to 16 columns keeps the grid index in range and drops what the wider window
            // shows beside them.
            for (int x = std::max(theRow.first, inFirst); x <= std::min(theRow.last, inFirst + 15); ++x) {
                theGrid[size_t(16 * theRow.y + x - inFirst)] = theRow.alpha[size_t(x - theRow.first)];
            }
        }
        return theGrid;
    };
    // Set once, for the wide page, so that both drawings of a case are made under the same
    // tolerance.
    setDeviceToleranceForPage(64, 16);
    for (const Case& theCase : kCases) {
        SCOPED_TRACE(theCase.what);
        // In the wide drawing the compared columns are 16 to 31, with 16 spare columns to their
        // left and 32 to their right.
        EXPECT_EQ(theAlpha(theCase, 16, 0), theAlpha(theCase, 64, 16));
    }
    setDeviceTolerance(0);
}

// The coverage a device shares goes back to the weighted cells after a glyph's sweep.
TEST(AAFillTraverse, GlyphSamplingLeavesASharedCoverageWeighted) {
    const int kSize[2] = {16, 16};
    DevClipRect theWindow;
    theWindow.setIdent(kSize);
    AACoverage theShared(16);
    RecordingSink theSink(16, 16);
    AAFillTraverse theGlyphs(&theWindow, AACoverage::Sampling::kSampleCentres);
    // The filler now sweeps into the caller's coverage, which outlives the glyph and may serve
    // other paint afterwards.
    theGlyphs.setWindow(&theWindow, &theShared);
    theGlyphs.setSink(&theSink);
    theGlyphs.setMatrix(QPSMatrix(MATINIT_Ident));
    theGlyphs.start(0);
    theGlyphs.mto(QPSPnt(1, 1), 0);
    theGlyphs.lto(QPSPnt(3, 1));
    theGlyphs.lto(QPSPnt(3, 3));
    theGlyphs.finish();
    // Shows that the sweep really ran; without it the sampling check below would pass on an
    // untouched coverage.
    EXPECT_FALSE(theSink.alphaRows.empty());
    EXPECT_EQ(theShared.sampling(), AACoverage::Sampling::kWeightedCells);
}

TEST(AASampler, ModeZeroThresholdsAlphaAtHalfCoverage) {
    RecordingSink theSink(4, 4);
    struct ColourSink : RecordingSink {
        using RecordingSink::RecordingSink;
        std::vector<int> alpha;
        void rendercolor(const ScanAlClr8* inRow) override {
            for (int x = inRow->mFirst; x <= inRow->mLast; ++x) alpha.push_back(inRow->mData[x]);
        }
    } theColours(4, 4);
    // Two pixels wide, so each sub-row has the columns 0 to 7.
    AASampler theSampler(ClrDef(CS_DeviceGray), 2, 0);
    theSampler.setnext(&theColours);
    // Cell 0: the left half of every sub-row (weight 1/2); cell 1: one outer sub-row only.
    for (int r = 0; r < 4; ++r) {
        ScanAlClr8& theRow = theSampler.subRow(r);
        theRow.mData[0] = theRow.mData[1] = 128;
        theRow.mPlane[0][0] = theRow.mPlane[0][1] = 10;
    }
    theSampler.subRow(0).mData[4] = 128;
    // The span takes in both cells, so cell 1 is reduced as well and reports its 0 instead of
    // being absent.
    theSampler.addDirtySpan(0, 0, 7);
    theSampler.reduce(0);
    // Exactly half the weight already counts as covered and gives 128; the single sub-pixel of
    // cell 1 falls below and gives 0.
    EXPECT_EQ(theColours.alpha, (std::vector<int>{128, 0}));
}

}  // namespace
