// The buffers at the ends of render chains: the 16-bit page and group buffer, image samples, soft
// masks and the one-row sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QuadScan.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SMaskBuffer.h"
#include "pssrc/raster/SampleBuffer.h"
#include "pssrc/raster/ScanLineSink.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Components are stored in the order given, so callers list at most as many as the space has.
// Opacity comes before shape here, because tests vary it more often, while ClrBlend takes the
// shape first.
ClrComp colour(ClrSpace inSpace, std::initializer_list<double> inValues, double inOpacity = 1, double inShape = 1) {
    ClrComp theColour;
    theColour.initonly(ClrDef(inSpace), ClrBlend(inShape, inOpacity));
    int i = 0;
    for (double v : inValues) theColour.mComp[i++] = v;
    return theColour;
}

// The cast is unchecked and relies on depth 16 producing a PageBuffer16. A refused allocation
// passes through as a null pointer, which the caller has to test before use.
std::unique_ptr<PageBuffer16> page16(ClrSpace inSpace, int w, int h) {
    const int theSize[2] = {w, h};
    return std::unique_ptr<PageBuffer16>(static_cast<PageBuffer16*>(makePageBuffer(ClrDef(inSpace), theSize, 16)));
}

// Both bounds are inclusive. The span ends at x1 + 0.5, inside the last pixel, so 1 to 2 becomes
// 1.0 to 2.5 and paints pixels 1 and 2 but not 3. One batch carries all the rows, with no check of
// its capacity, so keep the rectangles low.
void fillRect(RenProc& ioRen, int x0, int x1, int y0, int y1) {
    SpanBatch theBatch;
    for (int y = y0; y <= y1; ++y) theBatch.spans[theBatch.count++] = {y, kSpanBetweenCrossings, double(x0), x1 + 0.5};
    ioRen.renderspans(&theBatch);
}

TEST(PageBuffer16, RowsAreErasedWhenFirstRead) {
    auto thePage = page16(CS_DeviceRGB, 4, 3);
    ASSERT_NE(thePage, nullptr);
    EXPECT_EQ(thePage->bufferType(), kBuffer16);
    const ClrComp theErase = colour(CS_DeviceRGB, {1, 0.5, 0}, 0.5);
    thePage->erase(&theErase, nullptr, nullptr);
    // Erasing only records the colour. A row becomes valid when it is first read, and reading row
    // 1 must leave row 2 pending.
    EXPECT_FALSE(thePage->rowValid(1));
    const ScanAlClr8* theRow = thePage->getclr8(1);
    ASSERT_NE(theRow, nullptr);
    EXPECT_TRUE(thePage->rowValid(1));
    EXPECT_FALSE(thePage->rowValid(2));
    EXPECT_EQ(theRow->mData[0], 0) << "plane C of a fresh row";
    EXPECT_EQ(theRow->mPlane[0][0], 255);
    EXPECT_EQ(theRow->mPlane[1][0], 127) << "0x8000 x 255 + 255 >> 16";
    EXPECT_EQ(theRow->mPlane[2][0], 0);
    // Full alpha is 0x8000 in the 16-bit planes, so opacity 0.5 at shape 1 gives 0x4000.
    EXPECT_EQ(thePage->planeA(1)[3], 0x4000) << "plane A takes the erase colour's alpha";
    // The page has rows 0 to 2; the first row past the end and a negative row both give null.
    EXPECT_EQ(thePage->getclr8(3), nullptr);
    EXPECT_EQ(thePage->getclr16(-1), nullptr);
    BufferInfo theInfo;
    thePage->getInfo(&theInfo);
    EXPECT_EQ(theInfo.flags, 14);
    EXPECT_EQ(theInfo.rowBytes, 6 * 4);
    EXPECT_EQ(theInfo.bits, 16);
}

TEST(PageBuffer16, DeliversRowsInTheHostsOrderAndAlphaAtBothDepths) {
    auto thePage = page16(CS_DeviceRGB, 3, 1);
    const ClrComp theErase = colour(CS_DeviceRGB, {0.0, 0.5, 1.0});
    thePage->erase(&theErase, nullptr, nullptr);
    // The range is inclusive, so two pixels of three components fill the six entries of each
    // output array.
    const int theRange[2] = {1, 2};
    // Each entry names the page component to put in that output position. The erase colour 0, 0.5,
    // 1 therefore comes out as 1, 0.5, 0 for each pixel.
    const int theOrder[3] = {2, 1, 0};
    uint8_t theRow8[6];
    uint16_t theRow16[6];
    ASSERT_EQ(thePage->getScanLine(0, theRange, theOrder, theRow8), 1);
    ASSERT_EQ(thePage->getScanLine16(0, theRange, theOrder, theRow16), 1);
    EXPECT_EQ(std::vector<int>(theRow8, theRow8 + 6), (std::vector<int>{255, 127, 0, 255, 127, 0}));
    EXPECT_EQ(std::vector<int>(theRow16, theRow16 + 6), (std::vector<int>{65535, 32768, 0, 65535, 32768, 0}));
    uint8_t theAlpha8[2];
    uint16_t theAlpha16[2];
    ASSERT_EQ(thePage->getAlphaScanBuffer8(0, theRange, theAlpha8), 1);
    ASSERT_EQ(thePage->getAlphaScanBuffer16(0, theRange, theAlpha16), 1);
    EXPECT_EQ(theAlpha8[0], 255);
    EXPECT_EQ(theAlpha16[0], 0xFFFF);
    // Component 5 does not exist in an RGB page, so the request is refused with 0. The row past
    // the end and the range starting beyond the last column are refused the same way.
    const int theBadOrder[3] = {0, 1, 5};
    EXPECT_EQ(thePage->getScanLine(0, theRange, theBadOrder, theRow8), 0);
    EXPECT_EQ(thePage->getScanLine(1, theRange, theOrder, theRow8), 0);
    const int theOutside[2] = {3, 9};
    EXPECT_EQ(thePage->getScanLine16(0, theOutside, theOrder, theRow16), 0);
}

