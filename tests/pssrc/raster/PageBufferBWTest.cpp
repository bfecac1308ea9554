// The one-bit buffer, the bit-span operations and the one-bit renderers: marking, clipping to a mask
// and to an image's mask, and painting a one-bit raster.
#include "pssrc/raster/PageBufferBW.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/MaskRen.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Goes through the same factory as other callers and casts the result without a check, so the
// arguments must be ones that yield a one-bit buffer. A refusal comes back as null. Zero
// components gives a buffer used for its alpha plane alone, which is how the clip tests build
// their masks. The erase gives the tests a known empty start.
std::unique_ptr<PageBufferBW> bwBuffer(int w, int h, int inComps, bool inAlpha) {
    const int theSize[2] = {w, h};
    const ClrDef theDef = inComps == 0 ? ClrDef(CS_DeviceGray, 0) : ClrDef(ClrDef::devClrType(inComps), inComps);
    std::unique_ptr<PageBufferBW> theBuffer(static_cast<PageBufferBW*>(makeDeviceBuffer(theDef, theSize, inAlpha)));
    if (theBuffer) theBuffer->erase(nullptr, nullptr, nullptr);
    return theBuffer;
}

// Row y of a plane (-1 alpha) as a text of '#' and '.' over columns 0..width - 1.
std::string bits(const PageBufferBW& inBuffer, int inPlane, int y) {
    std::string theText;
    const uint8_t* theRow = inBuffer.row(inPlane, y);
    // The leftmost column is the top bit of its byte: column 10 is byte 1, mask 0x80 >> 2 = 0x20.
    for (int x = 0; x < inBuffer.width; ++x) theText += theRow[x >> 3] & (0x80 >> (x & 7)) ? '#' : '.';
    return theText;
}

// The spans go out in one renderspans call, in the order given. The list must fit the batch's
// fixed array, as nothing here splits it.
void fillSpans(RenProc& ioRen, const std::vector<Span>& inSpans) {
    SpanBatch theBatch;
    for (const Span& theSpan : inSpans) theBatch.spans[theBatch.count++] = theSpan;
    ioRen.renderspans(&theBatch);
}

