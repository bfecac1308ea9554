/*
 * Paints small 8-bit pages through spans, coverage rows and erases, then checks the exact colour
 * and alpha bytes that come back. The usual case takes a page erased to white with alpha 0, sets a
 * current colour, paints, and reads rows in place or copied out. Alpha inside the rows runs from 0
 * to 128, with 128 opaque, while the copied alpha is stretched to 0 to 255. Later cases reach the
 * same pixels by different routes, since storage that a page drops or sets up late must not show
 * in them, and lend pixels to 16-bit rows.
 */
#include "pssrc/raster/PageBuffer8.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

ClrComp rgb(double r, double g, double b, double opacity = 1) {
    ClrComp theColour;
    theColour.initonly(ClrDef(CS_DeviceRGB), ClrBlend(1, opacity));
    const double theValues[3] = {r, g, b};
    theColour.setcomp(theValues);
    return theColour;
}

std::unique_ptr<PageBuffer8> rgbPage(int w, int h) {
    const int theSize[2] = {w, h};
    // The cast relies on depth 8 giving a PageBuffer8, which the factory case checks through
    // bufferType. The erase with a null colour then leaves white under alpha 0, the state the
    // expectations below start from. The caller owns the page.
    std::unique_ptr<PageBuffer8> theBuffer(static_cast<PageBuffer8*>(makePageBuffer(ClrDef(CS_DeviceRGB), theSize, 8)));
    theBuffer->erase(nullptr, nullptr, nullptr);
    return theBuffer;
}

void paintSpan(PageBuffer8& ioBuffer, int y, double x0, double x1) {
    SpanBatch theBatch;
    // Both ends are inclusive, and a column touched only in part still gets the full paint alpha:
    // 1 to 3 fills columns 1, 2 and 3, and 2.9 to 3.2 fills columns 2 and 3. The colour is
    // whatever setcolor last put on the buffer.
    theBatch.spans[0] = {y, kSpanBetweenCrossings, x0, x1};
    theBatch.count = 1;
    ioBuffer.renderspans(&theBatch);
}

TEST(PageBuffer8, FactoryMakesEightBitBuffersOnly) {
    const int theSize[2] = {10, 10};
    EXPECT_EQ(makePageBuffer(ClrDef(CS_DeviceRGB), theSize, 12), nullptr);
    std::unique_ptr<AABuffer> theBuffer(makePageBuffer(ClrDef(CS_DeviceRGB), theSize, 8));
    ASSERT_NE(theBuffer, nullptr);
    EXPECT_EQ(theBuffer->bufferType(), kBuffer8);
    auto* thePage = static_cast<PageBuffer8*>(theBuffer.get());
    EXPECT_NE(thePage->plane(2), nullptr);
    EXPECT_EQ(thePage->plane(3), nullptr);
    // The size counts two bytes a pixel on top of the components: 10 x 10 x (3 + 2) = 500 here,
    // and 100000 x 100000 x (4 + 2) for the four components below.
    EXPECT_EQ(pageBytes8(ClrDef(CS_DeviceRGB), theSize), 500);
    const int theHuge[2] = {100000, 100000};
    EXPECT_EQ(pageBytes8(ClrDef(CS_DeviceCMYK), theHuge), 60000000000LL);  // no 32-bit wrap
}

TEST(PageBuffer8, ErasedPageIsWhiteAndTransparent) {
    auto theBuffer = rgbPage(4, 3);
    // Ranges include both ends, so 0 to 3 asks for four pixels. Their components come interleaved
    // in the given order, which fills the 12 bytes of theRow.
    const int theRange[2] = {0, 3};
    const int theOrder[3] = {0, 1, 2};
    uint8_t theRow[12], theAlpha[4];
    ASSERT_EQ(theBuffer->getScanLine(1, theRange, theOrder, theRow), 1);
    for (uint8_t v : theRow) EXPECT_EQ(v, 255);
    ASSERT_EQ(theBuffer->getAlphaScanBuffer8(1, theRange, theAlpha), 1);
    for (uint8_t v : theAlpha) EXPECT_EQ(v, 0);
    EXPECT_EQ(theBuffer->getclr8(3), nullptr);
    EXPECT_NE(theBuffer->getclr8(2), nullptr);
}

