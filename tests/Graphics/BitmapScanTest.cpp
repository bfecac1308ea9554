// Bitmap as a pipeline stage: rows into the pixels at each rotation and depth, and rows out of them.
#include "Graphics/Bitmap.h"

#include "platform/gdi/Gdi.h"
#include "tests/Graphics/BitmapTestSupport.h"
#include "tests/Utilities/Errors/EventFileFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace gdi = platform::gdi;
using namespace bmtest;

namespace {

// Fixture for the row tests and base of the parameterised ones. A test readies a bitmap with
// MakeBlack, feeds it rows, then reads the result with Reds or PixelAt. A counting row's reds
// start at 1, so a red of 0 marks a pixel that was not written.
class BitmapScanTest : public EventFileFixture {
protected:
    // A bitmap of the size whose pixels are all black and transparent.
    static void MakeBlack(Bitmap& ioBitmap, int32_t inWidth, int32_t inHeight, int32_t inDepth = 32) {
        // The background must be set before SetSize, because new pixels are painted with it as
        // they are made; left alone it would make them white.
        ColorRec theBlack;
        theBlack.SetRGB(0, 0, 0);
        ioBitmap.SetBackground(theBlack);
        ASSERT_EQ(0, ioBitmap.SetSize(inWidth, inHeight, inDepth, nullptr));
    }

    // The red byte of every pixel, row by row.
    static std::vector<std::vector<int>> Reds(Bitmap& inBitmap) {
        // Holds for 32-bit pixels, where red lies in bits 16 to 23 of the word: 0xFF0A1428 gives
        // 0x0A.
        std::vector<std::vector<int>> theReds(size_t(inBitmap.mHeight));
        for (int32_t y = 0; y < inBitmap.mHeight; ++y)
            for (int32_t x = 0; x < inBitmap.mWidth; ++x)
                theReds[size_t(y)].push_back(PixelAt(inBitmap, x, y) >> 16 & 0xFF);
        return theReds;
    }

    // A one-row picture whose pixels have reds 1, 2, ... and are opaque.
    static ScanAlClr8 CountingRow(int32_t inWidth, int32_t inY) {
        // Planes 0, 1 and 2 are red, green and blue, and mData is the coverage, where 128 is full.
        // The red is cut to a byte, so a row of 256 pixels ends in red 0.
        ScanAlClr8 theRow;
        theRow.init(ClrDef(CS_DeviceRGB, 3), inWidth, RowAlloc::Yes);
        for (int32_t x = 0; x < inWidth; ++x)
            theRow.mPlane[0][x] = uint8_t(x + 1), theRow.mPlane[1][x] = theRow.mPlane[2][x] = 0, theRow.mData[x] = 128;
        // The cover includes both its ends, hence inWidth - 1.
        theRow.setcover(0, inWidth - 1, inY);
        return theRow;
    }
};

// A 3 x 2 picture whose reds are 1 2 3 / 4 5 6.
Picture SixPixels() {
    // Green and blue are 10 and 20 times the red, so a test can work out the whole colour from the
    // red alone.
    Picture thePicture{3, 2, {}};
    for (uint8_t i = 1; i <= 6; ++i) thePicture.pixels.push_back({i, uint8_t(10 * i), uint8_t(20 * i), 128});
    return thePicture;
}

// The reds are listed by bitmap row, so the list has the shape of the turned picture.
struct RotationCase {
    int32_t rotation;
    std::vector<std::vector<int>> reds;
};

void PrintTo(const RotationCase& inCase, std::ostream* outStream) { *outStream << inCase.rotation; }

class RotationTest : public BitmapScanTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, RowsLandTurned) {
    const RotationCase& c = GetParam();
    Bitmap theBM;
    // A quarter turn swaps the sides: 90 % 180 and 270 % 180 are both 90, so the 3 x 2 picture
    // needs a 2 x 3 bitmap.
    bool theTurned = c.rotation % 180 != 0;
    MakeBlack(theBM, theTurned ? 2 : 3, theTurned ? 3 : 2);
    theBM.SetRotation(c.rotation);
    ASSERT_EQ(RowFlow::Continue, PushPicture(theBM, SixPixels()));
    EXPECT_EQ(c.reds, Reds(theBM));
    // Each pixel carries its own green and blue, and full alpha.
    for (int32_t y = 0; y < theBM.mHeight; ++y)
        for (int32_t x = 0; x < theBM.mWidth; ++x) {
            // Red 4 calls for green 40 and blue 80, which catches planes that were swapped or
            // moved apart.
            uint8_t r = uint8_t(c.reds[size_t(y)][size_t(x)]);
            EXPECT_EQ(BGRA(r, uint8_t(10 * r), uint8_t(20 * r), 255), PixelAt(theBM, x, y));
        }
}

