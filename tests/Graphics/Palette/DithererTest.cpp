#include "Graphics/Palette/Ditherer.h"

#include "tests/Graphics/Palette/PaletteTestSupport.h"

#include <vector>

using namespace paltest;

namespace {

Rgb Gray(uint8_t inValue) { return {inValue, inValue, inValue}; }

const gdi::RGBQUAD kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// The indices of every pixel of an 8-bit picture, row by row.
std::vector<int> Indices(const Dib& inDib) {
    std::vector<int> theIndices;
    for (int32_t y = 0; y < inDib.height(); ++y)
        for (int32_t x = 0; x < inDib.width(); ++x) theIndices.push_back(inDib.Index(x, y));
    return theIndices;
}

TEST(DithererTest, DiffusesErrorsSerpentineFromTheRightOnAnEvenRowCount) {
    // Worked by hand. Row 0 runs right to left: 254 -> white, e = -1 is not spread (with it, 7e >> 4 = -1
    // would carry and turn 128 black); 128 -> white, e = -127 carries -56; 140 - 56 = 84 -> black, e = 84
    // carries 36; 3 + 36 -> black. Error row after it: [-1] 2, [0] 17, [1] 25, [2] -25, [3] -24.
    // Row 1 runs left to right from 17: 253 + 17 -> white, e = 0 carries 25 and clears it; 0 + 25 ->
    // black, e = 25 carries -25 + 10; 129 - 15 -> black, e = 114 carries -24 + 49; 140 + 25 -> white.
    Dib theSource = Dib::Of(4, 2, {Gray(3), Gray(140), Gray(128), Gray(254), Gray(253), Gray(0), Gray(129), Gray(140)});
    Dib theDest(8, 4, 2);
    Ditherer theDitherer;
    ASSERT_TRUE(theDitherer.Run(&theSource.record(), &theDest.record(), kBlackWhite, 2, Dither::Yes, UseCache::No));
    EXPECT_EQ(Indices(theDest), (std::vector<int>{0, 0, 1, 1, 1, 0, 0, 1}));
}

TEST(DithererTest, GrayKindsSpreadOneLuminanceErrorOverAllChannels) {
    // One row runs left to right. (255, 128, 200) has luminance 174 -> white, e = (150 x 128 + 77 x 255 +
    // 29 x 200) >> 8 - 255 = -81 for every channel, carrying -36: (0, 219, 0) has luminance 129 ->
    // white, e = 128 - 255 carries -56: (0, 72, 72) -> black. Per-channel errors would carry (0, -56,
    // -25) and make the second pixel black.
    Dib theSource = Dib::Of(3, 1, {{255, 128, 200}, {0, 255, 0}, {0, 128, 128}});
    Dib theDest(8, 3, 1);
    Ditherer theDitherer;
    theDitherer.SetPaletteType(Kind(PaletteType::kBlackAndWhite));
    ASSERT_TRUE(theDitherer.Run(&theSource.record(), &theDest.record(), kBlackWhite, 2, Dither::Yes, UseCache::Yes));
    EXPECT_EQ(Indices(theDest), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(theDitherer.GetPaletteType(), Kind(PaletteType::kBlackAndWhite));
}

TEST(DithererTest, WithoutDitheringTheCacheAnswersInSerpentineOrder) {
    // Two rows: row 0 runs right to left and meets (14, 0, 0) first, whose answer (entry 1) the bucket
    // then gives (2, 0, 0) too; row 1 runs left to right and meets (2, 0, 0) in a fresh bucket first.
    const gdi::RGBQUAD kTable[2] = {{0, 0, 0, 0}, {0, 0, 20, 0}};
    Dib theSource = Dib::Of(2, 2, {{2, 0, 0}, {14, 0, 0}, {2, 0, 40}, {14, 0, 40}});
    const struct {
        UseCache cache;
        std::vector<int> indices;
    } kCases[] = {{UseCache::Yes, {1, 1, 0, 0}}, {UseCache::No, {0, 1, 0, 1}}};
    for (const auto& c : kCases) {
        Dib theDest(8, 2, 2);
        Ditherer theDitherer;
        ASSERT_TRUE(theDitherer.Run(&theSource.record(), &theDest.record(), kTable, 2, Dither::No, c.cache));
        EXPECT_EQ(Indices(theDest), c.indices);
    }
}

TEST(DithererTest, MapsAnExactTableExactly) {
    const std::vector<Rgb> kColors = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {7, 7, 7}};
    std::vector<Rgb> thePixels;
    for (int i = 0; i < 35; ++i) thePixels.push_back(kColors[size_t(i * 7 % 4)]);
    Dib theSource = Dib::Of(7, 5, thePixels, Rows::BottomUp);
    std::vector<gdi::RGBQUAD> theTable;
    for (const Rgb& c : kColors) theTable.push_back(ToQuad(c));
    for (Dither theDither : {Dither::No, Dither::Yes}) {
        Dib theDest(8, 7, 5, Rows::BottomUp);
        Ditherer theDitherer;
        theDitherer.SetPaletteType(Kind(PaletteType::kExact));
        ASSERT_TRUE(
            theDitherer.Run(&theSource.record(), &theDest.record(), theTable.data(), 4, theDither, UseCache::No));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) ASSERT_EQ(kColors[theDest.Index(x, y)], theSource.Get(x, y));
    }
}