TEST(PageBuffer16, AGroupStartsFromItsBackdropOnlyInTheSameSpace) {
    auto theParent = page16(CS_DeviceRGB, 4, 2);
    theParent->erase(nullptr, nullptr, nullptr);
    // The renderer is given the parent's raw pointer, so the page has to outlive it.
    BlendRen16 theRen(theParent.get());
    const ClrComp theRed = colour(CS_DeviceRGB, {1, 0, 0});
    theRen.setcolor(&theRed);
    fillRect(theRen, 0, 3, 0, 0);
    const ClrComp theBlue = colour(CS_DeviceRGB, {0, 0, 1}, 0.25);
    struct Case {
        ClrSpace space;
        int red;    // first component of row 0 after setBackdrop
        int shape;  // plane A: nothing painted in the group from a backdrop, the erase colour's alpha without one
        int total;  // plane B: the backdrop's total alpha, the erase colour's alpha without one
    };
    // The RGB group copies the parent's opaque red, while the CMYK group refuses the backdrop and
    // keeps its own erase colour, whose opacity 0.25 becomes 0x2000.
    for (const Case& c : {Case{CS_DeviceRGB, 0xFFFF, 0, 0x8000}, Case{CS_DeviceCMYK, 0, 0x2000, 0x2000}}) {
        auto theGroup = page16(c.space, 4, 2);
        theGroup->erase(&theBlue, nullptr, nullptr);
        // Set before any group row is read, because a row takes its starting content at the first
        // read.
        theGroup->setBackdrop(theParent.get());
        EXPECT_EQ(theGroup->backdrop() != nullptr, c.space == CS_DeviceRGB);
        const ScanAlClr16* theRow = theGroup->getclr16(0);
        EXPECT_EQ(theRow->mPlane[0][1], c.red);
        EXPECT_EQ(theRow->mShape[1], c.shape);
        // Plain paint alpha starts at 0 in both cases: the backdrop counts towards the total but
        // not as something painted in the group.
        EXPECT_EQ(theRow->mAlpha1[1], 0);
        EXPECT_EQ(theRow->mAlpha2[1], c.total);
    }
}

TEST(PageBuffer16, FlatteningBlendsThePaintOverTheColour) {
    auto thePage = page16(CS_DeviceGray, 4, 2);
    thePage->erase(nullptr, nullptr, nullptr);
    BlendRen16 theRen(thePage.get());
    const ClrComp theBlack = colour(CS_DeviceGray, {0}, 0.25);
    theRen.setcolor(&theBlack);
    fillRect(theRen, 1, 2, 0, 0);
    const ClrComp theWhite = colour(CS_DeviceGray, {1});
    // Only the dirty rectangle left by fillRect is flattened, here pixels 1 and 2 of row 0. Those
    // pixels also become fully opaque, whatever alpha they had.
    thePage->fillDirty(theWhite);
    const ScanAlClr16* theRow = thePage->getclr16(0);
    // A quarter of black over white: (0x2000 x 0 + 0x6000 x 65535) >> 15.
    EXPECT_EQ(theRow->mPlane[0][1], 49151);
    EXPECT_EQ(theRow->mPlane[0][0], 0) << "outside the dirty rectangle";
    EXPECT_EQ(theRow->mAlpha1[1], 0x8000);
    EXPECT_EQ(theRow->mShape[2], 0x8000);
    EXPECT_EQ(thePage->getclr8(1)->mData[1], 0) << "row 1 was not dirty";

    // compositeBackdrop does the same over the whole page: a fresh row takes the colour.
    thePage->compositeBackdrop(theWhite, nullptr);
    // Nothing was painted in row 1, so the whole weight goes to the white.
    EXPECT_EQ(thePage->getclr16(1)->mPlane[0][3], 0xFFFF);
    // Pixel 1 was already opaque after fillDirty, so compositing a second time leaves no weight
    // for the colour and the value stays.
    EXPECT_EQ(thePage->getclr16(0)->mPlane[0][1], 49151);
}