// With W and H the bitmap's sides, picture pixel (x, y) lands at (W - 1 - y, x) for 90, (W - 1 -
// x, H - 1 - y) for 180 and (y, H - 1 - x) for 270. Red 6 is pixel (2, 1): at 90 degrees with W =
// 2 it lands at (0, 2).
INSTANTIATE_TEST_SUITE_P(Rotations, RotationTest,
                         ::testing::Values(RotationCase{0, {{1, 2, 3}, {4, 5, 6}}},
                                           RotationCase{90, {{4, 1}, {5, 2}, {6, 3}}},  // row 0 in the last column
                                           RotationCase{180, {{6, 5, 4}, {3, 2, 1}}},
                                           RotationCase{270, {{3, 6}, {2, 5}, {1, 4}}}));

struct ClipCase {
    int32_t rotation;
    std::vector<std::vector<int>> reds;  // a 2 x 2 bitmap after a 4-pixel row at y = 0
};

void PrintTo(const ClipCase& inCase, std::ostream* outStream) { *outStream << inCase.rotation; }

class ClipTest : public BitmapScanTest, public ::testing::WithParamInterface<ClipCase> {};

// The bitmap has room for two of the row's four pixels, so reds 3 and 4 must vanish. Without the
// cut they would run into the next pixel row or past the memory; the zeros in the expected reds
// show that the neighbours stayed black.
TEST_P(ClipTest, ARowWiderThanTheBitmapIsCutNotWrapped) {
    const ClipCase& c = GetParam();
    Bitmap theBM;
    MakeBlack(theBM, 2, 2);
    theBM.SetRotation(c.rotation);
    ScanAlClr8 theRow = CountingRow(4, 0);
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    EXPECT_EQ(c.reds, Reds(theBM));
}

// Positions count from the bitmap's sides, not from the row's width: at 180 degrees pixel x lands
// in column 1 - x, so red 1 goes to column 1, red 2 to column 0, and red 3 would need column -1.
INSTANTIATE_TEST_SUITE_P(Rotations, ClipTest,
                         ::testing::Values(ClipCase{0, {{1, 2}, {0, 0}}}, ClipCase{90, {{0, 1}, {0, 2}}},
                                           ClipCase{180, {{0, 0}, {2, 1}}}, ClipCase{270, {{2, 0}, {1, 0}}}));

// A row that misses the bitmap is no error: the answer is Continue, so the sender goes on and
// later rows can still land. The misses share one bitmap, and the look at the end shows that none
// left a mark.
TEST_F(BitmapScanTest, RowsOutsideThePixelsAreDropped) {
    Bitmap theBM;
    MakeBlack(theBM, 3, 2);
    std::vector<std::vector<int>> theEmpty = {{0, 0, 0}, {0, 0, 0}};
    for (int32_t y : {-1, 2}) {
        ScanAlClr8 theRow = CountingRow(3, y);
        EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow)) << y;
    }
    theBM.SetRotation(90);  // rows run down the 3 columns: y = 3 is past the last
    // At 90 degrees row y goes to column 2 - y, which is -1 for y = 3.
    ScanAlClr8 theRow = CountingRow(2, 3);
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    // At an angle that is no multiple of 90 a row has no place in the pixels, and it is dropped
    // with Continue like the others.
    theBM.SetRotation(45);
    theRow = CountingRow(3, 0);
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    EXPECT_EQ(theEmpty, Reds(theBM));
}

