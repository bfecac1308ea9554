// The soft-mask renderer (coverage scaled by 8-bit mask samples placed through an image mapping), the
// colour lookup renderer and the replay of page buffers into a renderer.
#include "pssrc/raster/MaskPixRen.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/ClrLookupRen.h"
#include "pssrc/raster/ImagePixRen.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SampleBuffer.h"
#include "tests/pssrc/support/RecordingSink.h"

namespace {

// A mask of 2 x 1 samples (128 and 64) on device columns 0..3 and 2..5 of row 0..1 (2 pixels a sample).
ImageMap maskMap() {
    ImageMap theMap;
    theMap.setup(QPSMatrix(2, 0, 0, 2, 0, 0), 2, 1);
    return theMap;
}

TEST(MaskPixRen, ScalesCoverageByTheMaskSamples) {
    const uint8_t kMask[2] = {128, 64};
    RecordingSink theSink(10, 10);
    MaskPixRen theMask(&theSink, kMask, 2, maskMap());
    uint8_t theAlpha[10] = {128, 128, 128, 128, 100, 100, 0, 0, 0, 0};
    ScanAl8 theRow(10);
    theRow.mData = theAlpha;
    theRow.setcover(0, 5, 1);
    theMask.renderalpha(&theRow);
    theRow.mData = nullptr;
    ASSERT_EQ(theSink.alphaRows.size(), 1u);
    // 128 leaves the alpha as it came, 64 halves it; the row ends where the mask does.
    EXPECT_EQ(theSink.alphaRows[0].alpha, (std::vector<int>{128, 128, 64, 64}));
    // Spans take the mask samples as coverage; a span outside the mask passes nothing.
    SpanBatch theBatch;
    theBatch.spans[theBatch.count++] = {0, kSpanBetweenCrossings, 1.0, 8.0};
    theBatch.spans[theBatch.count++] = {5, kSpanBetweenCrossings, 0.0, 8.0};
    theMask.renderspans(&theBatch);
    ASSERT_EQ(theSink.alphaRows.size(), 2u);
    EXPECT_EQ(theSink.alphaRows[1].first, 1);
    EXPECT_EQ(theSink.alphaRows[1].alpha, (std::vector<int>{128, 64, 64}));
    // A one-bit row: only the set bits take the mask.
    uint8_t theBits[2] = {0x50, 0};
    ScanAlBW theBW(theBits, 0, 0, 3);
    theBW.init(10);
    theMask.renderbwal(&theBW);
    ASSERT_EQ(theSink.alphaRows.size(), 3u);
    EXPECT_EQ(theSink.alphaRows[2].alpha, (std::vector<int>{0, 128, 0, 64}));
}

// Records the colour rows it gets: y, first, last and plane 0 over first..last.
struct ColourSink : RecordingSink {
    ColourSink() : RecordingSink(8, 8) {}
    std::vector<std::vector<int>> rows;
    void getInfo(BufferInfo* outInfo) override {
        RecordingSink::getInfo(outInfo);
        outInfo->clrdef = ClrDef(CS_DeviceGray);
    }
    void rendercolor(const ScanAlClr8* inRow) override {
        std::vector<int> theRow{inRow->mY, inRow->mFirst, inRow->mLast};
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            theRow.push_back(inRow->mData[x]);
            for (int c = 0; c < inRow->mDef.ncomp(); ++c) theRow.push_back(inRow->mPlane[c][x]);
        }
        rows.push_back(theRow);
    }
};

