/*
 * Checks how PaletteMatcher turns a colour into a table index: by squared distance, by luminance
 * for the gray kinds, and through Lookup with or without a cache. A test hands a table to
 * SetPalette with a kind and a cache choice, then queries it. With a cache, the answer of Lookup
 * can depend on earlier calls, so the order of those lines matters. An empty table answers 0,
 * which callers can tell from a match on entry 0 only by GetCount.
 */
#include "Graphics/Palette/PaletteMatcher.h"

#include "tests/Graphics/Palette/PaletteTestSupport.h"

#include <random>
#include <vector>

using namespace paltest;

namespace {

std::vector<gdi::RGBQUAD> Table(const std::vector<Rgb>& inColors) {
    std::vector<gdi::RGBQUAD> theTable;
    for (const Rgb& c : inColors) theTable.push_back(ToQuad(c));
    return theTable;
}

TEST(PaletteMatcherTest, NearestIsTheLeastSquaredDistanceAndTheLowerIndexOnATie) {
    // Entry 3 repeats entry 1 and must never be returned. The colour (5, 5, 0) is 50 away from
    // entries 0, 1 and 2, so 0 wins; (6, 6, 0) is 72 from entry 0 but 52 from 1 and 2, so 1 wins.
    auto theTable = Table({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 0, 0}, {100, 100, 100}});
    PaletteMatcher m;
    m.SetPalette(theTable.data(), int32_t(theTable.size()), Kind(PaletteType::kAdaptive), UseCache::No);
    const struct {
        Rgb color;
        int32_t index;
    } kCases[] = {{{0, 0, 0}, 0},   {{5, 0, 0}, 0},   {{6, 0, 0}, 1},       {{10, 0, 0}, 1},
                  {{5, 5, 0}, 0},   {{6, 6, 0}, 1},   {{60, 60, 60}, 4},    {{80, 0, 0}, 1},  {{255, 0, 0}, 4}};
    for (const auto& c : kCases) EXPECT_EQ(m.FindNearest(c.color.r, c.color.g, c.color.b), c.index);
}

TEST(PaletteMatcherTest, NearestAgreesWithAPlainSearch) {
    // The fixed seed gives the same table and colours on each run, so a failure can be repeated.
    std::mt19937 theRandom(7);
    std::vector<gdi::RGBQUAD> theTable(200);
    for (gdi::RGBQUAD& q : theTable) q = {uint8_t(theRandom()), uint8_t(theRandom()), uint8_t(theRandom()), 0};
    for (int i = 150; i < 200; ++i) theTable[i] = theTable[i - 150];  // ties to be settled by index
    PaletteMatcher m;
    m.SetPalette(theTable.data(), 200, Kind(PaletteType::kAdaptive), UseCache::No);
    for (int n = 0; n < 2000; ++n) {
        int r = int(theRandom() & 255), g = int(theRandom() & 255), b = int(theRandom() & 255);
        // The start value lies above the largest possible distance, 3 * 255 * 255 = 195075, so
        // entry 0 is always taken first.
        int theBest = 0, theBestDistance = 1 << 30;
        for (int i = 0; i < 200; ++i) {
            int d = (r - theTable[i].rgbRed) * (r - theTable[i].rgbRed) +
                    (g - theTable[i].rgbGreen) * (g - theTable[i].rgbGreen) +
                    (b - theTable[i].rgbBlue) * (b - theTable[i].rgbBlue);
            // The strict comparison keeps the earlier entry on a tie, the same rule the matcher
            // has to follow.
            if (d < theBestDistance) theBestDistance = d, theBest = i;
        }
        ASSERT_EQ(m.FindNearest(r, g, b), theBest) << r << "," << g << "," << b;
    }
}

TEST(PaletteMatcherTest, EveryColourOfABucketGetsTheAnswerOfTheFirstMet) {
    // (2, 0, 0) and (14, 0, 0) share the bucket of red 0-15, green 0-7, blue 0-15.
    auto theTable = Table({{0, 0, 0}, {20, 0, 0}});
    PaletteMatcher m;
    m.SetPalette(theTable.data(), 2, Kind(PaletteType::kAdaptive), UseCache::Yes);
    ASSERT_TRUE(m.HasCache());
    // Red 14 is 6 from entry 1 and 14 from entry 0, so the bucket stores 1. The next line then
    // gets 1 for red 2, although entry 0 is nearer.
    EXPECT_EQ(m.Lookup(14, 0, 0), 1);
    EXPECT_EQ(m.Lookup(2, 0, 0), 1);
    EXPECT_EQ(m.Lookup(2, 8, 0), 0);  // green 8 is the next bucket
    m.SetPalette(theTable.data(), 2, Kind(PaletteType::kAdaptive), UseCache::Yes);  // a fresh cache
    EXPECT_EQ(m.Lookup(2, 0, 0), 0);
    EXPECT_EQ(m.Lookup(14, 0, 0), 0);
}