TEST_F(BitmapScanTest, ACoverStartingLeftOfZeroWritesItsVisiblePart) {
    Bitmap theBM;
    MakeBlack(theBM, 3, 1);
    ScanAlClr8 theRow = CountingRow(3, 0);
    // Columns -5 to -1 are skipped, and columns 0 and 1 take the plane entries of the same index.
    // The planes are indexed by column, not by distance from the start of the cover.
    theRow.setcover(-5, 1, 0);
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    theRow.setcover(2, 40, 0);  // beyond the row's own planes too
    // Replaces the counting red 3, so the result proves that the second push wrote column 2.
    theRow.mPlane[0][2] = 9;
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    EXPECT_EQ((std::vector<std::vector<int>>{{1, 2, 9}}), Reds(theBM));
}

TEST_F(BitmapScanTest, AlphaIsScaledIn) {
    Bitmap theBM;
    MakeBlack(theBM, 5, 1);
    ScanAlClr8 theRow = CountingRow(5, 0);
    // The expected values fit row alpha * 255 / 128 rounded down, with the row alpha capped at
    // 128: 64 gives 127.5, kept as 127, and 1 gives 1.99, kept as 1.
    const uint8_t theIn[5] = {128, 64, 1, 0, 200};
    std::copy_n(theIn, 5, theRow.mData);
    ASSERT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    const uint32_t theOut[5] = {255, 127, 1, 0, 255};  // above full coverage counts as full
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(theOut[x], PixelAt(theBM, x, 0) >> 24) << int(theIn[x]);
}

TEST_F(BitmapScanTest, AGrayRowGivesGrayPixels) {
    Bitmap theBM;
    MakeBlack(theBM, 2, 1);
    ScanAlClr8 theRow;
    // One component means one plane, whose level has to reach red, green and blue alike.
    theRow.init(ClrDef(CS_DeviceGray, 1), 2, RowAlloc::Yes);
    theRow.mPlane[0][0] = 0x40, theRow.mPlane[0][1] = 0xC0, theRow.mData[0] = theRow.mData[1] = 128;
    theRow.setcover(0, 1, 0);
    ASSERT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    EXPECT_EQ(BGRA(0x40, 0x40, 0x40, 255), PixelAt(theBM, 0, 0));
    EXPECT_EQ(BGRA(0xC0, 0xC0, 0xC0, 255), PixelAt(theBM, 1, 0));
}

// Stop says that the row itself cannot be used, unlike a well-formed row that merely misses the
// bitmap. A refused row leaves the pixels as they were.
TEST_F(BitmapScanTest, ARowWithoutItsPlanesStopsTheChain) {
    Bitmap theBM;
    MakeBlack(theBM, 2, 1);
    EXPECT_EQ(RowFlow::Stop, theBM.PutRowClr8(nullptr));
    ScanAlClr8 theTwo;
    theTwo.init(ClrDef(CS_DeviceRGB, 2), 2, RowAlloc::Yes);
    theTwo.setcover(0, 1, 0);
    EXPECT_EQ(RowFlow::Stop, theBM.PutRowClr8(&theTwo));
    ScanAlClr8 theBare(ClrDef(CS_DeviceRGB, 3), 2);  // no memory for its planes
    EXPECT_EQ(RowFlow::Stop, theBM.PutRowClr8(&theBare));
    EXPECT_EQ((std::vector<std::vector<int>>{{0, 0}}), Reds(theBM));
}

// The row is well formed, so it is dropped with Continue, just as one that falls outside a small
// bitmap.
TEST_F(BitmapScanTest, ABitmapWithoutPixelsDropsRows) {
    Bitmap theBM;
    ScanAlClr8 theRow = CountingRow(2, 0);
    EXPECT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
}

// One colour sent into a bitmap of the given depth, and what is left of it when GetPixel reads it
// back.
struct DepthCase {
    const char* what;
    int32_t depth;
    int32_t rotation;
    uint8_t r, g, b;
    uint32_t expected;  // GetPixel's red, green, blue high bytes as 0xRRGGBB
};