// Records 16-bit rows: y, first, last and the first component.
class Row16Recorder : public RenProc {
public:
    // Logged together with the rows, so a test also sees that the range is announced before the
    // first of them.
    void setrange(int inY0, int inY1) override {
        std::ostringstream theText;
        theText << "range " << inY0 << ".." << inY1;
        log.push_back(theText.str());
    }
    // Values are cut to their high byte: a component of 0.5 (0x8000) and full alpha (0x8000) both
    // print as 128. Columns are not printed, so a position shows only through the order of the
    // entries.
    void rendercolor(const ScanAlClr16* inRow) override {
        std::ostringstream theText;
        theText << "row " << inRow->mY << ":";
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theText << " " << (inRow->mPlane[0][x] >> 8) << "/" << (inRow->mAlpha2[x] >> 8);
        log.push_back(theText.str());
    }
    // The separate prefix keeps an alpha row from passing for a colour row in the comparison.
    void renderalpha(const ScanAl16* inRow) override {
        std::ostringstream theText;
        theText << "alpha " << inRow->mY << ":";
        for (int x = inRow->mFirst; x <= inRow->mLast; ++x) theText << " " << (inRow->mAlpha2[x] >> 8);
        log.push_back(theText.str());
    }
    std::vector<std::string> log;
};

TEST(PageBuffer16, ReplaysTheDirtyRowsAndLendsItsRows) {
    auto thePage = page16(CS_DeviceGray, 5, 4);
    thePage->erase(nullptr, nullptr, nullptr);
    BlendRen16 theRen(thePage.get());
    const ClrComp theGrey = colour(CS_DeviceGray, {0.5});
    theRen.setcolor(&theGrey);
    fillRect(theRen, 1, 2, 1, 2);
    Row16Recorder theTarget;
    // Replay sends the dirty rows trimmed to the dirty columns, hence two entries per row rather
    // than five.
    thePage->replay(&theTarget);
    EXPECT_EQ(theTarget.log, (std::vector<std::string>{"range 1..2", "row 1: 128/128 128/128", "row 2: 128/128 128/128"}));

    // renclrspan: the caller's row, its alpha lowered to plane B and with this buffer's colour.
    theTarget.log.clear();
    ScanAlClr16 theRow(ClrDef(CS_DeviceGray), 6);
    theRow.manageMem();
    // The arguments are first column, last column and row, so this row lies at y 4.
    theRow.setcover(0, 5, 4);
    for (int x = 0; x < 6; ++x) theRow.mShape[x] = theRow.mAlpha1[x] = theRow.mAlpha2[x] = 0x4000, theRow.mPlane[0][x] = 0;
    // The origin places the buffer's pixel (0, 0) at (1, 3). Row 4 therefore reads buffer row 1,
    // and x 2 and 3 meet the painted pixels 1 and 2. The range limits the output to x 1 to 4,
    // where the two outer pixels find no paint and come out as 0/0.
    const int theOrigin[2] = {1, 3}, theRange[2] = {1, 4};
    thePage->renclrspan(theOrigin, theRange, &theRow, &theTarget);
    EXPECT_EQ(theTarget.log, (std::vector<std::string>{"row 4: 0/0 128/64 128/64 0/0"}));
    EXPECT_EQ(theRow.mAlpha2[1], 0x4000) << "the caller's row is lent, not changed";
    // Row 9 maps to buffer row 6, past the four rows, so nothing is sent and the log keeps its
    // single entry.
    theRow.mY = 9;
    thePage->renclrspan(theOrigin, theRange, &theRow, &theTarget);
    EXPECT_EQ(theTarget.log.size(), 1u);
}

TEST(PageBuffer16, ReducesFourByFourBlocks) {
    auto thePage = page16(CS_DeviceGray, 8, 4);
    const ClrComp theWhite = colour(CS_DeviceGray, {1}, 0);
    thePage->erase(&theWhite, nullptr, nullptr);
    // Left block: black at full shape and alpha on its top-left 2 x 2; right block untouched.
    for (int y = 0; y < 4; ++y) thePage->ensureRow(y);
    // The planes are written directly, which is only sound once every row has been made valid; a
    // row still pending would be erased over these values at its first read.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            thePage->planeA(y)[x] = thePage->planeC(y)[x] = 0x8000;
            thePage->plane(0, y)[x] = 0;
        }
    }
    // Direct writes do not mark anything dirty, so the rectangle is set by hand. The reduction
    // divides it too: 0 to 7 by 0 to 3 becomes 0 to 1 by row 0.
    thePage->addDirty(0, 0, 7, 3);
    thePage->ssreduce(nullptr);
    const ScanAlClr16* theRow = thePage->getclr16(0);
    // Alpha: (8 + 14 + 14 + 28) x 0x8000 >> 8; the colour is the black the shape weighs.
    EXPECT_EQ(theRow->mAlpha1[0], 64 * 0x8000 >> 8);
    // Twelve of the sixteen pixels are white but have no shape, so they carry no weight in the
    // colour and the average stays pure black.
    EXPECT_EQ(theRow->mPlane[0][0], 0);
    EXPECT_EQ(theRow->mAlpha1[1], 0);
    EXPECT_EQ(theRow->mPlane[0][1], 0xFFFF) << "no shape at all: the erase colour";
    EXPECT_EQ(thePage->dirtyX1, 1);
    EXPECT_EQ(thePage->dirtyY1, 0);
}