TEST(BitSpans, SpansChangeOnlyTheirBits) {
    struct Case {
        int x0, x1;
        // The masks follow from the end columns. For 3..20 the first byte keeps columns 3 to 7
        // (0x1F), the middle byte is whole, and the last keeps columns 16 to 20 (0xF8).
        uint8_t set[3];    // set on 00 00 00
        uint8_t clear[3];  // clear on FF FF FF
        uint8_t copy[3];   // copy of A5 A5 A5 over 00 00 00
        // Unlike copy, the and also clears bits outside the span in the bytes it touches: for
        // 2..5, A5 & 3C gives 24, where keeping the outer bits would give E7. Bytes the span does
        // not reach stay FF.
        uint8_t andv[3];   // A5 A5 A5 and FF FF FF, over the span's bytes
    };
    // The spans cover a single bit at either end of a byte, a run inside one byte, a run over a
    // byte boundary, a whole byte between two partial ones, and exactly one byte.
    const Case kCases[] = {
        {0, 0, {0x80, 0, 0}, {0x7F, 0xFF, 0xFF}, {0x80, 0, 0}, {0x80, 0xFF, 0xFF}},
        {7, 7, {0x01, 0, 0}, {0xFE, 0xFF, 0xFF}, {0x01, 0, 0}, {0x01, 0xFF, 0xFF}},
        {2, 5, {0x3C, 0, 0}, {0xC3, 0xFF, 0xFF}, {0x24, 0, 0}, {0x24, 0xFF, 0xFF}},
        {7, 8, {0x01, 0x80, 0}, {0xFE, 0x7F, 0xFF}, {0x01, 0x80, 0}, {0x01, 0x80, 0xFF}},
        {3, 20, {0x1F, 0xFF, 0xF8}, {0xE0, 0x00, 0x07}, {0x05, 0xA5, 0xA0}, {0x05, 0xA5, 0xA0}},
        {8, 15, {0, 0xFF, 0}, {0xFF, 0x00, 0xFF}, {0, 0xA5, 0}, {0xFF, 0xA5, 0xFF}},
    };
    const uint8_t kSource[3] = {0xA5, 0xA5, 0xA5};
    for (const Case& c : kCases) {
        uint8_t theSet[3] = {0, 0, 0}, theClear[3] = {0xFF, 0xFF, 0xFF}, theCopy[3] = {0, 0, 0}, theAnd[3] = {0xFF, 0xFF, 0xFF};
        uint8_t theOr[3] = {0, 0, 0};
        setSpanBits(c.x0, c.x1, theSet);
        clearSpanBits(c.x0, c.x1, theClear);
        copySpanBits(c.x0, c.x1, theCopy, kSource);
        andSpanBits(c.x0, c.x1, theAnd, kSource);
        orSpanBits(c.x0, c.x1, theOr, kSource);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(theSet[i], c.set[i]) << c.x0 << ".." << c.x1 << " byte " << i;
            EXPECT_EQ(theClear[i], c.clear[i]) << c.x0 << ".." << c.x1 << " byte " << i;
            EXPECT_EQ(theCopy[i], c.copy[i]) << c.x0 << ".." << c.x1 << " byte " << i;
            EXPECT_EQ(theAnd[i], c.andv[i]) << c.x0 << ".." << c.x1 << " byte " << i;
            // Or into zero bytes gives what a copy gives, so both share one expected column.
            EXPECT_EQ(theOr[i], c.copy[i]) << c.x0 << ".." << c.x1 << " byte " << i;
        }
        int theFirst = -1, theLast = -1;
        // theSet now holds one unbroken run, so searching its 24 bits must give back the span's
        // own end columns.
        EXPECT_EQ(setBitRange(theSet, 0, 23, &theFirst, &theLast), true);
        EXPECT_EQ(theFirst, c.x0);
        EXPECT_EQ(theLast, c.x1);
    }
    const uint8_t kNone[2] = {0x80, 0x01};
    int theFirst, theLast;
    // Only bits 0 and 15 are set, each one column outside the searched range 1..14. A search that
    // tested whole bytes would wrongly find them.
    EXPECT_FALSE(setBitRange(kNone, 1, 14, &theFirst, &theLast));
}

TEST(PageBufferBW, RowCopiesEndAtTheByteOfTheLastColumn) {
    auto theBuffer = bwBuffer(40, 6, 1, true);
    ASSERT_NE(theBuffer, nullptr);
    EXPECT_EQ(theBuffer->bufferType(), kBufferBW);
    BWMarkRen theMark(theBuffer.get());
    // Row 2 is marked over its full width in colour and alpha, so a copied byte reads FF and
    // differs from the 0x11 filler.
    fillSpans(theMark, {{2, kSpanBetweenCrossings, 0, 39}});
    const int theOrder[1] = {0};
    struct Case {
        int x0, x1;
        int bytes;  // bytes written
    };
    // The count is that of bytes x0 / 8 to x1 / 8, with x1 first cut to column 39: 9..39 takes
    // bytes 1 to 4, so four, and 0..500 stops at byte 4, so five. Bytes are copied whole: 0..8
    // yields FF in the second byte though only its top bit was asked for.
    for (const Case& c : {Case{0, 7, 1}, Case{0, 8, 2}, Case{3, 12, 2}, Case{9, 39, 4}, Case{16, 16, 1}, Case{0, 500, 5}}) {
        uint8_t theRow[8], theAlpha[8];
        // The filler left behind the expected count shows that nothing was written past the last
        // byte, which matters to callers whose rows are just long enough.
        std::fill(theRow, theRow + 8, 0x11);
        std::fill(theAlpha, theAlpha + 8, 0x11);
        const int theRange[2] = {c.x0, c.x1};
        ASSERT_EQ(theBuffer->getScanLineBW(2, theRange, theOrder, theRow), 1);
        ASSERT_EQ(theBuffer->getAlphaScanBuffer8(2, theRange, theAlpha), 1);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(theRow[i], i < c.bytes ? 0xFF : 0x11) << c.x0 << ".." << c.x1 << " byte " << i;
            EXPECT_EQ(theAlpha[i], i < c.bytes ? 0xFF : 0x11) << c.x0 << ".." << c.x1 << " byte " << i;
        }
    }
    uint8_t theRow[8] = {};
    const int theRange[2] = {0, 7};
    // The buffer has rows 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(theBuffer->getScanLineBW(6, theRange, theOrder, theRow), 0);
    EXPECT_EQ(theBuffer->getScanLineBW(-1, theRange, theOrder, theRow), 0);
}