TEST(PageBuffer8, SpansBlendAndUniteAlpha) {
    auto theBuffer = rgbPage(8, 2);
    const ClrComp theHalf = rgb(0, 0, 0, 0.5);  // paint alpha 64
    theBuffer->setcolor(&theHalf);
    paintSpan(*theBuffer, 0, 1, 3);
    const int theRange[2] = {0, 7};
    uint8_t theAlpha[8];
    theBuffer->getAlphaScanBuffer8(0, theRange, theAlpha);
    EXPECT_EQ(theAlpha[2], 127);  // 64 x 255 >> 7
    // Overlaps the first span on columns 2 and 3 only, so column 1 keeps the alpha of a single
    // paint. Alphas unite as a + b - a x b / 128, which takes off 64 x 64 / 128 = 32 and can never
    // pass 128.
    paintSpan(*theBuffer, 0, 2.9, 3.2);
    ScanAlClr8* theRow = theBuffer->getclr8(0);
    EXPECT_EQ(theRow->mData[1], 64);
    EXPECT_EQ(theRow->mData[2], 96);  // 64 + 64 - 32
    EXPECT_EQ(theRow->mData[3], 96);
    EXPECT_EQ(theRow->mData[0], 0);
    // Colour is mixed by the paint alpha and the rest of 128, whatever alpha the page had: black
    // at 64 over white gives 16320 >> 7 = 127. The dirty columns checked next are inclusive and
    // hold the union of both spans.
    EXPECT_EQ(theRow->mPlane[0][1], (64 * 0 + 64 * 255) >> 7);
    EXPECT_EQ(theBuffer->dirtyX0, 1);
    EXPECT_EQ(theBuffer->dirtyX1, 3);
    const ClrComp theRed = rgb(1, 0, 0);
    theBuffer->setcolor(&theRed);
    paintSpan(*theBuffer, 1, -40, 400);  // cut to the row, never written past it
    theRow = theBuffer->getclr8(1);
    EXPECT_EQ(theRow->mPlane[0][7], 255);
    EXPECT_EQ(theRow->mPlane[1][0], 0);
    EXPECT_EQ(theRow->mData[7], 128);
}

TEST(PageBuffer8, CoverageRowsPaintUnderTheirAlpha) {
    auto theBuffer = rgbPage(4, 1);
    const ClrComp theBlack = rgb(0, 0, 0);
    theBuffer->setcolor(&theBlack);
    uint8_t theCoverage[4] = {0, 32, 128, 64};
    ScanAl8 theRow(4);
    // The row only borrows the local array, so the pointer is taken out again before the row is
    // destroyed. Coverage is on the 128 scale too: 32 of opaque black leaves 96 parts of white, 96
    // x 255 >> 7 = 191, and 0 leaves the pixel alone.
    theRow.mData = theCoverage;
    theBuffer->renderalpha(&theRow);
    theRow.mData = nullptr;
    ScanAlClr8* theOut = theBuffer->getclr8(0);
    EXPECT_EQ(theOut->mPlane[1][0], 255);
    EXPECT_EQ(theOut->mPlane[1][1], (96 * 255) >> 7);
    EXPECT_EQ(theOut->mPlane[1][2], 0);
    EXPECT_EQ(theOut->mData[3], 64);
}

TEST(PageBuffer8, ResetDirtyErasesExactlyThePaintedRectangle) {
    auto theBuffer = rgbPage(10, 10);
    const ClrComp theBlack = rgb(0, 0, 0);
    theBuffer->setcolor(&theBlack);
    paintSpan(*theBuffer, 4, 2, 6);
    // A null colour means the same here as in erase, so the painted pixel goes back to white with
    // alpha 0, and the rectangle is empty afterwards.
    theBuffer->resetDirty(nullptr);
    EXPECT_TRUE(theBuffer->dirtyEmpty());
    EXPECT_EQ(theBuffer->getclr8(4)->mPlane[0][4], 255);
    EXPECT_EQ(theBuffer->getclr8(4)->mData[4], 0);
}