void PrintTo(const DepthCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class RowDepthTest : public BitmapScanTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(RowDepthTest, PixelsOfAnotherDepthTakeConvertedColours) {
    const DepthCase& c = GetParam();
    Bitmap theBM;
    MakeBlack(theBM, 3, 3, c.depth);
    theBM.SetRotation(c.rotation);
    ScanAlClr8 theRow = CountingRow(3, 1);
    theRow.mPlane[0][2] = c.r, theRow.mPlane[1][2] = c.g, theRow.mPlane[2][2] = c.b;
    ASSERT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    // Pixel 2 of row 1 lands at (2, 1) unturned, at (1, 2) turned by 90 degrees.
    IntPoint theWhere = c.rotation == 90 ? IntPoint{1, 2} : IntPoint{2, 1};
    ColorRec theColor;
    theBM.GetPixel(theWhere, theColor);
    // ColorRec channels are 16 bits wide and >> 8 takes the high byte. Packing the three into one
    // number makes a failure show the whole colour.
    EXPECT_EQ(c.expected, uint32_t(theColor.red >> 8) << 16 | uint32_t(theColor.green >> 8) << 8 | theColor.blue >> 8);
    // Nothing else of the row's neighbours moved.
    theBM.GetPixel({0, 0}, theColor);
    // (0, 0) lies neither in row 1 nor in column 1, so it must stay black at both rotations.
    EXPECT_EQ(0, theColor.red);
}

// 16 bits keep the top five of each channel and widen them again: 0x84 becomes 16 and returns as
// 16 * 8 + 4 = 0x84, 0x07 becomes 0, and 0xF8 becomes 31 and returns as 0xFF. The cube has steps
// of 0x33: 0x56 is 16 away from 0x66 but 35 from 0x33, so 0x66 wins. The gray level nearest to
// three channels is their mean, (0x12 + 0x34 + 0x56) / 3 = 0x34.
INSTANTIATE_TEST_SUITE_P(Depths, RowDepthTest,
                         ::testing::Values(DepthCase{"24 bits", 24, 0, 0x12, 0x34, 0x56, 0x123456},
                                           DepthCase{"24 bits turned", 24, 90, 0x12, 0x34, 0x56, 0x123456},
                                           DepthCase{"16 bits: 5-5-5", 16, 0, 0xFF, 0x84, 0x07, 0xFF8400},
                                           DepthCase{"16 bits turned", 16, 90, 0x08, 0x10, 0xF8, 0x0810FF},
                                           DepthCase{"8 bits: the nearest cube entry", 8, 0, 0x12, 0x34, 0x56,
                                                     0x003366},
                                           DepthCase{"8 bits turned", 8, 90, 0xF0, 0x10, 0x80, 0xFF0099},
                                           DepthCase{"gray: the nearest level", kGrayDepth, 0, 0x12, 0x34, 0x56,
                                                     0x343434},
                                           DepthCase{"1 bit: black or white", 1, 90, 0xC0, 0xC0, 0xC0, 0xFFFFFF}));

// --- Rows out ----------------------------------------------------------------------------------------

TEST_F(BitmapScanTest, Pushes32BitRowsWithAlphaScaledOut) {
    Bitmap theBM;
    MakeBlack(theBM, 4, 2);
    // The push scales alpha from 0..255 to 0..128, rounded to the nearest: 127 * 128 / 255 is 63.7
    // and gives 64, and 1 gives 0.502, which stays 1 rather than vanishing.
    const uint8_t theAlphas[4] = {255, 1, 127, 0};
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    // The values go straight into pixel row 1, one rowBytes past the base, so the push is tested
    // without relying on PutRowClr8.
    for (int32_t x = 0; x < 4; ++x) {
        uint32_t v = BGRA(uint8_t(x), uint8_t(10 + x), uint8_t(20 + x), theAlphas[x]);
        std::memcpy(thePixels.base + thePixels.rowBytes + 4 * x, &v, 4);
    }
    theBM.Unlock();
    RowSink theSink;
    theBM.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Continue, theBM.drawdownstream());
    EXPECT_EQ(1, theSink.begins);
    EXPECT_EQ(4, theSink.beginWidth);
    EXPECT_EQ(0, theSink.beginFirst);
    EXPECT_EQ(1, theSink.beginLast);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), theSink.ys);
    EXPECT_EQ(CS_DeviceRGB, theSink.defs[1].space());
    EXPECT_EQ(3, theSink.defs[1].ncomp());
    EXPECT_EQ(7, theSink.defs[1].mMask);
    EXPECT_EQ((std::vector<RowPixel>{{0, 10, 20, 128}, {1, 11, 21, 1}, {2, 12, 22, 64}, {3, 13, 23, 0}}),
              theSink.rows[1]);
}