class DithererLogTest : public AssertionLogTest {};

TEST_F(DithererLogTest, RefusesPicturesThatDoNotFitAndEmptyTables) {
    Dib theSource(32, 3, 2);
    Dib theDest(8, 3, 2);
    Dib theNarrow(8, 2, 2);
    Dib theShort(8, 3, 1);
    Dib the24(24, 3, 2);
    std::memset(theDest.Row(0), 0x5A, 3);
    const struct {
        const gdi::DIBSECTION* src;
        const gdi::DIBSECTION* dst;
        int32_t num;
        const char* assertion;
    } kCases[] = {
        {nullptr, &theDest.record(), 2, "inSrc && inDst"},
        {&theSource.record(), nullptr, 2, "inSrc && inDst"},
        {&theSource.record(), &theNarrow.record(), 2, "inSrc->dsBm.bmWidth == inDst->dsBm.bmWidth"},
        {&theSource.record(), &theShort.record(), 2, "inSrc->dsBm.bmHeight == inDst->dsBm.bmHeight"},
        {&the24.record(), &theDest.record(), 2, "inSrc->dsBm.bmBitsPixel == 32"},
        {&theSource.record(), &theSource.record(), 2, "inDst->dsBm.bmBitsPixel == 8"},
        {&theSource.record(), &theDest.record(), 0, "inColors && inNum > 0"},
        {&theSource.record(), &theDest.record(), -1, "inColors && inNum > 0"},
    };
    for (const auto& c : kCases) {
        Ditherer theDitherer;
        EXPECT_FALSE(theDitherer.Run(c.src, c.dst, kBlackWhite, c.num, Dither::Yes, UseCache::Yes)) << c.assertion;
        EXPECT_TRUE(Asserted(c.assertion)) << c.assertion;
        EXPECT_EQ(theDest.Index(0, 0), 0x5A);
    }
    gdi::DIBSECTION theNoBits = theSource.record();
    theNoBits.dsBm.bmBits = nullptr;
    Ditherer theDitherer;
    EXPECT_FALSE(theDitherer.Run(&theNoBits, &theDest.record(), kBlackWhite, 2, Dither::No, UseCache::No));
}

TEST_F(DithererLogTest, AMatcherTableBeyond256IsCutSoIndicesFitAByte) {
    std::vector<gdi::RGBQUAD> theTable(300, gdi::RGBQUAD{0, 0, 0, 0});
    theTable[280] = {255, 255, 255, 0};
    Dib theSource = Dib::Of(2, 1, {Gray(255), Gray(255)});
    Dib theDest(8, 2, 1);
    Ditherer theDitherer;
    ASSERT_TRUE(
        theDitherer.Run(&theSource.record(), &theDest.record(), theTable.data(), 300, Dither::Yes, UseCache::Yes));
    EXPECT_EQ(Indices(theDest), (std::vector<int>{0, 0}));
    EXPECT_TRUE(Asserted("inNum <= 256"));
}

}  // namespace