TEST(ClrLookupRen, IndicesBecomeTheTablesComponents) {
    ColourSink theSink;
    ClrLookupRen theLookup(ClrDef(CS_DeviceRGB), &theSink);
    uint8_t theTables[3][256] = {};
    for (int v = 0; v < 256; ++v) {
        theTables[0][v] = uint8_t(v);
        theTables[1][v] = uint8_t(255 - v);
        theTables[2][v] = 7;
    }
    for (int c = 0; c < 3; ++c) theLookup.setTable(c, theTables[c]);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceGray), 8, RowAlloc::Yes);
    theRow.setcover(2, 3, 4);
    theRow.mData[2] = 128;
    theRow.mData[3] = 64;
    theRow.mPlane[0][2] = 10;
    theRow.mPlane[0][3] = 200;
    theLookup.rendercolor(&theRow);
    ASSERT_EQ(theSink.rows.size(), 1u);
    EXPECT_EQ(theSink.rows[0], (std::vector<int>{4, 2, 3, 128, 10, 245, 7, 64, 200, 55, 7}));
}

TEST(RenderPageBuffer, ReplaysRowsShiftedAndCut) {
    const int theSize[2] = {3, 2};
    PageBuffer8 theBuffer(theSize, ClrDef(CS_DeviceGray));
    ClrComp theColour;
    theColour.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theColour.transparent(0.5, 1, 1);
    theBuffer.erase(&theColour, nullptr, nullptr);
    ColourSink theSink;
    ScanAlClr8 theRow;
    renderPageBuffer8(theBuffer, 6, 7, &theSink, theRow);
    // Shifted to columns 6..8 and rows 7..8 of an 8 x 8 renderer: columns 6, 7 of row 7 are left.
    ASSERT_EQ(theSink.rows.size(), 1u);
    EXPECT_EQ(theSink.rows[0][0], 7);
    EXPECT_EQ(theSink.rows[0][1], 6);
    EXPECT_EQ(theSink.rows[0][2], 7);
    theSink.rows.clear();
    renderPageBuffer8(theBuffer, -3, 0, &theSink, theRow);  // fully to the left: nothing
    EXPECT_TRUE(theSink.rows.empty());
}

TEST(ClrLookupRen, OneBitSourcesLookUpEntryZeroOrOne) {
    const int theSize[2] = {10, 2};
    PageBufferBW theBits(theSize, ClrDef(CS_DeviceGray), false);
    theBits.erase(nullptr, nullptr, nullptr);
    theBits.markSpan(0, 2, 4);
    ClrLookupRen theLookup(ClrDef(CS_DeviceRGB), &theBits);
    const uint8_t kTables[3][256] = {{10, 20}, {30, 40}, {50, 60}};
    for (int c = 0; c < 3; ++c) theLookup.setTable(c, kTables[c]);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceGray, 3), 10, RowAlloc::Yes);
    theRow.setcover(1, 5, 0);
    ASSERT_EQ(theLookup.getclr8(&theRow), 1);
    EXPECT_EQ(theRow.mDef.space(), CS_DeviceRGB);
    std::vector<int> theSeen;
    for (int x = 1; x <= 5; ++x) theSeen.insert(theSeen.end(), {theRow.mData[x], theRow.mPlane[0][x], theRow.mPlane[1][x], theRow.mPlane[2][x]});
    EXPECT_EQ(theSeen, (std::vector<int>{128, 10, 30, 50, 128, 20, 40, 60, 128, 20, 40, 60, 128, 20, 40, 60, 128, 10, 30, 50}));
    theRow.mY = 2;  // below the source
    EXPECT_EQ(theLookup.getclr8(&theRow), 0);
}

const QPSMatrix kIdentity(1, 0, 0, 1, 0, 0);