TEST(PageBufferBW, SeveralComponentsArePackedPixelByPixel) {
    auto theBuffer = bwBuffer(8, 8, 3, false);
    ASSERT_NE(theBuffer, nullptr);
    // Row 5: component 0 at pixel 0, component 2 at pixel 1, all three at pixel 3.
    theBuffer->row(0, 5)[0] = 0x90;
    // Pixel 3 is 0x80 >> 3 = 0x10, the bit the three planes have in common.
    theBuffer->row(1, 5)[0] = 0x10;
    theBuffer->row(2, 5)[0] = 0x50;
    const int theRange[2] = {0, 3};
    const int theOrder[3] = {0, 1, 2};
    uint8_t theOut[2] = {0xEE, 0xEE};
    ASSERT_EQ(theBuffer->getScanLineBW(5, theRange, theOrder, theOut), 1);
    // pixels 0..3: 100 001 000 111 -> 1000 0100 0111 ....
    EXPECT_EQ(theOut[0], 0x84);
    // Four pixels of three bits fill twelve bits. The other four held 1110 from the 0xEE filler
    // and come out zero, so the tail of the last byte is cleared.
    EXPECT_EQ(theOut[1], 0x70);
    // The order names the plane for each output position, so reversing it swaps the bits within a
    // pixel but leaves the pixels in sequence.
    const int theReversed[3] = {2, 1, 0};
    ASSERT_EQ(theBuffer->getScanLineBW(5, theRange, theReversed, theOut), 1);
    EXPECT_EQ(theOut[0], 0x30);  // 001 100 000 111
    EXPECT_EQ(theOut[1], 0x70);
    // Plane 3 does not exist in a three-component buffer, and one bad index refuses the whole row.
    const int theBad[3] = {0, 1, 3};
    EXPECT_EQ(theBuffer->getScanLineBW(5, theRange, theBad, theOut), 0);
}

TEST(PageBufferBW, ReadsAsEightBitRowsAndWithoutAlphaIsOpaque) {
    auto theBuffer = bwBuffer(10, 2, 1, false);
    ASSERT_NE(theBuffer, nullptr);
    BWMarkRen theMark(theBuffer.get());
    // Both ends fall to the column that contains them and both are included: 2.9 gives column 2
    // and 4.2 gives column 4.
    fillSpans(theMark, {{1, kSpanBetweenCrossings, 2.9, 4.2}});
    EXPECT_EQ(bits(*theBuffer, 0, 1), "..###.....");
    ScanAlClr8 theRow(ClrDef(CS_DeviceGray), 10);
    theRow.manageMem();
    theRow.setcover(0, 9, 1);
    ASSERT_EQ(theBuffer->getclr8(&theRow), 1);
    for (int x = 0; x < 10; ++x) {
        // With no alpha plane, columns without ink are opaque as well: 128 is expected across the
        // row, not just at 2 to 4.
        EXPECT_EQ(theRow.mData[x], 128) << x;
        EXPECT_EQ(theRow.mPlane[0][x], x >= 2 && x <= 4 ? 255 : 0) << x;
    }
    theRow.mY = 2;
    EXPECT_EQ(theBuffer->getclr8(&theRow), 0);
    // A row narrower than the buffer, its range past its own end, is filled only as far as it holds.
    ScanAlClr8 theNarrow(ClrDef(CS_DeviceGray), 3);
    theNarrow.manageMem();
    theNarrow.setcover(0, 9, 1);
    EXPECT_EQ(theBuffer->getclr8(&theNarrow), 1);
    EXPECT_EQ(theNarrow.mPlane[0][2], 255);
    uint8_t theAlpha[2] = {0x33, 0x33};
    const int theRange[2] = {0, 9};
    // Without an alpha plane the call reports 0 and leaves the caller's bytes as they were.
    // Callers must test the result before using the row.
    EXPECT_EQ(theBuffer->getAlphaScanBuffer8(1, theRange, theAlpha), 0);
    EXPECT_EQ(theAlpha[0], 0x33);
    EXPECT_EQ(theBuffer->invertAlpha(), 0u);
    // 0x38 is 0011 1000, the same columns 2 to 4 in packed form.
    EXPECT_EQ(theBuffer->getbw(1)->mPlane[0][0], 0x38);
    EXPECT_EQ(theBuffer->getbw(2), nullptr);
}

