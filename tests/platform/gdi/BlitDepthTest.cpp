// Copies between depths, checked pixel by pixel against values worked out by hand.
#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiTestDib.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace gditest;

namespace {

const std::vector<RGBQUAD> kBlackWhite = {Quad(0, 0, 0), Quad(255, 255, 255)};
// Entries 1 and 3 are the same gray, so a search for it shows whether the lower index wins.
const std::vector<RGBQUAD> kGrays = {Quad(0, 0, 0), Quad(100, 100, 100), Quad(200, 200, 200), Quad(100, 100, 100)};
const std::vector<RGBQUAD> kRGB = {Quad(255, 0, 0), Quad(0, 255, 0), Quad(0, 0, 255)};
// The colours of kRGB in another order. Red is entry 0 there and entry 1 here, so a copy matched
// by colour turns the indices 0, 1, 2 into 1, 2, 0.
const std::vector<RGBQUAD> kBGR = {Quad(0, 0, 255), Quad(255, 0, 0), Quad(0, 255, 0)};
// Entries 0 and 1 are equal, so matching by colour would turn index 1 into 0. An index that
// survives shows that the copy did not go through the colours.
const std::vector<RGBQUAD> kTwins = {Quad(7, 7, 7), Quad(7, 7, 7), Quad(9, 9, 9)};

// Sixteen entries of which just number 5 differs, so a result of 5 can only come from a match with
// that colour.
std::vector<RGBQUAD> Table16() {
    std::vector<RGBQUAD> theTable(16, Quad(1, 1, 1));
    theTable[5] = Quad(0x50, 0x60, 0x70);
    return theTable;
}

// Entry i is the gray with level i, so an index and its brightness are the same number.
std::vector<RGBQUAD> Table256() {
    std::vector<RGBQUAD> theTable(256);
    for (int i = 0; i < 256; ++i) theTable[size_t(i)] = Quad(uint8_t(i), uint8_t(i), uint8_t(i));
    return theTable;
}

struct DepthCase {
    const char* what;
    uint32_t sourceBits;
    std::vector<RGBQUAD> sourceColors;
    // Table indices for 1, 4 and 8 bits, otherwise colours. A 16-bit pixel has 5 bits per channel,
    // and widening repeats the top bits: 31 becomes 255, 1 becomes 8 and 16 becomes 132 (0x84).
    // Narrowing keeps the top 5 bits, so 0xFF, 0x80, 0x40 become 31, 16, 8, which pack into
    // 0x7E08.
    std::vector<uint32_t> source;  // raw values of one row
    uint32_t destBits;
    std::vector<RGBQUAD> destColors;
    uint32_t rop;
    std::vector<uint32_t> expected;
};

// GoogleTest finds this function by its name and parameter type and then shows the case's
// description in place of its raw bytes.
void PrintTo(const DepthCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

class BlitDepthTest : public ::testing::TestWithParam<DepthCase> {};

// Copies a single row, so the opposite row orders of source and target do not affect the result
// here; a test below covers them with three rows.
TEST_P(BlitDepthTest, ConvertsEachPixel) {
    const DepthCase& c = GetParam();
    int32_t n = int32_t(c.source.size());
    TestDib theSource(c.sourceBits, n, 1, Rows::BottomUp, c.sourceColors);
    TestDib theDest(c.destBits, n, 1, Rows::TopDown, c.destColors);
    for (int32_t x = 0; x < n; ++x) theSource.Set(x, 0, c.source[size_t(x)]);
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, n, 1, theSource.dc(), 0, 0, c.rop));
    EXPECT_EQ(c.expected, theDest.GetAll());
}