// Whether every alpha outside the dirty rectangle reads 0, which lets a glyph raster be painted
// over its dirty rectangle only: each way of putting alpha elsewhere says no.
TEST(PageBuffer8, KnowsWhenNothingOutsideTheDirtyRectangleHasAlpha) {
    const ClrComp theWhite = rgb(1, 1, 1), theBlack = rgb(0, 0, 0);
    const int theRows[2] = {1, 2};
    const struct {
        const char* name;
        std::function<void(PageBuffer8&)> change;
        bool clear;
    } kCases[] = {
        {"painted", [](PageBuffer8& b) { paintSpan(b, 4, 2, 6); }, true},
        {"erased whole, opaque", [&](PageBuffer8& b) { b.erase(&theWhite, nullptr, nullptr); }, false},
        {"erased opaque, then clear", [&](PageBuffer8& b) { b.erase(&theWhite, nullptr, nullptr), b.erase(nullptr, nullptr, nullptr); }, true},
        {"rows erased opaque", [&](PageBuffer8& b) { b.erase(&theWhite, theRows, nullptr); }, false},
        {"rows erased clear", [&](PageBuffer8& b) { b.erase(nullptr, theRows, nullptr); }, true},
        {"dirty rectangle reset to opaque", [&](PageBuffer8& b) { paintSpan(b, 4, 2, 6), b.resetDirty(&theWhite); }, false},
        {"raw alpha plane", [](PageBuffer8& b) { b.alphaPlane(); }, false},
    };
    for (const auto& theCase : kCases) {
        auto theBuffer = rgbPage(10, 10);
        theBuffer->setcolor(&theBlack);
        // Each case starts from a page that is clear everywhere, so the change alone decides the
        // answer. Resetting to opaque says no because the rectangle ends up empty while its old
        // pixels have alpha. Handing out the raw alpha plane says no even if nothing is written,
        // as the page cannot see what the holder does with it.
        EXPECT_TRUE(theBuffer->clearOutsideDirty());
        theCase.change(*theBuffer);
        EXPECT_EQ(theBuffer->clearOutsideDirty(), theCase.clear) << theCase.name;
    }
}

TEST(PageBuffer8, SupersampledPageReducesToDevicePixels) {
    auto theBuffer = rgbPage(8, 8);
    const ClrComp theBlack = rgb(0, 0, 0);
    theBuffer->setcolor(&theBlack);
    for (int y = 0; y < 4; ++y) paintSpan(*theBuffer, y, 0, 3);  // cell (0, 0) opaque black
    // A cell is 4 x 4 samples, so the 8 x 8 page reduces to 2 x 2 pixels. The backdrop is chosen
    // to give whole bytes: 0.2 x 255 = 51 and 0.6 x 255 = 153.
    const ClrComp theBackdrop = rgb(0.2, 0.4, 0.6);
    theBuffer->ssreduce(&theBackdrop);
    ScanAlClr8* theRow = theBuffer->getclr8(0);
    EXPECT_EQ(theRow->mPlane[0][0], 0);
    EXPECT_EQ(theRow->mData[0], 128);
    // The empty cell takes the backdrop's components with alpha 0.
    EXPECT_EQ(theRow->mPlane[0][1], 51);
    EXPECT_EQ(theRow->mPlane[2][1], 153);
    EXPECT_EQ(theRow->mData[1], 0);
}

TEST(PageBuffer8, ReplayedThroughAMatrixKeepsEveryRow) {
    auto theSource = rgbPage(4, 3);
    // Each source row gets its own red value, so a row dropped or repeated by the replay shows up
    // as a mismatch.
    for (int y = 0; y < 3; ++y) {
        const ClrComp theGrey = rgb(y / 4.0, 0, 0);
        theSource->setcolor(&theGrey);
        paintSpan(*theSource, y, 0, 3);
    }
    auto theTarget = rgbPage(8, 6);
    QPSMatrix theScale(MATINIT_Ident);
    theScale.scale(2);
    theSource->renbuffer8(QPSMatrix(MATINIT_Ident), theScale, theTarget.get());
    // At scale 2, target row y comes from source row y / 2 and target column 5 from source column
    // 2. Row 5 reads source row 2, the last one, so the bottom edge is checked as well.
    for (int y = 0; y < 6; ++y) {
        ScanAlClr8* theRow = theTarget->getclr8(y);
        EXPECT_EQ(theRow->mPlane[0][5], theSource->getclr8(y / 2)->mPlane[0][2]) << y;
        EXPECT_EQ(theRow->mData[5], 128) << y;
    }
}