TEST(PageBufferBW, FactoryRefusesWhatItCannotHold) {
    const int theSize[2] = {16, 16};
    EXPECT_EQ(makeDeviceBuffer(ClrDef(CS_DeviceN, 33), theSize, true), nullptr);
    const int theEmpty[2] = {0, 0};
    // An empty buffer is still created, unlike the one with 33 components, but it has no row 0 to
    // read.
    std::unique_ptr<AABuffer> theBuffer(makeDeviceBuffer(ClrDef(CS_DeviceGray), theEmpty, true));
    ASSERT_NE(theBuffer, nullptr);
    const int theRange[2] = {0, 0};
    uint8_t theRow[1];
    EXPECT_EQ(theBuffer->getScanLineBW(0, theRange, nullptr, theRow), 0);
}

TEST(PageBufferBW, ResetAndEraseClearWhatWasMarked) {
    auto theBuffer = bwBuffer(20, 4, 1, true);
    BWMarkRen theMark(theBuffer.get());
    // Row 9 lies below the four rows and must not stretch the dirty box. The last span has to be
    // cut to 0..19 while still a double, since converting 1e300 to int is undefined.
    fillSpans(theMark, {{1, kSpanBetweenCrossings, 3, 9}, {2, kSpanBetweenCrossings, 0, 19}, {9, kSpanBetweenCrossings, 0, 1},
                        {0, kSpanBetweenCrossings, -50, 1e300}});
    EXPECT_EQ(theBuffer->dirtyX0, 0);
    EXPECT_EQ(theBuffer->dirtyX1, 19);
    EXPECT_EQ(theBuffer->dirtyY0, 0);
    EXPECT_EQ(theBuffer->dirtyY1, 2);
    EXPECT_EQ(bits(*theBuffer, -1, 0), "####################");
    EXPECT_EQ(bits(*theBuffer, -1, 1), "...#######..........");
    EXPECT_EQ(bits(*theBuffer, 0, 1), "...#######..........");
    // The row pair is inclusive, so {1, 1} erases one row and leaves its neighbours.
    const int theRows[2] = {1, 1};
    theBuffer->erase(nullptr, theRows, nullptr);
    EXPECT_EQ(bits(*theBuffer, -1, 1), "....................");
    EXPECT_EQ(bits(*theBuffer, 0, 2), "####################");
    // One call clears the rows still marked, in colour and in alpha, and empties the box.
    theBuffer->resetDirty(nullptr);
    EXPECT_TRUE(theBuffer->dirtyEmpty());
    EXPECT_EQ(bits(*theBuffer, 0, 2), "....................");
    EXPECT_EQ(bits(*theBuffer, -1, 0), "....................");
}