// In the tie case 0x96 is 150, which is 50 away from both 100 and 200, so the lower entry 1 wins.
// Pure red becomes black in one bit because its squared distance to white is twice that to black.
// NOTSRCCOPY into a table depth inverts the index after matching: 3 becomes 252 in 8 bits and 5
// becomes 10 in 4 bits. In 16 bits the unused top bit stays 0, so 0x0421 gives 0x7BDE.
INSTANTIATE_TEST_SUITE_P(
    Conversions, BlitDepthTest,
    ::testing::Values(
        DepthCase{"32 to 32 keeps the X byte", 32, {}, {0x80112233, 0x00FFFFFF}, 32, {}, SRCCOPY, {0x80112233, 0x00FFFFFF}},
        DepthCase{"24 to 32 writes X as 0", 24, {}, {0x112233}, 32, {}, SRCCOPY, {0x00112233}},
        DepthCase{"32 to 24 drops X", 32, {}, {0xAB112233}, 24, {}, SRCCOPY, {0x112233}},
        DepthCase{"8 to 32 through the table, reserved not copied", 8, {RGBQUAD{1, 2, 3, 9}, Quad(30, 20, 10)}, {1, 0},
                  32, {}, SRCCOPY, {0x001E140A, 0x00030201}},
        DepthCase{"1 to 24", 1, kBlackWhite, {1, 0, 1}, 24, {}, SRCCOPY, {0xFFFFFF, 0, 0xFFFFFF}},
        DepthCase{"4 to 32", 4, Table16(), {5, 0}, 32, {}, SRCCOPY, {0x00506070, 0x00010101}},
        DepthCase{"16 to 32 widens each channel", 16, {}, {0x7FFF, 0x0421, 0x7C00, 0x0010}, 32, {}, SRCCOPY,
                  {0x00FFFFFF, 0x00080808, 0x00FF0000, 0x00000084}},
        DepthCase{"32 to 16 keeps the top 5 bits", 32, {}, {0xEEFF8040, 0x00070707}, 16, {}, SRCCOPY, {0x7E08, 0}},
        DepthCase{"8 to 16", 8, {Quad(255, 128, 0)}, {0}, 16, {}, SRCCOPY, {0x7E00}},
        DepthCase{"32 to 8 by the nearest entry, the lower on a tie", 32, {}, {0x00646464, 0x00969696, 0xFFFFFFFF, 0x000A0000},
                  8, kGrays, SRCCOPY, {1, 1, 2, 0}},
        DepthCase{"24 to 4 by the nearest entry", 24, {}, {0x506070, 0x4F6071, 0x010101}, 4, Table16(), SRCCOPY, {5, 5, 0}},
        DepthCase{"32 to 1 by the nearer of black and white", 32, {}, {0x00808080, 0x007F7F7F, 0x00FF0000}, 1, kBlackWhite,
                  SRCCOPY, {1, 0, 0}},
        DepthCase{"8 to 8 with one table keeps the indices", 8, kTwins, {1, 0, 2, 200}, 8, kTwins, SRCCOPY, {1, 0, 2, 200}},
        DepthCase{"8 to 8 between tables matches colours", 8, kRGB, {0, 1, 2}, 8, kBGR, SRCCOPY, {1, 2, 0}},
        DepthCase{"8 to 1", 8, Table256(), {0, 255, 100}, 1, kBlackWhite, SRCCOPY, {0, 1, 0}},
        DepthCase{"NOTSRCCOPY inverts every bit of a 32-bit pixel", 32, {}, {0x80112233}, 32, {}, NOTSRCCOPY, {0x7FEEDDCC}},
        DepthCase{"NOTSRCCOPY into 24 bits", 32, {}, {0xAB112233}, 24, {}, NOTSRCCOPY, {0xEEDDCC}},
        DepthCase{"NOTSRCCOPY into 16 bits", 16, {}, {0x0421}, 16, {}, NOTSRCCOPY, {0x7BDE}},
        DepthCase{"NOTSRCCOPY inverts the index", 8, kTwins, {3}, 8, kTwins, NOTSRCCOPY, {252}},
        DepthCase{"NOTSRCCOPY inverts the matched index", 32, {}, {0x00C8C8C8}, 4, Table16(), NOTSRCCOPY, {15 ^ 5}}));

