// Which source pixel lands where: stretching, mirroring, clipping, world transforms and copies
// within one bitmap.
#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiTestDib.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

using namespace gditest;

namespace {

using Pixels = std::vector<uint32_t>;

// Values run left to right from the top row, whichever way the rows are stored, so a list reads
// like the picture.
void Load(TestDib& ioDib, std::initializer_list<uint32_t> inValues) { ioDib.SetAll(inValues); }

// One StretchBlt call along a single row, with y at 0 and both heights at 1. A negative width
// extends to the left of its start, so x = 3 with width -3 covers pixels 2, 1 and 0.
struct StretchCase {
    const char* what;
    int32_t sourceWidth;
    int32_t x, width, srcX, srcWidth;  // along one row
    int32_t destWidth;
    Pixels expected;  // 0 where nothing was copied
};

void PrintTo(const StretchCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class StretchRowTest : public ::testing::TestWithParam<StretchCase> {};

// Each destination pixel takes the source pixel under its centre.
TEST_P(StretchRowTest, PicksTheSourcePixelUnderEachCentre) {
    const StretchCase& c = GetParam();
    TestDib theSource(32, c.sourceWidth, 1);
    // Source pixels count from 1, so a 0 in the result marks a pixel the copy left alone.
    for (int32_t x = 0; x < c.sourceWidth; ++x) theSource.Set(x, 0, uint32_t(x + 1));
    TestDib theDest(32, c.destWidth, 1);
    // Clipped, out-of-range and empty rows must return true as well: having little or nothing to
    // copy is no failure.
    ASSERT_TRUE(StretchBlt(theDest.dc(), c.x, 0, c.width, 1, theSource.dc(), c.srcX, 0, c.srcWidth, 1, SRCCOPY));
    EXPECT_EQ(c.expected, theDest.GetAll());
}

// With both rows starting at 0, destination pixel x reads source position (x + 0.5) * srcWidth /
// width, rounded down. Three into two gives 0.75 and 2.25, hence pixels 0 and 2, values 1 and 3.
// Half as wide gives exactly 1.0 and 3.0, so a centre on a boundary takes the pixel to its right.
// Clipping must not change the scale: from x = -2, destination pixel 0 is the third of four and
// shows 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, StretchRowTest,
    ::testing::Values(StretchCase{"twice as wide", 2, 0, 4, 0, 2, 4, {1, 1, 2, 2}},
                      StretchCase{"half as wide", 4, 0, 2, 0, 4, 2, {2, 4}},
                      StretchCase{"three into two", 3, 0, 2, 0, 3, 2, {1, 3}},
                      StretchCase{"three into five", 3, 0, 5, 0, 3, 5, {1, 1, 2, 3, 3}},
                      StretchCase{"mirrored by the destination", 3, 3, -3, 0, 3, 3, {3, 2, 1}},
                      StretchCase{"mirrored by the source", 3, 0, 3, 3, -3, 3, {3, 2, 1}},
                      StretchCase{"mirrored twice", 3, 3, -3, 3, -3, 3, {1, 2, 3}},
                      StretchCase{"clipped at the destination's left", 4, -2, 4, 0, 4, 3, {3, 4, 0}},
                      StretchCase{"clipped at the destination's right", 4, 1, 4, 0, 4, 3, {0, 1, 2}},
                      StretchCase{"source beyond its bitmap leaves the pixels alone", 3, 0, 5, -1, 5, 5, {0, 1, 2, 3, 0}},
                      StretchCase{"empty source", 3, 0, 3, 0, 0, 3, {0, 0, 0}}));

TEST(BlitGeometryTest, StretchesBothAxes) {
    TestDib theSource(32, 2, 2, Rows::BottomUp);
    Load(theSource, {1, 2, 3, 4});
    TestDib theDest(32, 4, 3);
    // Three rows from two put the centres at 0.33, 1.0 and 1.67, so source row 1 is used twice.
    // The bottom-up source must not come out upside down.
    ASSERT_TRUE(StretchBlt(theDest.dc(), 0, 0, 4, 3, theSource.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ((Pixels{1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}), theDest.GetAll());  // rows 0, 1, 1
}

// With a rotating world transform the row y = 0 lands in the last column, top to bottom.
TEST(BlitGeometryTest, AWorldTransformRotatesTheCopy) {
    TestDib theSource(32, 3, 2);
    Load(theSource, {1, 2, 3, 4, 5, 6});
    TestDib theDest(32, 2, 3);
    ASSERT_TRUE(SetGraphicsMode(theDest.dc(), GM_ADVANCED));
    ASSERT_TRUE(SetWorldTransform(theDest.dc(), XFORM{0, 1, -1, 0, 2, 0}));  // (x, y) -> (2 - y, x)
    // The size given is that of the unrotated block. Value 4 at source (0, 1) has its centre (0.5,
    // 1.5) mapped to (0.5, 0.5), the first destination pixel.
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, 3, 2, theSource.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ((Pixels{4, 1, 5, 2, 6, 3}), theDest.GetAll());
}

TEST(BlitGeometryTest, AScalingWorldTransformStretchesABlockCopy) {
    TestDib theSource(32, 2, 2);
    Load(theSource, {1, 2, 3, 4});
    TestDib theDest(32, 5, 4);
    ASSERT_TRUE(SetGraphicsMode(theDest.dc(), GM_ADVANCED));
    // x maps to 2x + 1 and y to 2y, so the block covers columns 1 to 4 of the four rows and column
    // 0 keeps its 0.
    ASSERT_TRUE(SetWorldTransform(theDest.dc(), XFORM{2, 0, 0, 2, 1, 0}));
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, 2, 2, theSource.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ((Pixels{0, 1, 1, 2, 2, 0, 1, 1, 2, 2, 0, 3, 3, 4, 4, 0, 3, 3, 4, 4}), theDest.GetAll());
}

// A source transform may scale and translate; one that rotates is refused.
TEST(BlitGeometryTest, TheSourceTransformMayOnlyScale) {
    TestDib theSource(32, 4, 2);
    Load(theSource, {1, 2, 3, 4, 5, 6, 7, 8});
    TestDib theDest(32, 2, 1);
    ASSERT_TRUE(SetGraphicsMode(theSource.dc(), GM_ADVANCED));
    ASSERT_TRUE(SetWorldTransform(theSource.dc(), XFORM{2, 0, 0, 2, 0, 0}));
    // Logical (0.5, 0.5) and (1.5, 0.5) of the source are its pixels (1, 1) and (3, 1).
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, 2, 1, theSource.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ((Pixels{6, 8}), theDest.GetAll());

    // SetWorldTransform accepts the rotation; the refusal comes from BitBlt, when this context
    // serves as the source.
    ASSERT_TRUE(SetWorldTransform(theSource.dc(), XFORM{0, 1, -1, 0, 1, 0}));
    EXPECT_FALSE(BitBlt(theDest.dc(), 0, 0, 2, 1, theSource.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
}

struct OverlapCase {
    const char* what;
    int32_t width, height;
    int32_t x, y, w, h, srcX, srcY, srcW, srcH;
    Pixels expected;
};

void PrintTo(const OverlapCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

// A copy within one bitmap reads every source pixel before it is overwritten.
TEST_P(OverlapTest, CopiesWithinOneBitmapAsFromACopyOfIt) {
    const OverlapCase& c = GetParam();
    TestDib theDib(32, c.width, c.height);
    for (int32_t i = 0; i < c.width * c.height; ++i) theDib.Set(i % c.width, i / c.width, uint32_t(i + 1));
    ASSERT_TRUE(StretchBlt(theDib.dc(), c.x, c.y, c.w, c.h, theDib.dc(), c.srcX, c.srcY, c.srcW, c.srcH, SRCCOPY));
    EXPECT_EQ(c.expected, theDib.GetAll());
}

// Copying "down" from the top row first would overwrite the 3 before it is read, leaving 1 in the
// last row. "Up" breaks with the opposite order. Mirroring defeats both orders, since each half of
// the row is the source of the other.
INSTANTIATE_TEST_SUITE_P(
    Moves, OverlapTest,
    ::testing::Values(OverlapCase{"down", 1, 5, 0, 2, 1, 3, 0, 0, 1, 3, {1, 2, 1, 2, 3}},
                      OverlapCase{"up", 1, 5, 0, 0, 1, 3, 0, 2, 1, 3, {3, 4, 5, 4, 5}},
                      OverlapCase{"right", 5, 1, 1, 0, 4, 1, 0, 0, 4, 1, {1, 1, 2, 3, 4}},
                      OverlapCase{"left", 5, 1, 0, 0, 4, 1, 1, 0, 4, 1, {2, 3, 4, 5, 5}},
                      OverlapCase{"stretched over itself", 4, 1, 0, 0, 4, 1, 0, 0, 2, 1, {1, 1, 2, 2}},
                      OverlapCase{"mirrored over itself", 4, 1, 0, 0, 4, 1, 4, 0, -4, 1, {4, 3, 2, 1}},
                      OverlapCase{"diagonally", 3, 3, 1, 1, 2, 2, 0, 0, 2, 2, {1, 2, 3, 4, 1, 2, 7, 4, 5}}));

TEST(BlitGeometryTest, InvertingInPlaceInvertsEveryBit) {
    TestDib theDib(32, 2, 1);
    Load(theDib, {0x80112233, 0});
    // The top byte counts too: 0x80 becomes 0x7F although it is no part of the colour.
    ASSERT_TRUE(BitBlt(theDib.dc(), 0, 0, 2, 1, theDib.dc(), 0, 0, NOTSRCCOPY));
    EXPECT_EQ((Pixels{0x7FEEDDCC, 0xFFFFFFFF}), theDib.GetAll());
}

// Two DIB sections over one stretch of a file share their pixels: a copy between them must read the
// source before writing.
TEST(BlitGeometryTest, ACopyBetweenBitmapsSharingMemoryReadsFirst) {
    mvtest::TempDir theDir;
    int fd = open((theDir / "shared.dib").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // 2 x 2 pixels of 4 bytes fill the file exactly.
    ASSERT_EQ(0, ftruncate(fd, 16));
    FileSection theSection{fd, 0};
    BITMAPINFO theInfo = MakeInfo(32, 2, 2, Rows::TopDown);
    void* theBits = nullptr;
    HBITMAP theA = CreateDIBSection(theInfo, &theBits, &theSection);
    HBITMAP theB = CreateDIBSection(theInfo, nullptr, &theSection);
    close(fd);
    ASSERT_TRUE(theA && theB);
    uint32_t theValues[4] = {1, 2, 3, 4};
    std::memcpy(theBits, theValues, 16);
    HDC theDCA = CreateCompatibleDC(HDC()), theDCB = CreateCompatibleDC(HDC());
    HGDIOBJ theStockA = SelectObject(theDCA, theA), theStockB = SelectObject(theDCB, theB);
    ASSERT_TRUE(SetGraphicsMode(theDCB, GM_ADVANCED));
    ASSERT_TRUE(SetWorldTransform(theDCB, XFORM{0, 1, -1, 0, 2, 0}));
    // Writing pixel by pixel would put 3 into pixel 0 and so destroy the 1 that pixel 1 still
    // needs.
    ASSERT_TRUE(BitBlt(theDCB, 0, 0, 2, 2, theDCA, 0, 0, SRCCOPY));
    // The copy was written through theB but is read through theA's pointer, so this also shows
    // that the two share memory.
    std::memcpy(theValues, theBits, 16);
    EXPECT_EQ((Pixels{3, 1, 4, 2}), Pixels(theValues, theValues + 4));
    // Put the stock bitmaps back first, because a selected bitmap cannot be deleted.
    SelectObject(theDCA, theStockA);
    SelectObject(theDCB, theStockB);
    DeleteDC(theDCA);
    DeleteDC(theDCB);
    DeleteObject(theA);
    DeleteObject(theB);
}

}  // namespace