TEST(SampleBuffer, PaintsSamplesMagnifiedThroughTheMapping) {
    struct Case {
        int bits;
        std::vector<uint8_t> row0, row1;  // packed samples of a 3 x 2 image
        std::vector<int> values;          // raw samples, row-major
    };
    // Samples are packed from the high bits down and each row starts on a new byte. At two bits
    // 0x6C is 01 10 11 00, giving 1, 2, 3 and two unused bits. Values are expected raw, not
    // stretched to 0 to 255.
    const Case kCases[] = {
        {8, {10, 20, 30}, {40, 50, 60}, {10, 20, 30, 40, 50, 60}},
        {4, {0x1F, 0x30}, {0xA5, 0xC0}, {1, 15, 3, 10, 5, 12}},
        {2, {0x6C}, {0xE4}, {1, 2, 3, 3, 2, 1}},
        {1, {0xA0}, {0x40}, {1, 0, 1, 0, 1, 0}},
    };
    for (const Case& c : kCases) {
        const int theSize[2] = {3, 2};
        SampleBuffer theSamples(theSize, ClrDef(CS_DeviceGray), c.bits, 0);
        // The planes are written next, so an invalid buffer has to stop the test here.
        ASSERT_TRUE(theSamples.valid());
        std::copy(c.row0.begin(), c.row0.end(), theSamples.plane(0));
        std::copy(c.row1.begin(), c.row1.end(), theSamples.plane(0) + theSamples.rowBytesOf());
        const int thePageSize[2] = {12, 8};
        std::unique_ptr<AABuffer> thePage(makePageBuffer(ClrDef(CS_DeviceGray), thePageSize, 8));
        thePage->erase(nullptr, nullptr, nullptr);
        QPSMatrix theScale(MATINIT_Ident);
        // The mapping works in sample units, so a scale of 4 makes the 3 x 2 image cover the 12 x
        // 8 page exactly.
        theScale.a = theScale.d = 4;
        theSamples.renbuffer8(theScale, QPSMatrix(MATINIT_Ident), thePage.get());
        for (int y = 0; y < 8; ++y) {
            const ScanAlClr8* theRow = thePage->getclr8(y);
            for (int x = 0; x < 12; ++x) {
                // Each sample fills a 4 x 4 block: pixel (5, 6) reads index 1 * 3 + 1 = 4, the
                // middle sample of the second row.
                EXPECT_EQ(theRow->mPlane[0][x], c.values[(y / 4) * 3 + x / 4]) << c.bits << " bits at " << x << "," << y;
                EXPECT_EQ(theRow->mData[x], 128) << "no mask: opaque";
            }
        }
    }
}

TEST(SampleBuffer, ColourKeysOnlyEightBitGray) {
    const int theSize[2] = {4, 1};
    SampleBuffer theGray(theSize, ClrDef(CS_DeviceGray), 8, SampleBuffer::kMaskPlane);
    const uint8_t kSamples[4] = {0, 9, 10, 200};
    std::copy(kSamples, kSamples + 4, theGray.plane(0));
    // Both ends of the key belong to it: 9 and 10 are masked out, while 0 and 200 stay opaque at
    // 128. The result is 4 for this four-sample image even though only two samples match.
    const int theKey[2] = {5, 10};
    EXPECT_EQ(theGray.applyColorKey(theKey), 4);
    EXPECT_EQ(std::vector<int>(theGray.maskPlane(), theGray.maskPlane() + 4), (std::vector<int>{128, 0, 0, 128}));
    for (auto [theDef, theBits] : {std::pair{ClrDef(CS_DeviceGray), 4}, std::pair{ClrDef(CS_DeviceRGB), 8}}) {
        SampleBuffer theOther(theSize, theDef, theBits, SampleBuffer::kMaskPlane);
        // 77 is a marker value. Unsupported formats must return 0 and leave the mask plane as it
        // was.
        std::fill_n(theOther.maskPlane(), theOther.rowBytesOf(), 77);
        EXPECT_EQ(theOther.applyColorKey(theKey), 0);
        EXPECT_EQ(theOther.maskPlane()[0], 77);
    }
    SampleBuffer theOdd(theSize, ClrDef(CS_DeviceGray), 3, 0);
    EXPECT_FALSE(theOdd.valid()) << "3 bits per sample";
    const std::unique_ptr<AABuffer> theCopy = theGray.clone();
    // Equal pointers mean that a write through either buffer is seen by the other.
    EXPECT_EQ(static_cast<SampleBuffer&>(*theCopy).plane(0), theGray.plane(0)) << "a clone shares the planes";
}