TEST(PageBufferBW, ColourKeyMasksTheKeyedSamples) {
    auto theBuffer = bwBuffer(8, 1, 1, true);
    theBuffer->row(0, 0)[0] = 0xF0;
    // The key is an inclusive range of sample values. Samples inside it become transparent: with
    // F0, key 0 hides the right four pixels and key 1 the left four.
    const int kZero[2] = {0, 0}, kOne[2] = {1, 1}, kBoth[2] = {0, 1};
    EXPECT_EQ(theBuffer->applyColorKey(kZero), 1);
    EXPECT_EQ(theBuffer->row(-1, 0)[0], 0xF0);
    EXPECT_EQ(theBuffer->applyColorKey(kOne), 1);
    // Alpha is worked out afresh from the samples on each successful call. Narrowing the earlier
    // F0 would have left 00 here.
    EXPECT_EQ(theBuffer->row(-1, 0)[0], 0x0F);
    // A range holding both possible values would mask the whole row. It is refused with 0 and the
    // alpha stays as the last call left it.
    EXPECT_EQ(theBuffer->applyColorKey(kBoth), 0);
    EXPECT_EQ(theBuffer->row(-1, 0)[0], 0x0F);
    EXPECT_EQ(theBuffer->invertAlpha(), 1u);
    EXPECT_EQ(theBuffer->row(-1, 0)[0], 0xF0);
}

// Records the one-bit rows that reach it as text over columns 0..width - 1.
class BitRecorder : public RenProc {
public:
    explicit BitRecorder(int inWidth, int inHeight = 100) : mWidth(inWidth), mHeight(inHeight) {}
    void getInfo(BufferInfo* outInfo) override {
        outInfo->width = mWidth;
        outInfo->height = mHeight;
    }
    void setrange(int inY0, int inY1) override { range = {inY0, inY1}; }
    void reserved2() override { ++figures; }
    void addDirtySpan(int inY, int inX0, int inX1) override { dirty.push_back({inY, inX0, inX1}); }
    void renderbwal(const ScanAlBW* inRow) override {
        // Columns outside mFirst..mLast stay blank, so the text tells a column that was not
        // delivered (' ') from one delivered with a clear bit ('.'). The row's range must lie
        // within mWidth, since it indexes the text directly.
        std::string theText(mWidth, ' ');
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theText[x] = inRow->mData[x >> 3] & (0x80 >> (x & 7)) ? '#' : '.';
        rows.push_back(std::to_string(inRow->mY) + ":" + theText);
    }
    void renderalpha(const ScanAl8* inRow) override {
        std::string theText(mWidth, ' ');
        // One digit stands for sixteen levels: 128 prints as 8 and 96 as 6. Values of 160 or more
        // would run past '9'.
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theText[x] = static_cast<char>('0' + inRow->mData[x] / 16);
        rows.push_back(std::to_string(inRow->mY) + ":" + theText);
    }
    std::vector<std::string> rows;
    std::vector<std::vector<int>> dirty;
    std::pair<int, int> range{-1, -1};
    int figures = 0;

private:
    int mWidth, mHeight;
};

TEST(ClipMaskRen, KeepsOnlyWhatLiesInsideTheMask) {
    auto theMask = bwBuffer(12, 6, 0, true);
    BWMarkRen theMark(theMask.get());
    // Row 2 has a gap at columns 6 and 7, and only rows 2 and 3 are dirty. The expectations below
    // rest on both.
    fillSpans(theMark, {{2, kSpanBetweenCrossings, 2, 5}, {2, kSpanBetweenCrossings, 8, 9}, {3, kSpanBetweenCrossings, 4, 10}});
    BitRecorder theEnd(12);
    ClipMaskRen theClip(&theEnd, theMask.get());
    theClip.setrange(0, 5);
    EXPECT_EQ(theEnd.range, std::make_pair(2, 3)) << "the range is cut to the mask's dirty rows";
    fillSpans(theClip, {{1, kSpanBetweenCrossings, 0, 11},    // above the mask's rows: nothing
                        {2, kSpanBetweenCrossings, 0, 11},    // the mask row itself, trimmed
                        {2, kSpanBetweenCrossings, 6, 7},     // the gap: nothing
                        {3, kSpanBetweenCrossings, 0, 5.5},   // cut at both ends
                        {4, kSpanBetweenCrossings, 0, 11}});  // below: nothing
    EXPECT_EQ(theEnd.rows, (std::vector<std::string>{"2:  ####..##  ", "3:    ##      "}));

    // An alpha row keeps its values inside the mask, zero elsewhere, trimmed to the kept columns.
    theEnd.rows.clear();
    ScanAl8 theRow(12);
    theRow.manageMem();
    std::fill(theRow.mData, theRow.mData + 12, 128);
    theRow.setcover(0, 11, 2);
    theClip.renderalpha(&theRow);
    // The same row sent again at row 5, which the mask does not cover, must add nothing to the
    // output.
    theRow.mY = 5;
    theClip.renderalpha(&theRow);
    EXPECT_EQ(theEnd.rows, (std::vector<std::string>{"2:  88880088  "}));
    EXPECT_EQ(theRow.mData[0], 128) << "the caller's row is not changed";
}