TEST(PaletteMatcherTest, GrayKindsMatchByLuminance) {
    // Pure green is brighter than mid gray; squared distance would pick black.
    auto theTable = Table({{0, 0, 0}, {150, 150, 150}, {255, 255, 255}});
    for (int32_t theKind : {Kind(PaletteType::kGrayscale), Kind(PaletteType::kBlackAndWhite)}) {
        PaletteMatcher m;
        m.SetPalette(theTable.data(), 3, theKind, UseCache::Yes);
        EXPECT_EQ(m.Lookup(0, 255, 0), 1);      // luminance 150
        EXPECT_EQ(m.Lookup(255, 0, 0), 1);      // 76: 74 from 150, 76 from 0
        // This row separates the two measures: by luminance blue is 29 from black and 121 from the
        // gray, but by squared distance it is 65025 from black and 56025 from the gray.
        EXPECT_EQ(m.Lookup(0, 0, 255), 0);      // 29
        EXPECT_EQ(m.Lookup(203, 203, 203), 2);  // 52 from 255, 53 from 150
        EXPECT_EQ(m.Lookup(202, 202, 202), 1);
        EXPECT_EQ(m.FindNearestWeighted(0, 255, 0), 1);
    }
    auto theTies = Table({{0, 0, 0}, {90, 90, 90}, {90, 90, 90}, {110, 110, 110}});
    PaletteMatcher m;
    m.SetPalette(theTies.data(), 4, Kind(PaletteType::kGrayscale), UseCache::No);
    EXPECT_EQ(m.FindNearestWeighted(95, 95, 95), 1);  // 1 and 2 tie; 3 is as far, but later
}

// Three ways to an empty table are covered: no SetPalette at all, a null pointer with a positive
// count, and a valid pointer with a negative count.
TEST(PaletteMatcherTest, EmptyTablesAnswerZero) {
    PaletteMatcher m;
    EXPECT_EQ(m.FindNearest(1, 2, 3), 0);
    EXPECT_EQ(m.FindNearestWeighted(1, 2, 3), 0);
    m.SetPalette(nullptr, 5, Kind(PaletteType::kGrayscale), UseCache::Yes);
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.Lookup(200, 200, 200), 0);
    gdi::RGBQUAD theOne{};
    m.SetPalette(&theOne, -4, Kind(PaletteType::kAdaptive), UseCache::Yes);
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.Lookup(200, 200, 200), 0);
}

TEST(PaletteMatcherTest, ClearForgetsTheTableAndTheCache) {
    auto theTable = Table({{0, 0, 0}, {255, 255, 255}});
    PaletteMatcher m;
    m.SetPalette(theTable.data(), 2, Kind(PaletteType::kAdaptive), UseCache::Yes);
    EXPECT_EQ(m.Lookup(250, 250, 250), 1);
    m.Clear();
    EXPECT_FALSE(m.HasCache());
    EXPECT_EQ(m.GetCount(), 0);
    // The same colour gave 1 before Clear, so an answer left in the cache would show here.
    EXPECT_EQ(m.Lookup(250, 250, 250), 0);
    EXPECT_EQ(m.FindNearest(250, 250, 250), 0);
}

class PaletteMatcherLogTest : public AssertionLogTest {};

TEST_F(PaletteMatcherLogTest, MoreThan256EntriesAreReportedAndCut) {
    std::vector<gdi::RGBQUAD> theTable(300, gdi::RGBQUAD{0, 0, 0, 0});
    // The only white entry lies past the cut. The 256 black entries that remain all tie, and the
    // lowest index wins.
    theTable[299] = {255, 255, 255, 0};
    PaletteMatcher m;
    m.SetPalette(theTable.data(), 300, Kind(PaletteType::kAdaptive), UseCache::No);
    EXPECT_EQ(m.GetCount(), 256);
    EXPECT_EQ(m.FindNearest(255, 255, 255), 0);  // entry 299 is beyond the table
    EXPECT_TRUE(Asserted("inNum <= 256"));
}

}  // namespace