// Every row of a page as getScanLine and getAlphaScanBuffer8 give it.
std::vector<uint8_t> readout(PageBuffer8& inBuffer) {
    std::vector<uint8_t> thePixels;
    const int theRange[2] = {0, inBuffer.width - 1};
    const int theOrder[3] = {0, 1, 2};
    // One row holds the interleaved colour first and the alpha after it: for a width of 7, bytes 0
    // to 20 and 21 to 27.
    std::vector<uint8_t> theRow(size_t(inBuffer.width) * 4);
    for (int y = 0; y < inBuffer.height; ++y) {
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one.
        EXPECT_EQ(inBuffer.getScanLine(y, theRange, theOrder, theRow.data()), 1);
        EXPECT_EQ(inBuffer.getAlphaScanBuffer8(y, theRange, theRow.data() + 3 * inBuffer.width), 1);
        thePixels.insert(thePixels.end(), theRow.begin(), theRow.end());
    }
    return thePixels;
}

TEST(PageBuffer8, AnOpaquePageWithoutAlphaPlaneReadsAndPaintsAsOneWithIt) {
    // The same steps on a page erased opaque (it drops its alpha plane) and on one made to keep it.
    auto theLazy = rgbPage(7, 4), theKept = rgbPage(7, 4);
    const ClrComp theWhite = rgb(1, 1, 1), theClear = rgb(0, 0, 0, 0), theHalfRed = rgb(1, 0, 0, 0.5);
    const ClrComp theBlue = rgb(0, 0, 1);
    // Takes in both ends of the scale and 127, one short of opaque, where rounding differences
    // between the two alpha paths would show.
    uint8_t theCoverage[7] = {0, 16, 64, 127, 128, 90, 0};
    const std::function<void(PageBuffer8&)> kSteps[] = {
        [&](PageBuffer8& b) { b.erase(&theWhite, nullptr, nullptr); },
        [&](PageBuffer8& b) {
            BlendRen8 theRen(&b);
            theRen.setcolor(&theHalfRed);
            SpanBatch theBatch;
            theBatch.spans[theBatch.count++] = {1, kSpanBetweenCrossings, 1.0, 5.5};
            theRen.renderspans(&theBatch);
            ScanAl8 theRow(7);
            theRow.mData = theCoverage;
            theRow.setcover(0, 6, 2);
            theRen.setcolor(&theBlue);
            theRen.renderalpha(&theRow);
            theRow.mData = nullptr;
        },
        [&](PageBuffer8& b) {
            b.setcolor(&theHalfRed);
            ScanAl8 theRow(7);
            theRow.mData = theCoverage;
            theRow.setcover(0, 6, 3);
            b.renderalpha(&theRow);
            theRow.mData = nullptr;
            b.compositeBackdrop(theBlue, nullptr);
        },
        [&](PageBuffer8& b) {  // a transparent corner brings the plane back
            // Both ranges are inclusive, so this clears a 2 x 2 block and leaves the page with
            // mixed alpha before the backdrop goes under it.
            const int theRows[2] = {0, 1}, theCols[2] = {2, 3};
            b.erase(&theClear, theRows, theCols);
            b.compositeBackdrop(theBlue, nullptr);
        },
        [&](PageBuffer8& b) { b.erase(&theWhite, nullptr, nullptr); },
        [&](PageBuffer8& b) { b.erase(&theClear, nullptr, nullptr); },
    };
    // The steps build on each other, so their order matters: the paints need the opaque erase
    // before them, and the later erases start from what the paints left.
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        kSteps[i](*theLazy);
        kSteps[i](*theKept);
        // Asking for the plane after every step means the next one starts with it present on this
        // page, even when an opaque erase has just dropped it. Without this call both pages would
        // take the same path and the comparison would prove nothing.
        theKept->alphaPlane();  // made or kept, and read in full
        EXPECT_EQ(readout(*theLazy), readout(*theKept)) << "step " << i;
    }
}