TEST(SampleBuffer, FetchesRowsThroughALookup) {
    const int theSize[2] = {4, 1};
    SampleBuffer theSamples(theSize, ClrDef(CS_DeviceGray), 2, SampleBuffer::kMaskPlane);
    theSamples.plane(0)[0] = 0x1B;  // 0 1 2 3
    // 0x3C holds the two-bit values 0, 3, 3, 0. The mask comes back raw in mData, without passing
    // through the lookup or being scaled to 128.
    theSamples.maskPlane()[0] = 0x3C;
    uint8_t theTable[256] = {};
    // 85 is 255 / 3, so the two-bit samples 0 to 3 spread over 0, 85, 170 and 255. Higher entries
    // stay zero because two bits cannot reach them.
    for (int i = 0; i < 4; ++i) theTable[i] = static_cast<uint8_t>(i * 85);
    SampleLookup theLookup;
    theLookup.def = ClrDef(CS_DeviceGray);
    theLookup.plane[0] = theTable;
    ScanAlClr8 theRow(ClrDef(CS_DeviceGray), 4);
    theRow.manageMem();
    theRow.setcover(0, 3, 0);
    PixelStepper theStep;
    // A step of 4096 advances one whole sample per pixel, so the four pixels read samples 0 to 3
    // in turn.
    theStep.du = 4096;
    theSamples.fetchRow(&theRow, &theLookup, &theStep);
    EXPECT_EQ(std::vector<int>(theRow.mPlane[0], theRow.mPlane[0] + 4), (std::vector<int>{0, 85, 170, 255}));
    EXPECT_EQ(std::vector<int>(theRow.mData, theRow.mData + 4), (std::vector<int>{0, 3, 3, 0}));
}

TEST(SMaskBuffer, ErasesToTheColoursAlphaAndReadsAsAlphaRows) {
    const int theSize[2] = {4, 2};
    struct Case {
        bool hasColour;
        double opacity, shape;
        int value;
    };
    // Without a colour the mask is erased to 0. Otherwise opacity scales 0x8000, and an opacity of
    // 3 is held at 0x8000, since larger values would exceed full alpha.
    for (const Case& c : {Case{false, 1, 1, 0}, Case{true, 0.5, 1, 0x4000}, Case{true, 1, 1, 0x8000}, Case{true, 3, 1, 0x8000}}) {
        SMaskBuffer theMask(theSize, false);
        ASSERT_EQ(theMask.bufferType(), kBufferSMask);
        const ClrComp theColour = colour(CS_DeviceGray, {0}, c.opacity, c.shape);
        theMask.erase(c.hasColour ? &theColour : nullptr, nullptr, nullptr);
        SMaskBuffer::Row theRow;
        ASSERT_TRUE(theMask.row(1, &theRow));
        EXPECT_EQ(theRow.values[3], c.value) << c.opacity;
    }
    SMaskBuffer theLum(theSize, true);
    theLum.erase(nullptr, nullptr, nullptr);
    ScanAlD theAlpha(4);
    theAlpha.manageMem();
    theAlpha.setcover(1, 2, 0);
    theAlpha.mAlpha1[1] = 0.25;
    theAlpha.mAlpha1[2] = 1;
    // Only columns 1 and 2 are covered, so the dirty rectangle must be just as wide and column 0
    // must still read as 0 afterwards.
    theLum.renderalpha(&theAlpha);
    EXPECT_EQ(theLum.dirtyX0, 1);
    EXPECT_EQ(theLum.dirtyX1, 2);
    ScanAlD theOut(4);
    theOut.manageMem();
    theOut.setcover(0, 3, 0);
    ASSERT_EQ(theLum.getalphaD(&theOut), 1);
    // 0.25 is stored as 0x2000 of 0x8000, so it survives the trip through the 16-bit mask exactly.
    EXPECT_EQ(theOut.mShape[1], 0.25) << "a luminosity mask scales the shape too";
    EXPECT_EQ(theOut.mAlpha2[2], 1.0);
    EXPECT_EQ(theOut.mAlpha1[0], 0.0);
    theOut.mY = 2;
    EXPECT_EQ(theLum.getalphaD(&theOut), 0);
    BufferInfo theInfo;
    theLum.getInfo(&theInfo);
    EXPECT_EQ(theInfo.flags, 2);
    // Four pixels at two bytes each.
    EXPECT_EQ(theInfo.rowBytes, 8);
}

