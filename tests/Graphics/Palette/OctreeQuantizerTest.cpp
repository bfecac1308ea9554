#include "Graphics/Palette/OctreeQuantizer.h"

#include "tests/Graphics/Palette/PaletteTestSupport.h"

#include <array>
#include <vector>

using namespace paltest;

namespace {

struct Table {
    std::array<gdi::RGBQUAD, kMaxOctreeColors> colors{};
    std::array<uint32_t, kMaxOctreeColors> counts{};
    int32_t count = 0;
};

Table Octree(const Dib& inSource, int32_t inMaxColors, int32_t inBits) {
    Table t;
    t.count = BuildOctreePalette(inSource.handle(), inMaxColors, inBits, t.colors, t.counts);
    return t;
}

TEST(OctreeQuantizerTest, MergesTheMostRecentInnerNodeOfTheDeepestLevel) {
    // After the third colour, level 7 holds the white colour's node (newest, one child: merging it
    // frees no leaf) and then the node above the two blacks, which merges them.
    Dib theSource = Dib::Of(3, 1, {{0, 0, 0}, {0, 0, 1}, {255, 255, 255}});
    Table t = Octree(theSource, 2, 8);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(ToRgb(t.colors[0]), (Rgb{0, 0, 1}));  // the mean 0.5 rounds up
    EXPECT_EQ(t.counts[0], 2u);
    EXPECT_EQ(ToRgb(t.colors[1]), (Rgb{255, 255, 255}));
    EXPECT_EQ(t.counts[1], 1u);
}

TEST(OctreeQuantizerTest, OneColourIsTheRoundedMeanOfEverything) {
    Dib theSource = Dib::Of(4, 1, {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 254, 255}});
    Table t = Octree(theSource, 1, 8);
    ASSERT_EQ(t.count, 1);
    EXPECT_EQ(ToRgb(t.colors[0]), (Rgb{191, 191, 191}));  // 765 / 4 = 191.25, 764 / 4 = 191
    EXPECT_EQ(t.counts[0], 4u);
}

TEST(OctreeQuantizerTest, FewerBitsMergeColoursThatDifferOnlyBelowThem) {
    Dib theSource = Dib::Of(3, 1, {{8, 8, 8}, {15, 15, 15}, {16, 16, 16}});
    Table t = Octree(theSource, 256, 5);  // 8 and 15 share their top 5 bits, 16 does not
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(ToRgb(t.colors[0]), (Rgb{12, 12, 12}));  // 11.5 rounds up
    EXPECT_EQ(ToRgb(t.colors[1]), (Rgb{16, 16, 16}));
}

TEST(OctreeQuantizerTest, ReadsSixteenAndTwentyFourBitPictures) {
    Dib the16(16, 2, 1);
    const uint16_t kPixels[2] = {0x7FFF, 0x7C01};  // white; full red and the lowest blue
    std::memcpy(the16.Row(0), kPixels, sizeof kPixels);
    Table t = Octree(the16, 256, 8);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(ToRgb(t.colors[0]), (Rgb{248, 0, 8}));
    EXPECT_EQ(ToRgb(t.colors[1]), (Rgb{248, 248, 248}));

    Dib the24(24, 2, 2, Rows::BottomUp);
    const uint8_t kRow[6] = {1, 2, 3, 30, 20, 10};  // B, G, R
    std::memcpy(the24.Row(0), kRow, 6);
    std::memcpy(the24.Row(1), kRow, 6);
    t = Octree(the24, 256, 8);
    ASSERT_EQ(t.count, 2);
    EXPECT_EQ(ToRgb(t.colors[0]), (Rgb{3, 2, 1}));
    EXPECT_EQ(ToRgb(t.colors[1]), (Rgb{10, 20, 30}));
    EXPECT_EQ(t.counts[1], 2u);
}