TEST(PageBuffer8, RowsReadAsTheLastEraseWhetherPaintedOrNot) {
    auto theBuffer = rgbPage(6, 4);
    const ClrComp theBlack = rgb(0, 0, 0);
    theBuffer->setcolor(&theBlack);
    paintSpan(*theBuffer, 1, 0, 5);
    const ClrComp theBlue = rgb(0, 0, 1);
    theBuffer->erase(&theBlue, nullptr, nullptr);  // over a painted row and untouched ones
    // The current colour outlives the erase, so this still paints black.
    paintSpan(*theBuffer, 2, 1, 2);
    const ClrComp theGreen = rgb(0, 1, 0);
    // The columns run past the width of 6 and are cut to 4 and 5, while the rest of row 3 must
    // still read as the blue of the whole-page erase.
    const int theRows[2] = {3, 3}, theCols[2] = {4, 9};
    theBuffer->erase(&theGreen, theRows, theCols);  // part of a row not yet set up
    const int theRange[2] = {0, 5};
    const int theOrder[3] = {0, 1, 2};
    const uint8_t kBlue[3] = {0, 0, 255}, kBlack[3] = {0, 0, 0}, kGreen[3] = {0, 255, 0};
    const uint8_t* const kExpected[4][6] = {{kBlue, kBlue, kBlue, kBlue, kBlue, kBlue},
                                            {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue},
                                            {kBlue, kBlack, kBlack, kBlue, kBlue, kBlue},
                                            {kBlue, kBlue, kBlue, kBlue, kGreen, kGreen}};
    // Read in place first, since reading the raw planes sets every row up.
    for (int y = 0; y < 4; ++y) {
        const ScanAlClr8* theRead = theBuffer->readRow(y);
        ASSERT_NE(theRead, nullptr);
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(theRead->mData[x], 128) << y << " " << x;
            for (int p = 0; p < 3; ++p) EXPECT_EQ(theRead->mPlane[p][x], kExpected[y][x][p]) << y << " " << x << " " << p;
        }
    }
    EXPECT_EQ(theBuffer->readRow(4), nullptr);
    for (int y = 0; y < 4; ++y) {
        uint8_t theRow[18];
        ASSERT_EQ(theBuffer->getScanLine(y, theRange, theOrder, theRow), 1);
        for (int x = 0; x < 6; ++x) {
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(theRow[3 * x + p], kExpected[y][x][p]) << y << " " << x << " " << p;
                // The planes are packed without padding: the row stride is the width, so pixel (x,
                // y) is at 6 x y + x.
                EXPECT_EQ(theBuffer->plane(p)[6 * y + x], kExpected[y][x][p]) << y << " " << x << " " << p;
            }
        }
    }
    // The clone does not take over the pixels or the erase colour: its first row reads as zeros,
    // not as this page's blue.
    const std::unique_ptr<AABuffer> theFresh = theBuffer->clone();
    uint8_t theFreshRow[18];
    ASSERT_EQ(theFresh->getScanLine(0, theRange, theOrder, theFreshRow), 1);
    for (uint8_t v : theFreshRow) EXPECT_EQ(v, 0);
}

// Records the 16-bit rows that reach it: y, first, last, then per column shape, first alpha, second
// alpha and the components.
struct Rows16 : RenProc {
    std::vector<std::vector<int>> rows;
    void record(const ScanAlClr16* inRow, int inComps) {
        std::vector<int> theRow{inRow->mY, inRow->mFirst, inRow->mLast};
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            theRow.insert(theRow.end(), {inRow->mShape[x], inRow->mAlpha1[x], inRow->mAlpha2[x]});
            for (int p = 0; p < inComps; ++p) theRow.push_back(inRow->mPlane[p][x]);
        }
        rows.push_back(theRow);
    }
    void rendercolor(const ScanAlClr16* inRow) override { record(inRow, inRow->mDef.ncomp()); }
    // An alpha row has no components to record, and the count of 0 keeps record from reading any
    // plane.
    void renderalpha(const ScanAl16* inRow) override { record(static_cast<const ScanAlClr16*>(inRow), 0); }
};