// Many colours into a full table: every index is the one a plain search of the table picks.
TEST(BlitDepthTest, EachColourGetsTheNearestEntryOfAFullTable) {
    // The fixed seed gives the same table and pixels on each run, so a failure can be repeated.
    std::mt19937 theRandom(7);
    std::vector<RGBQUAD> theTable(256);
    // Red takes one of six levels that are multiples of 51 and blue is a multiple of 16, so many
    // entries share channel values and lie close to each other.
    for (RGBQUAD& q : theTable)
        q = Quad(uint8_t(theRandom() % 6 * 51), uint8_t(theRandom()), uint8_t(theRandom() & 0xF0));
    TestDib theSource(24, 128, 96);
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x) theSource.Set(x, y, theRandom() & 0xFFFFFF);
    TestDib theDest(8, 128, 96, Rows::TopDown, theTable);
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, 128, 96, theSource.dc(), 0, 0, SRCCOPY));
    // Mismatches are counted and checked once at the end; an assertion per pixel could print up to
    // 12288 failures.
    int theWrong = 0;
    for (int32_t y = 0; y < 96; ++y) {
        for (int32_t x = 0; x < 128; ++x) {
            uint32_t c = theSource.Get(x, y);
            int r = int(c >> 16), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            uint32_t theBest = 0;
            int theBestDistance = INT_MAX;
            for (uint32_t i = 0; i < 256; ++i) {
                int dr = r - theTable[i].rgbRed, dg = g - theTable[i].rgbGreen, db = b - theTable[i].rgbBlue;
                int theDistance = dr * dr + dg * dg + db * db;
                // The strict comparison keeps the first entry found at the smallest distance,
                // which is the lowest index on a tie.
                if (theDistance < theBestDistance) theBestDistance = theDistance, theBest = i;
            }
            theWrong += theDest.Get(x, y) != theBest;
        }
    }
    EXPECT_EQ(0, theWrong);
}

// Writes into 1- and 4-bit rows leave the pixels beside the copied ones as they were.
TEST(BlitDepthTest, SubBytePixelsBesideTheCopyAreKept) {
    TestDib theBlack(32, 5, 1);
    TestDib theMono(1, 16, 1, Rows::TopDown, kBlackWhite);
    theMono.Fill(1);
    ASSERT_TRUE(BitBlt(theMono.dc(), 3, 0, 5, 1, theBlack.dc(), 0, 0, SRCCOPY));
    // The leftmost pixel is the highest bit. Pixels 0 to 2 stay white and 3 to 7 become black,
    // which gives 11100000, or 0xE0. The second byte lies outside the copy.
    EXPECT_EQ(0xE0, theMono.bits()[0]);
    EXPECT_EQ(0xFF, theMono.bits()[1]);

    TestDib theNibbles(4, 4, 1, Rows::TopDown, Table16());
    theNibbles.Fill(1);
    TestDib theFive(4, 1, 1, Rows::TopDown, Table16());
    theFive.SetAll({5});
    ASSERT_TRUE(BitBlt(theNibbles.dc(), 1, 0, 1, 1, theFive.dc(), 0, 0, SRCCOPY));
    // The left pixel of a pair is the high half of the byte: pixel 0 keeps its 1 and pixel 1
    // receives the 5.
    EXPECT_EQ(0x15, theNibbles.bits()[0]);
    EXPECT_EQ(0x11, theNibbles.bits()[1]);
}

// Rows keep their logical order whichever way they lie in memory.
TEST(BlitDepthTest, BottomUpAndTopDownRowsMeetInLogicalOrder) {
    TestDib theSource(8, 2, 3, Rows::BottomUp, Table256());
    theSource.SetAll({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(5, theSource.bits()[0]);  // the bottom row comes first in memory
    TestDib theDest(8, 2, 3, Rows::TopDown, Table256());
    ASSERT_TRUE(BitBlt(theDest.dc(), 0, 0, 2, 3, theSource.dc(), 0, 0, SRCCOPY));
    // The source's first byte in memory was 5 and the target's is 1, yet both read the same from
    // the top row down, so the copy must have reversed the rows in memory.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6}), theDest.GetAll());
    EXPECT_EQ(1, theDest.bits()[0]);
}

TEST(BlitDepthTest, OtherRasterOperationsAreRefused) {
    // Both bitmaps are valid and the same size, which leaves the raster operation as the reason
    // for the refusal.
    TestDib theA(32, 1, 1), theB(32, 1, 1);
    EXPECT_FALSE(BitBlt(theA.dc(), 0, 0, 1, 1, theB.dc(), 0, 0, 0x008800C6));  // SRCAND
    EXPECT_EQ(ERROR_INVALID_PARAMETER, LastError());
}

}  // namespace