TEST(OctreeQuantizerTest, AdaptiveTableDropsTheLeastUsedEntries) {
    // Ten far-apart colours used 1 to 10 times (colour k at red 25 k); eight are kept, in octree order.
    std::vector<Rgb> thePixels;
    for (uint8_t k = 0; k < 10; ++k)
        for (int n = 0; n <= k; ++n) thePixels.push_back({uint8_t(25 * k), uint8_t(255 - 25 * k), 0});
    Dib theSource = Dib::Of(int32_t(thePixels.size()), 1, thePixels);
    std::array<gdi::RGBQUAD, 256> theTable{};
    ASSERT_EQ(BuildAdaptivePalette(theSource.handle(), 8, 8, theTable), 8);
    std::vector<Rgb> theKept;
    for (int i = 0; i < 8; ++i) theKept.push_back(ToRgb(theTable[i]));
    for (const Rgb& c : theKept) EXPECT_NE(c.r, 0) << "the colour used once is dropped";
    for (const Rgb& c : theKept) EXPECT_NE(c.r, 25) << "the colour used twice is dropped";
    // Octree order: by the red bit, then green, then blue of each level.
    Table theAll = Octree(theSource, 262, 8);
    ASSERT_EQ(theAll.count, 10);
    std::vector<Rgb> theExpected;
    for (int i = 0; i < 10; ++i)
        if (ToRgb(theAll.colors[i]).r > 25) theExpected.push_back(ToRgb(theAll.colors[i]));
    EXPECT_EQ(theKept, theExpected);
}

TEST(OctreeQuantizerTest, SumsDoNotWrapOnHugePictures) {
    // 2^32 / 255 pixels of white wrap a 32-bit sum; a 64-bit sum keeps the mean.
    OctreeQuantizer theTree(1, 1);
    ASSERT_TRUE(theTree.IsReady());
    for (uint32_t i = 0; i < 16843010u; ++i) ASSERT_TRUE(theTree.AddColor(255, 255, 255));
    std::array<gdi::RGBQUAD, 1> theColors;
    std::array<uint32_t, 1> theCounts;
    ASSERT_EQ(theTree.GetColors(theColors, theCounts), 1);
    EXPECT_EQ(ToRgb(theColors[0]), (Rgb{255, 255, 255}));
    EXPECT_EQ(theCounts[0], 16843010u);
}

TEST(OctreeQuantizerTest, RunningOutOfNodesRefusesTheColourAndKeepsTheTree) {
    OctreeQuantizer theTree(4, 8, /*inNodeCapacity=*/9);  // the root and one path of 8
    ASSERT_TRUE(theTree.IsReady());
    EXPECT_TRUE(theTree.AddColor(1, 2, 3));
    EXPECT_FALSE(theTree.AddColor(200, 2, 3));  // a new path from the root: no nodes left
    EXPECT_TRUE(theTree.AddColor(1, 2, 3));     // the existing path needs none
    EXPECT_EQ(theTree.GetLeafCount(), 1);
    std::array<gdi::RGBQUAD, 4> theColors;
    std::array<uint32_t, 4> theCounts;
    ASSERT_EQ(theTree.GetColors(theColors, theCounts), 1);
    EXPECT_EQ(ToRgb(theColors[0]), (Rgb{1, 2, 3}));
    EXPECT_EQ(theCounts[0], 2u);

    OctreeQuantizer theTiny(4, 8, 3);
    EXPECT_FALSE(theTiny.AddColor(1, 2, 3));
    EXPECT_EQ(theTiny.GetColors(theColors, theCounts), 0);
}

TEST(OctreeQuantizerTest, OutOfRangeParametersMakeNoTree) {
    const struct {
        int32_t maxColors, bits;
    } kCases[] = {{0, 8}, {-1, 8}, {kMaxOctreeColors + 1, 8}, {16, 0}, {16, 9}};
    for (const auto& c : kCases) {
        OctreeQuantizer theTree(c.maxColors, c.bits);
        EXPECT_FALSE(theTree.IsReady()) << c.maxColors << " " << c.bits;
        EXPECT_FALSE(theTree.AddColor(1, 1, 1));
    }
}

TEST(OctreeQuantizerTest, TooSmallAnOutputTableGetsNothing) {
    OctreeQuantizer theTree(4, 8);
    theTree.AddColor(1, 1, 1);
    theTree.AddColor(255, 1, 1);
    std::array<gdi::RGBQUAD, 1> theColors;
    std::array<uint32_t, 2> theCounts;
    EXPECT_EQ(theTree.GetColors(theColors, theCounts), 0);
}

class OctreeLogTest : public AssertionLogTest {};

TEST_F(OctreeLogTest, RefusesOtherDepthsAndMoreThanEightBits) {
    Dib the8(8, 2, 2);
    Table t = Octree(the8, 16, 8);
    EXPECT_EQ(t.count, 0);
    EXPECT_TRUE(Asserted("FALSE"));
    Dib the32 = Dib::Of(1, 1, {{1, 1, 1}});
    EXPECT_EQ(Octree(the32, 16, 9).count, 0);
    EXPECT_TRUE(Asserted("nColorBits <= 8"));
    EXPECT_EQ(BuildOctreePalette(gdi::HBITMAP(12345), 16, 8, t.colors, t.counts), 0);
}

}  // namespace