TEST(PageBuffer8, LendsItsPixelsToASixteenBitRowPlacedOnIt) {
    const int theSize[2] = {2, 2};
    PageBuffer8 theColour(theSize, ClrDef(CS_DeviceRGB));
    PageBuffer8 theAlphaOnly(theSize, ClrDef());
    const ClrComp theErase = rgb(1, 0, 0.2, 0.5);
    for (PageBuffer8* theBuffer : {&theColour, &theAlphaOnly}) {
        theBuffer->erase(&theErase, nullptr, nullptr);
        const ClrComp theGreen = rgb(0, 1, 0);
        theBuffer->setcolor(&theGreen);
        paintSpan(*theBuffer, 0, 1, 1);
    }
    ScanAlClr16 theRow;
    theRow.init(ClrDef(CS_DeviceRGB), 6, RowAlloc::Yes);
    // The row's own alphas differ from each other and from the buffer's, so the results show how
    // they combine: each plane takes the smaller value. Buffer alpha 64 becomes 0x4000, which cuts
    // shape 0x8000 and first alpha 0x6000 to 0x4000 but leaves second alpha 0x2000. A product
    // would have given 0x3000 for the first alpha.
    theRow.setcover(0, 5, 5);
    for (int x = 0; x < 6; ++x) theRow.mShape[x] = 0x8000, theRow.mAlpha1[x] = 0x6000, theRow.mAlpha2[x] = 0x2000;
    // Placed at (2, 5): columns 1..4 fall on buffer columns -1..2 of row 0, of which 0 and 1 exist.
    const int theOrigin[2] = {2, 5}, theRange[2] = {1, 4};
    // Columns off the buffer stay in the row as zeros instead of shortening it. Components come
    // from the buffer, widened by 257 so that 255 becomes 65535; the alpha-only buffer sends its
    // row through renderalpha, without any.
    const std::vector<int> kColour = {5, 1, 4, 0, 0, 0, 0, 0, 0, 0x4000, 0x4000, 0x2000, 65535, 0, 51 * 257,
                                      0x8000, 0x6000, 0x2000, 0, 65535, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<int> kAlpha = {5, 1, 4, 0, 0, 0, 0x4000, 0x4000, 0x2000, 0x8000, 0x6000, 0x2000, 0, 0, 0};
    for (auto [theBuffer, theExpected] : {std::pair{&theColour, kColour}, std::pair{&theAlphaOnly, kAlpha}}) {
        Rows16 theSink;
        theBuffer->renclrspan(theOrigin, theRange, &theRow, &theSink);
        const int theBelow[2] = {2, 3};  // row 5 - 3 = 2 lies below the buffer
        theBuffer->renclrspan(theBelow, theRange, &theRow, &theSink);
        ASSERT_EQ(theSink.rows.size(), 1u);
        EXPECT_EQ(theSink.rows[0], theExpected);
    }
    ScanAl16 theAlpha(3);
    theAlpha.manageMem();
    theAlpha.setcover(0, 2, 0);
    // Column 2 lies beyond the buffer's width of 2, so the 7 put there must survive: only columns
    // the buffer has are written, with alpha 64 as 0x4000 and 128 as 0x8000.
    theAlpha.mShape[2] = theAlpha.mAlpha1[2] = theAlpha.mAlpha2[2] = 7;
    ASSERT_EQ(theColour.getAlphaRow16(&theAlpha), 1);
    EXPECT_EQ(std::vector<int>(theAlpha.mShape, theAlpha.mShape + 3), (std::vector<int>{0x4000, 0x8000, 7}));
    EXPECT_EQ(std::vector<int>(theAlpha.mAlpha2, theAlpha.mAlpha2 + 3), (std::vector<int>{0x4000, 0x8000, 7}));
    theAlpha.mY = 2;
    EXPECT_EQ(theColour.getAlphaRow16(&theAlpha), 0);
}

}  // namespace