TEST(ScanLineSink, EveryRowNumberMapsOntoItsOneRow) {
    const int theSize[2] = {5, 100};
    ScanLineSink theSink(theSize, ClrDef(CS_DeviceRGB));
    ASSERT_EQ(theSink.bufferType(), kBuffer16);
    ScanAlClr8* theRow = theSink.getclr8(70);
    ASSERT_NE(theRow, nullptr);
    // Rows 70 and 3 give the same pointer, so anything written for one row is seen under every
    // other. The height of 100 still bounds the request, which is why row 100 gives null.
    EXPECT_EQ(theRow, theSink.getclr8(3));
    EXPECT_EQ(theSink.getclr8(100), nullptr);
    EXPECT_EQ(theRow->mData[4], 0);
    const ClrComp theColour = colour(CS_DeviceRGB, {1, 0.5, 0}, 0.5);
    // The column range is inclusive and is cut to the row, so 3 to 99 erases columns 3 and 4 only.
    const int theCols[2] = {3, 99};
    theSink.erase(&theColour, nullptr, theCols);
    EXPECT_EQ(theRow->mData[2], 0);
    EXPECT_EQ(theRow->mData[4], 64);
    // Here 0.5 rounds up to 128, whereas the 16-bit page reads back as 127 at eight bits.
    EXPECT_EQ(theRow->mPlane[1][3], 128);
    // A range that starts past the last column must change nothing, not even clear the row; the
    // alpha of 64 from the previous erase shows it.
    const int thePast[2] = {5, 9};
    theSink.erase(nullptr, nullptr, thePast);
    EXPECT_EQ(theRow->mData[4], 64);

    // A renderer paints into it like into a page.
    BlendRen8 theRen(&theSink);
    const ClrComp theGreen = colour(CS_DeviceRGB, {0, 1, 0});
    theRen.setcolor(&theGreen);
    SpanBatch theBatch;
    // The span ends exactly at x 1, and pixel 1 is still painted, so a run includes the pixel its
    // end falls in.
    theBatch.spans[theBatch.count++] = {42, kSpanBetweenCrossings, 0, 1};
    theRen.renderspans(&theBatch);
    EXPECT_EQ(theRow->mPlane[1][0], 255);
    EXPECT_EQ(theRow->mData[1], 128);

    ScanAlClr16 theWide(ClrDef(CS_DeviceRGB), 5);
    theWide.manageMem();
    // Row 500 lies far beyond the height. The 16-bit read accepts it, while the double read below
    // refuses it until mY is brought into range.
    theWide.setcover(0, 4, 500);
    EXPECT_EQ(theSink.getclr16(&theWide), 1) << "for any row";
    EXPECT_EQ(theWide.mAlpha2[0], 0x8000);
    // Widening maps the 8-bit alpha range of 0 to 128 onto 0 to 0x8000, so 64 becomes 0x4000.
    // Colour bytes go from 255 to 0xFFFF.
    EXPECT_EQ(theWide.mAlpha2[4], 0x4000);
    EXPECT_EQ(theWide.mPlane[0][4], 0xFFFF);
    ScanAlClrD theDouble(ClrDef(CS_DeviceRGB), 5);
    theDouble.manageMem();
    theDouble.setcover(0, 4, 500);
    EXPECT_EQ(theSink.getclrD(&theDouble), 0) << "outside the height";
    theDouble.mY = 5;
    theDouble.mLast = 40;  // past the row's own end: filled only as far as it holds
    ASSERT_EQ(theSink.getclrD(&theDouble), 1);
    EXPECT_EQ(theDouble.mAlpha1[4], 0.5);
    EXPECT_EQ(theDouble.mPlane[1][0], 1.0);
    const std::unique_ptr<AABuffer> theClone = theSink.clone();
    EXPECT_EQ(theClone->getclr8(0)->mData[4], 0) << "a clone starts zeroed";
    BufferInfo theInfo;
    theSink.getInfo(&theInfo);
    EXPECT_EQ(theInfo.flags, 14);
    EXPECT_EQ(theInfo.rowBytes, 6 * 5);
}

TEST(RasterBuffers, HugeOrEmptySizesAreRefusedOrHarmless) {
    // The product is 2^60 pixels, which no 32-bit size can hold, so the size has to be checked
    // before anything is allocated.
    const int theHuge[2] = {1 << 30, 1 << 30};
    EXPECT_EQ(makePageBuffer(ClrDef(CS_DeviceCMYK), theHuge, 16), nullptr);
    const int theZero[2] = {0, 0};
    // Unlike a huge page, an empty one is created, but it has no rows to give. Reducing it must
    // simply do nothing.
    std::unique_ptr<AABuffer> theEmpty(makePageBuffer(ClrDef(CS_DeviceRGB), theZero, 16));
    ASSERT_NE(theEmpty, nullptr);
    EXPECT_EQ(theEmpty->getclr8(0), nullptr);
    theEmpty->ssreduce(nullptr);
    SampleBuffer theSamples(theHuge, ClrDef(CS_DeviceGray), 8, 0);
    EXPECT_FALSE(theSamples.valid());
    SMaskBuffer theMask(theHuge, false);
    // The mask has no failure result at construction, so erasing it must tolerate missing storage,
    // and the row request is what reports the failure.
    theMask.erase(nullptr, nullptr, nullptr);
    SMaskBuffer::Row theRow;
    EXPECT_FALSE(theMask.row(0, &theRow));
    ScanLineSink theSink(theZero, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(theSink.getclr8(0), nullptr);
    const int theSize[2] = {4, 4};
    // Five components are more than a 16-bit page accepts, so the size is not the reason for this
    // refusal.
    EXPECT_EQ(makePageBuffer(ClrDef(CS_DeviceN, 5), theSize, 16), nullptr);
    // INT32_MAX as the width overflows as soon as a 32-bit calculation rounds it up or multiplies
    // it.
    const int theWidest[2] = {INT32_MAX, 1 << 20};
    EXPECT_EQ(makeDeviceBuffer(ClrDef(CS_DeviceCMYK), theWidest, true), nullptr);
}

}  // namespace