TEST(ClipMaskRen, NestedMasksIntersect) {
    // The second mask is filled through the first: it holds what both cover.
    auto theFirst = bwBuffer(16, 2, 0, true), theSecond = bwBuffer(16, 2, 0, true);
    BWMarkRen theMarkFirst(theFirst.get());
    fillSpans(theMarkFirst, {{0, kSpanBetweenCrossings, 0, 9}, {1, kSpanBetweenCrossings, 4, 15}});
    BWMarkRen theMarkSecond(theSecond.get());
    // Rows pass through the clip into the marker, so what lands in theSecond is already cut by
    // theFirst: 6..15 against 0..9 leaves 6..9, and 0..6 against 4..15 leaves 4..6.
    ClipMaskRen theClip(&theMarkSecond, theFirst.get());
    fillSpans(theClip, {{0, kSpanBetweenCrossings, 6, 15}, {1, kSpanBetweenCrossings, 0, 6}});
    EXPECT_EQ(bits(*theSecond, -1, 0), "......####......");
    EXPECT_EQ(bits(*theSecond, -1, 1), "....###.........");
    // The dirty box grows by the clipped spans alone: 4..9, although the spans sent in reached
    // from 0 to 15.
    EXPECT_EQ(theSecond->dirtyX0, 4);
    EXPECT_EQ(theSecond->dirtyX1, 9);
}

TEST(ImageClipRen, KeepsPixelsWhoseImageSampleIsSet) {
    // A 2 x 2 image mask (set on the diagonal) scaled to 8 x 8 device pixels from (2, 1).
    auto theMask = bwBuffer(2, 2, 0, true);
    theMask->row(-1, 0)[0] = 0x80;
    theMask->row(-1, 1)[0] = 0x40;
    ImageMap theMap;
    QPSMatrix theM(MATINIT_Ident);
    // The image covers columns 2 to 9 and rows 1 to 8. Sample (0, 0) takes columns 2..5 of rows
    // 1..4, and sample (1, 1) takes columns 6..9 of rows 5..8.
    theM.a = 4, theM.d = 4, theM.e = 2, theM.f = 1;
    theMap.setup(theM, 2, 2);
    theMap.setupConcat(QPSMatrix(MATINIT_Ident));
    BitRecorder theEnd(12);
    ImageClipRen theClip(&theEnd, theMask.get(), theMap);
    // Rows 0 and 9 lie just outside the image. The second span on row 5 ends at column 6, the
    // first column of the set sample, so one pixel is left.
    fillSpans(theClip, {{0, kSpanBetweenCrossings, 0, 11}, {1, kSpanBetweenCrossings, 0, 11}, {5, kSpanBetweenCrossings, 0, 11},
                        {5, kSpanBetweenCrossings, 0, 6}, {9, kSpanBetweenCrossings, 0, 11}});
    EXPECT_EQ(theEnd.rows, (std::vector<std::string>{"1:  ####      ", "5:      ####  ", "5:      #     "}));
    // Dirty spans are reported after trimming, and the two rows that lost all their pixels report
    // none.
    EXPECT_EQ(theEnd.dirty, (std::vector<std::vector<int>>{{1, 2, 5}, {5, 6, 9}, {5, 6, 6}}));

    // Alpha rows keep their values where the sample is set, trimmed to what is kept.
    theEnd.rows.clear();
    ScanAl8 theRow(12);
    theRow.manageMem();
    std::fill(theRow.mData, theRow.mData + 12, 96);
    theRow.setcover(0, 11, 6);
    theClip.renderalpha(&theRow);
    theRow.mY = 0;
    theClip.renderalpha(&theRow);
    EXPECT_EQ(theEnd.rows, (std::vector<std::string>{"6:      6666  "}));
}