// Rows written in and pushed out again keep their alpha: every 0..128 comes out as itself, and every
// 0..255 the pixels hold pushes out as the row that writes it back nearest (equal where a row can
// write it, one below otherwise).
TEST_F(BitmapScanTest, AlphaPushedOutIsTheInverseOfAlphaWrittenIn) {
    Bitmap theBM;
    MakeBlack(theBM, 256, 2);
    ScanAlClr8 theRow = CountingRow(256, 0);
    for (int32_t x = 0; x < 256; ++x) theRow.mData[x] = uint8_t(std::min(x, 128));
    ASSERT_EQ(RowFlow::Continue, theBM.PutRowClr8(&theRow));
    // Filled up to index 128. The entries behind it stay 0, and the bound begin() + 129 keeps them
    // out of the search below.
    std::vector<uint8_t> theWritten(256);  // the alpha each row value leaves in the pixels
    for (int32_t x = 0; x <= 128; ++x) theWritten[size_t(x)] = uint8_t(PixelAt(theBM, x, 0) >> 24);
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    for (int32_t x = 0; x < 256; ++x) thePixels.base[thePixels.rowBytes + 4 * x + 3] = uint8_t(x);
    theBM.Unlock();

    RowSink theSink;
    theBM.SetDownstream(&theSink);
    ASSERT_EQ(RowFlow::Continue, theBM.drawdownstream());
    ASSERT_EQ(2u, theSink.rows.size());
    for (int32_t x = 0; x <= 128; ++x) EXPECT_EQ(x, theSink.rows[0][size_t(x)].a) << "row alpha " << x;
    for (int32_t a = 0; a < 256; ++a) {
        const uint8_t v = theSink.rows[1][size_t(a)].a;
        ASSERT_LE(v, 128) << "pixel alpha " << a;
        const int theBack = theWritten[v];
        // 129 row alphas cannot reach 256 pixel alphas, so some have no exact source. With the
        // rounding down seen in AlphaIsScaledIn, row alpha 1 writes 1 and 2 writes 3; pixel alpha
        // 2 must then come out as 1, which writes back one below.
        const bool theWritable = std::find(theWritten.begin(), theWritten.begin() + 129, a) != theWritten.begin() + 129;
        EXPECT_EQ(theBack, theWritable ? a : a - 1) << "pixel alpha " << a;
    }
}

struct OutCase {
    const char* what;
    int32_t depth;
    std::vector<uint8_t> row;  // the bytes of pixel row 0
    ClrSpace space;
    std::vector<RowPixel> pushed;
};

void PrintTo(const OutCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class RowOutTest : public BitmapScanTest, public ::testing::WithParamInterface<OutCase> {};

TEST_P(RowOutTest, PushesOneRowKindPerDepth) {
    const OutCase& c = GetParam();
    Bitmap theBM;
    // The width comes from the number of expected pixels, not from the bytes, since a 4-bit row
    // holds two pixels in a byte.
    MakeBlack(theBM, int32_t(c.pushed.size()), 1, c.depth);
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    std::memcpy(thePixels.base, c.row.data(), c.row.size());
    theBM.Unlock();
    RowSink theSink;
    theBM.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Continue, theBM.drawdownstream());
    ASSERT_EQ(1u, theSink.rows.size());
    EXPECT_EQ(c.space, theSink.defs[0].space());
    EXPECT_EQ(c.pushed, theSink.rows[0]);
}