// A mask image of 2 x 1 samples on device columns 0..3 and rows 0..1, its samples in a buffer of the
// kind the image reader makes: full and half for the gray and alpha-only kinds, set and clear for a
// stencil.
Ref<ImageRaster> maskImage(BufferKind inKind) {
    const QPSMatrix theCtm(2, 0, 0, 2, 0, 0);
    auto theImage = makeRef<ImageRaster>(2, 1, kIdentity, theCtm, inKind == kBufferSample ? 1 : 0, 8, 0, 1, 8);
    const int theSize[2] = {2, 1};
    if (inKind == kBufferSample) {
        auto theSamples = std::make_unique<SampleBuffer>(theSize, ClrDef(CS_DeviceGray), 8, 0);
        theSamples->plane(0)[0] = 255;
        theSamples->plane(0)[1] = 127;
        theImage->samples = std::move(theSamples);
    } else if (inKind == kBuffer8) {
        auto theSamples = std::make_unique<PageBuffer8>(theSize, ClrDef());
        theSamples->erase(nullptr, nullptr, nullptr);
        theSamples->alphaPlane()[0] = 128;
        theSamples->alphaPlane()[1] = 64;
        theImage->samples = std::move(theSamples);
    } else {
        auto theSamples = std::make_unique<PageBufferBW>(theSize, ClrDef(), true);
        theSamples->erase(nullptr, nullptr, nullptr);
        theSamples->markSpan(0, 0, 0);
        theImage->samples = std::move(theSamples);
    }
    return theImage;
}

TEST(ImagePixRen, ScalesCoverageByTheMaskImagesSamples) {
    const struct {
        BufferKind kind;
        std::vector<int> alpha, spans, bits;
    } kCases[] = {
        {kBufferSample, {128, 128, 50, 50}, {128, 64, 64}, {0, 128, 0, 64}},
        {kBuffer8, {128, 128, 50, 50}, {128, 64, 64}, {0, 128, 0, 64}},
        {kBufferBW, {128, 128, 0, 0}, {128, 0, 0}, {0, 128, 0, 0}},
    };
    for (const auto& theCase : kCases) {
        SCOPED_TRACE(theCase.kind);
        const Ref<ImageRaster> theImage = maskImage(theCase.kind);
        RecordingSink theSink(10, 10);
        ImagePixRen theMask(&theSink);
        theMask.setSource(theImage.get(), kIdentity);
        // alpha x (sample + 1) >> 8 over the columns the image covers.
        uint8_t theAlpha[10] = {128, 128, 100, 100, 100, 100};
        ScanAl8 theRow(10);
        theRow.mData = theAlpha;
        theRow.setcover(0, 5, 1);
        theMask.renderalpha(&theRow);
        theRow.mData = nullptr;
        ASSERT_EQ(theSink.alphaRows.size(), 1u);
        EXPECT_EQ(theSink.alphaRows[0].last, 3);
        EXPECT_EQ(theSink.alphaRows[0].alpha, theCase.alpha);
        // Spans take (sample + 1) >> 1; a span outside the image passes nothing.
        SpanBatch theBatch;
        theBatch.spans[theBatch.count++] = {0, kSpanBetweenCrossings, 1.0, 8.0};
        theBatch.spans[theBatch.count++] = {2, kSpanBetweenCrossings, 0.0, 8.0};
        theMask.renderspans(&theBatch);
        ASSERT_EQ(theSink.alphaRows.size(), 2u);
        EXPECT_EQ(theSink.alphaRows[1].first, 1);
        EXPECT_EQ(theSink.alphaRows[1].alpha, theCase.spans);
        // One-bit rows: only the set bits; a row without one passes nothing.
        uint8_t theBits[2] = {0x50, 0};
        ScanAlBW theBW(theBits, 0, 0, 3);
        theBW.init(10);
        theMask.renderbwal(&theBW);
        ASSERT_EQ(theSink.alphaRows.size(), 3u);
        EXPECT_EQ(theSink.alphaRows[2].alpha, theCase.bits);
        theBits[0] = 0;
        theMask.renderbwal(&theBW);
        EXPECT_EQ(theSink.alphaRows.size(), 3u);
    }
}

TEST(ImagePixRen, ColourRowsKeepTheirColour) {
    const Ref<ImageRaster> theImage = maskImage(kBufferSample);
    ColourSink theSink;
    ImagePixRen theMask(&theSink);
    theMask.setSource(theImage.get(), kIdentity);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceGray), 8, RowAlloc::Yes);
    theRow.setcover(1, 6, 0);
    for (int x = 0; x < 8; ++x) theRow.mData[x] = 128, theRow.mPlane[0][x] = uint8_t(10 * x);
    theMask.rendercolor(&theRow);
    ASSERT_EQ(theSink.rows.size(), 1u);
    EXPECT_EQ(theSink.rows[0], (std::vector<int>{0, 1, 3, 128, 10, 64, 20, 64, 30}));
    ImagePixRen theEmpty(&theSink);
    theEmpty.setSource(nullptr, kIdentity);
    theEmpty.rendercolor(&theRow);
    EXPECT_EQ(theSink.rows.size(), 1u) << "no mask image: nothing passes";
}