namespace {

TEST(SampleBuffer, SupersampledPaintingKeepsInteriorsAndThresholdsEdges) {
    // A 2 x 1 gray image (raw 0 and 3, two bits) at 4x through a lookup to 0 and 255, from x = 1.25:
    // the interior pixels take the looked-up values; the edge columns, three quarters and one quarter
    // covered, are thresholded at half coverage.
    const int theSize[2] = {2, 1};
    SampleBuffer theSamples(theSize, ClrDef(CS_DeviceGray), 2, 0);
    // 0x30 is 00 11 00 00, so the two samples are 0 and 3, and the table turns them into 0 and
    // 255.
    theSamples.plane(0)[0] = 0x30;
    uint8_t theTable[256] = {};
    theTable[3] = 255;
    SampleLookup theLookup;
    theLookup.def = ClrDef(CS_DeviceGray);
    theLookup.plane[0] = theTable;
    const int thePageSize[2] = {12, 4};
    std::unique_ptr<AABuffer> thePage(makePageBuffer(ClrDef(CS_DeviceGray), thePageSize, 8));
    // Opacity 0 keeps the untouched pixels at alpha 0, which separates them from the ones the
    // image paints.
    const ClrComp theGrey = colour(CS_DeviceGray, {0.5}, 0);
    thePage->erase(&theGrey, nullptr, nullptr);
    QPSMatrix theImage(MATINIT_Ident);
    // The image covers x 1.25 to 9.25, with the samples meeting at 5.25. Pixel 3 lies wholly in
    // the first and pixel 7 in the second. Pixel 1 is three quarters covered and becomes opaque;
    // pixel 9 is one quarter covered and stays clear.
    theImage.a = 4, theImage.d = 4, theImage.e = 1.25;
    theSamples.renbuffer8AA(theImage, QPSMatrix(MATINIT_Ident), theLookup, thePage.get());
    const ScanAlClr8* theRow = thePage->getclr8(1);
    EXPECT_EQ(theRow->mPlane[0][3], 0);
    EXPECT_EQ(theRow->mData[3], 128);
    EXPECT_EQ(theRow->mPlane[0][7], 255);
    EXPECT_EQ(theRow->mData[7], 128);
    EXPECT_EQ(theRow->mData[1], 128);
    EXPECT_EQ(theRow->mPlane[0][1], 0);
    EXPECT_EQ(theRow->mData[9], 0);
    EXPECT_EQ(theRow->mData[11], 0);
    EXPECT_EQ(thePage->getclr8(3)->mData[5], 128) << "the last device row is emitted";
}

TEST(PageBufferBW, PaintsSixteenBitRowsAndLendsItsMask) {
    // A 3-component raster painted at 2x into a 16-bit page: ink bits give 0xFFFF, the rest 0.
    const int theSize[2] = {2, 1};
    PageBufferBW theRaster(theSize, ClrDef(CS_DeviceRGB), false);
    theRaster.erase(nullptr, nullptr, nullptr);
    // The first argument selects the plane and the high bit is the leftmost pixel: plane 0 has ink
    // at pixel 0, plane 2 at pixel 1.
    theRaster.row(0, 0)[0] = 0x80;
    theRaster.row(2, 0)[0] = 0x40;
    auto thePage = page16(CS_DeviceRGB, 4, 2);
    thePage->erase(nullptr, nullptr, nullptr);
    BlendRen16 theRen(thePage.get());
    const ClrComp theAny = colour(CS_DeviceRGB, {0, 0, 0});
    // The black set here must not show in the result, as the colours come from the raster's bits.
    theRen.setcolor(&theAny);
    QPSMatrix theScale(MATINIT_Ident);
    theScale.a = theScale.d = 2;
    theRaster.renbuffer16(theScale, QPSMatrix(MATINIT_Ident), &theRen);
    // At 2x, page columns 0 and 1 show raster pixel 0, and columns 2 and 3 show pixel 1. Row 1
    // repeats row 0.
    const ScanAlClr16* theRow = thePage->getclr16(1);
    EXPECT_EQ(theRow->mPlane[0][1], 0xFFFF);
    EXPECT_EQ(theRow->mPlane[2][1], 0);
    EXPECT_EQ(theRow->mPlane[0][2], 0);
    EXPECT_EQ(theRow->mPlane[2][3], 0xFFFF);
    EXPECT_EQ(theRow->mAlpha1[3], 0x8000);

    // renclrspan: the caller's row masked by the first plane placed at x 1, colours from the bits.
    Row16Recorder theTarget;
    ScanAlClr16 theLine(ClrDef(CS_DeviceRGB), 5);
    theLine.manageMem();
    theLine.setcover(0, 4, 0);
    for (int x = 0; x < 5; ++x) theLine.mShape[x] = theLine.mAlpha1[x] = theLine.mAlpha2[x] = 0x8000;
    // With the origin at x 1, column 1 reads raster pixel 0, which has ink in plane 0 and passes.
    // Column 2 reads pixel 1, whose ink is only in plane 2, so it is masked out. The other columns
    // fall outside the raster.
    const int theOrigin[2] = {1, 0}, theRange[2] = {0, 4};
    theRaster.renclrspan(theOrigin, theRange, &theLine, &theTarget);
    EXPECT_EQ(theTarget.log, (std::vector<std::string>{"row 0: 0/0 255/128 0/0 0/0 0/0"}));
}

TEST(AABuffer, TheBaseReportsWhatNoBufferOfItsKindPerforms) {
    PSContext theContext;
    // The scope makes this context's environment current, so the reports land where takeOutput can
    // fetch them. It has to last until the final check.
    const JobEnvironment::Scope theJob(theContext.environment());
    uint8_t theBlock[6] = {};
    // The buffer works on the caller's block instead of allocating its own, as the data check
    // below shows.
    AABuffer theBase(5, 3, theBlock, 4, AABuffer::kAllPlanes);
    EXPECT_EQ(theBase.data, theBlock);
    EXPECT_EQ(theBase.rowBytes, 3) << "(4 x 5 + 7) / 8";
    EXPECT_TRUE(theBase.dirtyEmpty());
    EXPECT_EQ(theBase.clrdef.ncomp(), 0);
    EXPECT_EQ(theBase.bufferType(), kBufferBase);
    const QPSMatrix theIdentity;
    const int theRange[2] = {0, 4};
    ScanAlClr16 theRow;
    struct Case {
        const char* report;
        std::function<void()> call;
    };
    // Each entry pairs a call with the name expected in its report. The names are compared
    // literally: renbuffer8AA without a table reports itself as renbuffer8, and the one with a
    // table adds "(tbl)".
    const Case kCases[] = {
        {"AABuffer::getAlphaScanBuffer8", [&] { EXPECT_EQ(theBase.getAlphaScanBuffer8(), nullptr); }},
        {"AABuffer::getAlphaScanBuffer8", [&] { EXPECT_EQ(theBase.getAlphaScanBuffer8(0, theRange, theBlock), 0); }},
        {"AABuffer::getAlphaScanBuffer16", [&] { EXPECT_EQ(theBase.getAlphaScanBuffer16(0, theRange, nullptr), 0); }},
        {"AABuffer::ssreduce", [&] { theBase.ssreduce(nullptr); }},
        {"AABuffer::ssreduce2char", [&] { theBase.ssreduce2char(); }},
        {"AABuffer::reduce2char", [&] { theBase.reduce2char(); }},
        {"AABuffer::reduce2whitechar", [&] { theBase.reduce2whitechar(); }},
        {"AABuffer::renclrspan", [&] { theBase.renclrspan(theRange, theRange, &theRow, &theBase); }},
        {"AABuffer::renbuffer8", [&] { theBase.renbuffer8(theIdentity, theIdentity, &theBase); }},
        {"AABuffer::renbuffer8AA(tbl)", [&] { theBase.renbuffer8AA(theIdentity, theIdentity, SampleLookup(), &theBase); }},
        {"AABuffer::renbuffer8", [&] { theBase.renbuffer8AA(theIdentity, theIdentity, &theBase); }},
        {"AABuffer::renbuffer16", [&] { theBase.renbuffer16(theIdentity, theIdentity, &theBase); }},
    };
    for (const Case& theCase : kCases) {
        theCase.call();
        // Taking the output also empties it, so each case sees only its own report.
        const std::string theOutput = theContext.takeOutput();
        // The comparison stops at the colon; whatever follows it in the report is left unchecked.
        const std::string thePrefix = std::string("STUBBED ") + theCase.report + " pssrc\\aabuffer:";
        EXPECT_EQ(theOutput.substr(0, thePrefix.size()), thePrefix) << theOutput;
        // Exactly one line per call: a method that reported twice, or reached a second reporting
        // method, would fail here.
        EXPECT_EQ(std::count(theOutput.begin(), theOutput.end(), '\n'), 1) << theOutput;
    }
    // What the base performs quietly: nothing, 0, or the dirty bounds divided by 4.
    theBase.erase(nullptr, nullptr, nullptr);
    EXPECT_EQ(theBase.applyColorKey(theRange), 0);
    EXPECT_EQ(theBase.getScanLine(0, theRange, nullptr, theBlock), 0);
    // The arguments are x0, y0, x1, y1. The right edge 9 is first cut to the last column, 4, so
    // dividing by 4 gives 1 and not 2; x0 1 and row 2 both become 0.
    theBase.addDirty(1, 2, 9, 2);
    theBase.dirtyDiv4();
    EXPECT_EQ(std::vector<int>({theBase.dirtyX0, theBase.dirtyX1, theBase.dirtyY0, theBase.dirtyY1}), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(theContext.takeOutput(), "");
}

}  // namespace
