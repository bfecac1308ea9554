/*
 * Fills rectangles with FillSolidRect on small DIB sections and reads each pixel back raw through
 * TestDib, so a bitmap with a colour table yields an index and not a colour. The parameterized
 * test sets a known old value first and then checks covered and uncovered pixels alike, once per
 * depth. The single tests turn to clipping, world transforms, a bad handle and empty rectangles,
 * where the bitmap must keep the zeros it was created with.
 */
#include "platform/gdi/GdiFill.h"

#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiTestDib.h"

#include <gtest/gtest.h>

using namespace gditest;

namespace {

struct FillCase {
    const char* what;
    uint32_t bits;
    std::vector<RGBQUAD> colors;
    COLORREF color;
    uint32_t raw;  // the value every filled pixel holds
};

// GoogleTest finds this by argument-dependent lookup and prints the description for a failing case
// instead of a dump of its bytes.
void PrintTo(const FillCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class FillDepthTest : public ::testing::TestWithParam<FillCase> {};

// A 5 x 4 bitmap holding 7 everywhere; (1, 1)-(4, 3) filled.
TEST_P(FillDepthTest, PaintsTheCoveredPixelsOnly) {
    const FillCase& c = GetParam();
    TestDib theDib(c.bits, 5, 4, Rows::BottomUp, c.colors);
    // One bit cannot hold 7: Set would store 1, and the comparison with 7 would fail outside the
    // rectangle.
    uint32_t theOld = c.bits == 1 ? 0 : 7;
    theDib.Fill(theOld);
    ASSERT_TRUE(FillSolidRect(theDib.dc(), RECT{1, 1, 4, 3}, c.color));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Right and bottom are exclusive, so 3 x 2 pixels are covered.
            bool theInside = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(theInside ? c.raw : theOld, theDib.Get(x, y)) << x << "," << y;
        }
}

const std::vector<RGBQUAD> kFour = {Quad(0, 0, 0), Quad(250, 0, 0), Quad(0, 250, 0), Quad(255, 255, 255)};

// At 5-5-5 each channel loses its low three bits: 0xFF gives 31, 0x80 gives 0x10 and 0x08 gives 1.
// For the nearest entry, (200, 10, 20) is 3000 in squared distance from (250, 0, 0) and 40500 from
// black.
INSTANTIATE_TEST_SUITE_P(
    Depths, FillDepthTest,
    ::testing::Values(FillCase{"32 bits: B, G, R and X 0", 32, {}, RGB(0x12, 0x34, 0x56), 0x00123456},
                      FillCase{"24 bits", 24, {}, RGB(0x12, 0x34, 0x56), 0x123456},
                      FillCase{"16 bits: 5-5-5", 16, {}, RGB(0xFF, 0x80, 0x08), 0x7C00 | 0x10 << 5 | 0x01},
                      FillCase{"8 bits: nearest entry", 8, kFour, RGB(200, 10, 20), 1},
                      FillCase{"4 bits: nearest entry", 4, kFour, RGB(10, 240, 10), 2},
                      FillCase{"1 bit: white", 1, {Quad(0, 0, 0), Quad(255, 255, 255)}, RGB(200, 200, 200), 1}));

TEST(FillSolidRect, ClipsToTheBitmapAndFollowsAScalingTransform) {
    TestDib theDib(32, 4, 4);
    ASSERT_TRUE(FillSolidRect(theDib.dc(), RECT{-10, -10, 2, 1}, RGB(0, 0, 255)));
    // Clipping leaves (0, 0)-(2, 1), two pixels of the first row.
    EXPECT_EQ((std::vector<uint32_t>{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), theDib.GetAll());

    theDib.Fill(0);
    ASSERT_EQ(GM_COMPATIBLE, SetGraphicsMode(theDib.dc(), GM_ADVANCED));
    // x becomes 2x + 1 and y becomes 2y. World transforms need GM_ADVANCED, hence the call before.
    ASSERT_TRUE(SetWorldTransform(theDib.dc(), XFORM{2, 0, 0, 2, 1, 0}));
    ASSERT_TRUE(FillSolidRect(theDib.dc(), RECT{0, 1, 1, 2}, RGB(255, 0, 0)));  // device (1, 2)-(3, 4)
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF0000, 0xFF0000, 0, 0, 0xFF0000, 0xFF0000, 0}),
              theDib.GetAll());
}

TEST(FillSolidRect, RefusesARotationAndABadContext) {
    TestDib theDib(32, 2, 2);
    ASSERT_EQ(GM_COMPATIBLE, SetGraphicsMode(theDib.dc(), GM_ADVANCED));
    // A quarter turn: x becomes -y and y becomes x.
    ASSERT_TRUE(SetWorldTransform(theDib.dc(), XFORM{0, 1, -1, 0, 0, 0}));
    EXPECT_FALSE(FillSolidRect(theDib.dc(), RECT{0, 0, 2, 2}, RGB(1, 2, 3)));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), theDib.GetAll());

    EXPECT_FALSE(FillSolidRect(HDC(0x7FFFFFF0u), RECT{0, 0, 2, 2}, RGB(1, 2, 3)));
    EXPECT_EQ(ERROR_INVALID_HANDLE, LastError());
}

TEST(FillSolidRect, AnEmptyRectanglePaintsNothing) {
    TestDib theDib(8, 2, 2, Rows::TopDown, kFour);
    EXPECT_TRUE(FillSolidRect(theDib.dc(), RECT{1, 1, 1, 2}, RGB(255, 255, 255)));
    // Right before left: GDI fills nothing.
    EXPECT_TRUE(FillSolidRect(theDib.dc(), RECT{2, 0, 0, 2}, RGB(255, 255, 255)));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), theDib.GetAll());
}

}  // namespace