// Records the 16-bit rows that reach it: y, first, last, then per column shape, first alpha, second
// alpha and the components.
struct Sink16 : RecordingSink {
    Sink16() : RecordingSink(8, 8) {}
    std::vector<std::vector<int>> rows;
    void record(const ScanAlClr16* inRow, int inComps) {
        std::vector<int> theRow{inRow->mY, inRow->mFirst, inRow->mLast};
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) {
            theRow.insert(theRow.end(), {inRow->mShape[x], inRow->mAlpha1[x], inRow->mAlpha2[x]});
            for (int p = 0; p < inComps; ++p) theRow.push_back(inRow->mPlane[p][x]);
        }
        rows.push_back(theRow);
    }
    using RecordingSink::renderalpha;
    void renderalpha(const ScanAl16* inRow) override { record(static_cast<const ScanAlClr16*>(inRow), 0); }
    void rendercolor(const ScanAlClr16* inRow) override { record(inRow, inRow->mDef.ncomp()); }
};

TEST(MaskPixRen16, ScalesShapeAndAlphaByTheirOwnPlanes) {
    // Two samples on columns 0..1 and 2..3: shape whole and alpha a quarter, then shape and alpha half.
    const int theSize[2] = {2, 1};
    PageBuffer16 theMask(theSize, ClrDef());
    theMask.erase(nullptr, nullptr, nullptr);
    theMask.ensureRow(0);
    const uint16_t kShape[2] = {0x8000, 0x4000}, kAlpha[2] = {0x2000, 0x4000};
    for (int x = 0; x < 2; ++x) theMask.planeA(0)[x] = kShape[x], theMask.planeB(0)[x] = kAlpha[x];
    Sink16 theSink;
    MaskPixRen16 theStage(&theSink, &theMask, maskMap());
    // An 8-bit colour row: components x 257, shape and alphas the row's alpha scaled.
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceGray), 8, RowAlloc::Yes);
    theRow.setcover(1, 6, 0);
    for (int x = 0; x < 8; ++x) theRow.mData[x] = 64, theRow.mPlane[0][x] = 2;
    theStage.rendercolor(&theRow);
    // A 16-bit one: each plane scaled by its own.
    ScanAlClr16 theRow16;
    theRow16.init(ClrDef(CS_DeviceGray), 8, RowAlloc::Yes);
    theRow16.setcover(3, 3, 1);
    theRow16.mShape[3] = 0x8000, theRow16.mAlpha1[3] = 0x6000, theRow16.mAlpha2[3] = 0x4000, theRow16.mPlane[0][3] = 999;
    theStage.rendercolor(&theRow16);
    // Spans take the mask's planes; a span below the mask passes nothing.
    SpanBatch theBatch;
    theBatch.spans[theBatch.count++] = {0, kSpanBetweenCrossings, 0.0, 1.0};
    theBatch.spans[theBatch.count++] = {4, kSpanBetweenCrossings, 0.0, 1.0};
    theStage.renderspans(&theBatch);
    const std::vector<std::vector<int>> kExpected = {
        {0, 1, 3, 0x4000, 0x1000, 0x1000, 514, 0x2000, 0x2000, 0x2000, 514, 0x2000, 0x2000, 0x2000, 514},
        {1, 3, 3, 0x4000, 0x3000, 0x2000, 999},
        {0, 0, 1, 0x8000, 0x2000, 0x2000, 0x8000, 0x2000, 0x2000},
    };
    EXPECT_EQ(theSink.rows, kExpected);
}

}  // namespace