TEST(PaintBWRaster, PaintsTheRasterAtItsPositionClippedToTheTarget) {
    auto theRaster = bwBuffer(10, 3, 0, true);
    BWMarkRen theMark(theRaster.get());
    fillSpans(theMark, {{0, kSpanBetweenCrossings, 1, 3}, {2, kSpanBetweenCrossings, 5, 9}});
    BitRecorder theEnd(12, 4);
    // Raster row 0 lands on target row 2 and its columns 1..3 on 5..7. Raster row 2 would land on
    // row 4, below a target of four rows.
    const int thePos[2] = {4, 2};
    paintBWRaster(*theRaster, thePos, &theEnd);
    EXPECT_EQ(theEnd.range, std::make_pair(2, 3));
    // Rows start at column 5 because the raster's dirty box starts at 1, and they stop at the
    // target's last column, 11. Target row 3 is an unmarked raster row inside that box, so it
    // arrives with clear bits.
    EXPECT_EQ(theEnd.rows, (std::vector<std::string>{"2:     ###....", "3:     ......."}));
    EXPECT_EQ(theEnd.figures, 1);
    theEnd.rows.clear();
    // At -40 the ten columns end at -31, wholly left of the target.
    const int theOff[2] = {-40, 2};
    paintBWRaster(*theRaster, theOff, &theEnd);
    EXPECT_TRUE(theEnd.rows.empty());
}

TEST(PageBufferBW, PaintsAsAnImageThroughTheMapping) {
    // A 2 x 1 gray raster (ink, no ink) painted at 3x into an 8-bit page.
    auto theRaster = bwBuffer(2, 1, 1, false);
    theRaster->row(0, 0)[0] = 0x80;
    const int theSize[2] = {8, 4};
    std::unique_ptr<AABuffer> thePage(makePageBuffer(ClrDef(CS_DeviceGray), theSize, 8));
    // Erasing leaves gray 255 with alpha 0, which is what the pixels outside the image are later
    // compared with.
    thePage->erase(nullptr, nullptr, nullptr);
    QPSMatrix theM(MATINIT_Ident);
    // Columns 1 to 3 show the first sample and 4 to 6 the second, on rows 0 to 2. Row 3 is thus
    // the first one below the image.
    theM.a = 3, theM.d = 3, theM.e = 1;
    theRaster->renbuffer8(theM, QPSMatrix(MATINIT_Ident), thePage.get());
    const int theRange[2] = {0, 7};
    const int theOrder[1] = {0};
    uint8_t theRow[8], theAlpha[8];
    ASSERT_EQ(thePage->getScanLine(1, theRange, theOrder, theRow), 1);
    ASSERT_EQ(thePage->getAlphaScanBuffer8(1, theRange, theAlpha), 1);
    // One component carries the raw sample: 1 for ink, 0 for none; every covered pixel opaque.
    const uint8_t kRow[8] = {255, 1, 1, 1, 0, 0, 0, 255};
    const uint8_t kAlpha[8] = {0, 255, 255, 255, 255, 255, 255, 0};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(theRow[x], kRow[x]) << x;
        EXPECT_EQ(theAlpha[x], kAlpha[x]) << x;
    }
    ASSERT_EQ(thePage->getScanLine(3, theRange, theOrder, theRow), 1);
    EXPECT_EQ(theRow[1], 255) << "below the image";
}

}  // namespace