// 24-bit memory holds blue first, so bytes 1, 2, 3 come out as red 3, green 2, blue 1. Bytes 10 42
// are the word 0x4210, 16 in each channel, widened to 16 * 8 + 4 = 132. Indexed depths push the
// index itself as gray, without a look into the colour table, and 4-bit rows give the high half of
// the byte first.
INSTANTIATE_TEST_SUITE_P(
    Depths, RowOutTest,
    ::testing::Values(
        OutCase{"24 bits: opaque RGB", 24, {1, 2, 3, 4, 5, 6}, CS_DeviceRGB, {{3, 2, 1, 128}, {6, 5, 4, 128}}},
        OutCase{"16 bits: widened", 16, {0x00, 0x7C, 0x10, 0x42}, CS_DeviceRGB,
                {{255, 0, 0, 128}, {132, 132, 132, 128}}},
        OutCase{"8 bits: the indices", 8, {7, 200}, CS_DeviceGray, {{7, 7, 7, 128}, {200, 200, 200, 128}}},
        OutCase{"gray: the levels", kGrayDepth, {0, 255}, CS_DeviceGray, {{0, 0, 0, 128}, {255, 255, 255, 128}}},
        OutCase{"4 bits: the indices", 4, {0x5A}, CS_DeviceGray, {{5, 5, 5, 128}, {10, 10, 10, 128}}}));

// Ten pixels take two bytes: pixels 8 and 9 are the top two bits of 0xC0 and the other six bits
// are spare. The row arrives packed as it lies in memory, not widened to a byte a pixel.
TEST_F(BitmapScanTest, Pushes1BitRowsAsTheirBytes) {
    Bitmap theBM;
    MakeBlack(theBM, 10, 2, 1);
    LockedPixels thePixels;
    ASSERT_TRUE(theBM.Lock(thePixels));
    thePixels.base[thePixels.rowBytes] = 0xA5;
    thePixels.base[thePixels.rowBytes + 1] = 0xC0;
    theBM.Unlock();
    RowSink theSink;
    theBM.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Continue, theBM.drawdownstream());
    ASSERT_EQ(2u, theSink.bwRows.size());
    EXPECT_EQ((std::vector<uint8_t>{0xA5, 0xC0}), theSink.bwRows[1]);
    EXPECT_EQ(CS_DeviceGray, theSink.defs[1].space());
}

TEST_F(BitmapScanTest, AStopFromDownstreamEndsThePush) {
    Bitmap theBM;
    MakeBlack(theBM, 2, 5);
    RowSink theSink;
    theSink.stopAt = 2;
    theBM.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Stop, theBM.drawdownstream());
    // The bitmap has five rows, so the missing later ones show that the push heeds the answer from
    // downstream.
    EXPECT_EQ((std::vector<int32_t>{0, 1}), theSink.ys);
}

TEST_F(BitmapScanTest, NothingToPushToOrFrom) {
    Bitmap theBM;
    RowSink theSink;
    theBM.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Stop, theBM.drawdownstream());  // no pixels
    // The lack of pixels is noticed before the downstream stage is begun, so the sink is not left
    // with an opened picture that brings no rows.
    EXPECT_EQ(0, theSink.begins);
    Bitmap theAlone;
    MakeBlack(theAlone, 2, 2);
    EXPECT_EQ(RowFlow::Stop, theAlone.drawdownstream());  // no stage to take the rows
}

TEST_F(BitmapScanTest, ABitmapFeedsAnother) {
    Bitmap theSource, theSink;
    MakeBlack(theSource, 3, 2);
    ASSERT_EQ(RowFlow::Continue, PushPicture(theSource, SixPixels()));
    MakeBlack(theSink, 2, 3);
    // The turn belongs to the receiving bitmap: theSource sends its rows unturned, and they land
    // as in the 270 case of RotationTest.
    theSink.SetRotation(270);
    theSource.SetDownstream(&theSink);
    EXPECT_EQ(RowFlow::Continue, theSource.drawdownstream());
    EXPECT_EQ((std::vector<std::vector<int>>{{3, 6}, {2, 5}, {1, 4}}), Reds(theSink));
    EXPECT_EQ(BGRA(1, 10, 20, 255), PixelAt(theSink, 0, 2));
}

}  // namespace
