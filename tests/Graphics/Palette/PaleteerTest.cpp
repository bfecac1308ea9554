/*
 * Checks the colour tables Paleteer builds for its palette kinds, and the 8-bit picture it makes
 * from a source bitmap. The kinds whose table follows from the type and count alone run as rows of
 * one parameterized test; kinds that need a source or a file have their own tests, on a fixture
 * with a private event log. A test first sets the type, count, source or file it needs, and only
 * then asks for the table or calls Reduce. A refusal shows as a count of 0, and the log tells
 * which check caused it.
 */
#include "Graphics/Palette/Paleteer.h"

#include "tests/Graphics/Palette/PaletteTestSupport.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using namespace paltest;

namespace {

struct Entry {
    int32_t index;
    Rgb color;
};

// One row of the parameterized test: the settings to apply, the count GetColorTable must return
// and the entries to compare. An empty entry list still checks the count and the zeroed tail.
struct FixedCase {
    const char* what;
    int32_t type;
    // It is set for every kind, even where the size is fixed: the web-safe row passes 2 and still
    // expects 216, black and white passes 256 and expects 2.
    int32_t numColors;
    int32_t count;
    std::vector<Entry> entries;
};

// GoogleTest finds this overload through the namespace of FixedCase, so it has to stay beside the
// type. A failing row is then named by its text instead of a dump of its bytes.
void PrintTo(const FixedCase& inCase, std::ostream* outStream) { *outStream << inCase.what; }

// Uniform cubes use the largest number of levels whose cube fits the count, but at least 2: 30
// gives 3 (27 entries), 124 gives 4 (64), 125 gives 5. Red changes slowest and blue fastest, from
// white down, so with 3 levels entry 13 = 9 + 3 + 1 is the middle gray. Levels are cut, not
// rounded: 255 / 2 gives 127. The Macintosh table holds the 215 cube colours without black, four
// ramps of 10 from entry 215, and black at 255; the ramps use multiples of 17 that are not cube
// levels, so 204 and 153 are left out.
const FixedCase kFixedCases[] = {
    {"web-safe cube of 6 levels, white first", Kind(PaletteType::kWebSafe), 2, 216,
     {{0, {255, 255, 255}}, {1, {255, 255, 204}}, {6, {255, 204, 255}}, {36, {204, 255, 255}}, {215, {0, 0, 0}}}},
    {"uniform 30 colours gives 3 levels", Kind(PaletteType::kUniform), 30, 27,
     {{0, {255, 255, 255}}, {1, {255, 255, 127}}, {2, {255, 255, 0}}, {13, {127, 127, 127}}, {26, {0, 0, 0}}}},
    {"uniform 2 colours gives 2 levels", Kind(PaletteType::kUniform), 2, 8,
     {{0, {255, 255, 255}}, {1, {255, 255, 0}}, {2, {255, 0, 255}}, {4, {0, 255, 255}}, {7, {0, 0, 0}}}},
    {"uniform 0 colours still gives 2 levels", Kind(PaletteType::kUniform), 0, 8, {{7, {0, 0, 0}}}},
    {"uniform 64 colours gives 4 levels", Kind(PaletteType::kUniform), 64, 64, {{1, {255, 255, 170}}, {63, {0, 0, 0}}}},
    {"uniform 124 colours stays at 4 levels", Kind(PaletteType::kUniform), 124, 64, {}},
    {"uniform 125 colours gives 5 levels", Kind(PaletteType::kUniform), 125, 125, {{1, {255, 255, 191}}}},
    {"uniform 256 colours gives 216", Kind(PaletteType::kUniform), 256, 216, {}},
    {"gray ramp of 1 is raised to 2", Kind(PaletteType::kGrayscale), 1, 2, {{0, {0, 0, 0}}, {1, {255, 255, 255}}}},
    {"gray ramp of 3", Kind(PaletteType::kGrayscale), 3, 3,
     {{0, {0, 0, 0}}, {1, {127, 127, 127}}, {2, {255, 255, 255}}}},
    {"gray ramp of 256", Kind(PaletteType::kGrayscale), 256, 256, {{128, {128, 128, 128}}, {255, {255, 255, 255}}}},
    {"gray ramp beyond the table stops at 256", Kind(PaletteType::kGrayscale), 100000, 256,
     {{1, {1, 1, 1}}, {255, {255, 255, 255}}}},
    {"gray ramp of a negative count", Kind(PaletteType::kGrayscale), -5, 2, {{1, {255, 255, 255}}}},
    {"black and white", Kind(PaletteType::kBlackAndWhite), 256, 2, {{0, {0, 0, 0}}, {1, {255, 255, 255}}}},
    {"Macintosh: cube, then red, green, blue and gray ramps from entry 215, black last",
     Kind(PaletteType::kMacintosh), 2, 256,
     {{0, {255, 255, 255}},  {210, {0, 0, 255}},   {211, {0, 0, 204}},  {212, {0, 0, 153}},  {213, {0, 0, 102}},
      {214, {0, 0, 51}},     {215, {238, 0, 0}},   {216, {221, 0, 0}},  {217, {187, 0, 0}},  {218, {170, 0, 0}},
      {219, {136, 0, 0}},    {220, {119, 0, 0}},   {221, {85, 0, 0}},   {222, {68, 0, 0}},   {223, {34, 0, 0}},
      {224, {17, 0, 0}},     {225, {0, 238, 0}},   {230, {0, 119, 0}},  {234, {0, 17, 0}},   {235, {0, 0, 238}},
      {240, {0, 0, 119}},    {244, {0, 0, 17}},    {245, {238, 238, 238}}, {250, {119, 119, 119}},
      {254, {17, 17, 17}},   {255, {0, 0, 0}}}},
};

class FixedTableTest : public testing::TestWithParam<FixedCase> {};

// All 256 entries are checked, not just the first c.count: those past the count must be black, and
// the reserved byte must be 0 throughout.
TEST_P(FixedTableTest, GivesTheTableAndZeroesTheRest) {
    const FixedCase& c = GetParam();
    Paleteer thePaleteer;
    thePaleteer.SetType(c.type);
    thePaleteer.SetNumColors(c.numColors);
    std::array<gdi::RGBQUAD, 256> theTable;
    // The table starts with a value no row expects, so an entry that GetColorTable leaves
    // untouched shows up as 9 instead of passing for a zero.
    theTable.fill(gdi::RGBQUAD{9, 9, 9, 9});
    ASSERT_EQ(thePaleteer.GetColorTable(theTable), c.count);
    for (const Entry& e : c.entries) EXPECT_EQ(ToRgb(theTable[e.index]), e.color) << "entry " << e.index;
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(theTable[i].rgbReserved, 0) << i;
    for (int32_t i = c.count; i < 256; ++i) EXPECT_EQ(ToRgb(theTable[i]), Rgb{}) << i;
}

INSTANTIATE_TEST_SUITE_P(Kinds, FixedTableTest, testing::ValuesIn(kFixedCases));

// No count is set here, yet the table is full. The test pins only black first, white last and the
// presence of the cube colours, because the places of the others in the table do not matter to it.
TEST(PaleteerTest, WindowsTableIsTheHalftonePaletteOfAMemoryContext) {
    Paleteer thePaleteer;
    thePaleteer.SetType(Kind(PaletteType::kWindows));
    std::array<gdi::RGBQUAD, 256> theTable;
    ASSERT_EQ(thePaleteer.GetColorTable(theTable), 256);
    EXPECT_EQ(ToRgb(theTable[0]), (Rgb{0, 0, 0}));
    EXPECT_EQ(ToRgb(theTable[255]), (Rgb{255, 255, 255}));
    // Every colour of the 6 x 6 x 6 cube is in it.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Six steps of 51 run from 0 to 255, so the loops visit all 216 cube colours.
                Rgb theColor{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)};
                bool theFound = false;
                for (const gdi::RGBQUAD& q : theTable) theFound |= ToRgb(q) == theColor;
                EXPECT_TRUE(theFound) << r << g << b;
            }
}

class PaleteerLogTest : public AssertionLogTest {};

// A failed call must still clear the table: entry 0 starts at 1, 1, 1 and has to come back black,
// so that a caller who overlooks the count does not use old colours.
TEST_F(PaleteerLogTest, UnknownKindGivesNoTable) {
    Paleteer thePaleteer;
    thePaleteer.SetType(9);
    std::array<gdi::RGBQUAD, 256> theTable;
    theTable.fill(gdi::RGBQUAD{1, 1, 1, 0});
    EXPECT_EQ(thePaleteer.GetColorTable(theTable), 0);
    EXPECT_EQ(ToRgb(theTable[0]), Rgb{});
    EXPECT_TRUE(Asserted("FALSE"));
}

TEST_F(PaleteerLogTest, ExactTableOfThreeColoursIsThoseColours) {
    // Depth first by child index (red bit 4, green bit 2, blue bit 1 of each level): blue, green, red.
    const Rgb kRed{255, 0, 0}, kGreen{0, 128, 0}, kBlue{0, 0, 255};
    // Red is used 7 times, blue 3 times and green twice, so the expected order blue, green, red
    // cannot come from use. The top bits decide it: blue 255 goes to child 1, green 128 has its
    // top bit set and goes to child 2, red to child 4.
    Dib theSource = Dib::Of(4, 3, {kRed, kRed, kGreen, kBlue, kBlue, kBlue, kRed, kGreen, kRed, kRed, kRed, kRed});
    Paleteer thePaleteer;
    thePaleteer.SetType(Kind(PaletteType::kExact));
    thePaleteer.SetNumColors(256);
    thePaleteer.SetSource(theSource.handle());
    std::array<gdi::RGBQUAD, 256> theTable;
    ASSERT_EQ(thePaleteer.GetColorTable(theTable), 3);
    EXPECT_EQ(ToRgb(theTable[0]), kBlue);
    EXPECT_EQ(ToRgb(theTable[1]), kGreen);
    EXPECT_EQ(ToRgb(theTable[2]), kRed);
    EXPECT_EQ(Events(), "");
}

// Each row breaks one part of the logged condition: no source, a count below 2, or a count above
// 256. A count of 1 is refused here, while the gray ramp raises it to 2.
TEST_F(PaleteerLogTest, AdaptiveKindsRefuseAMissingSourceOrACountOutside2To256) {
    Dib theSource = Dib::Of(1, 1, {{1, 2, 3}});
    const struct {
        int32_t type;
        bool withSource;
        int32_t numColors;
    } kCases[] = {{Kind(PaletteType::kAdaptive), false, 256}, {Kind(PaletteType::kExact), false, 16},
                  {Kind(PaletteType::kAdaptive), true, 1},    {Kind(PaletteType::kExact), true, 257},
                  {Kind(PaletteType::kExact), true, -3}};
    for (const auto& c : kCases) {
        Paleteer thePaleteer;
        thePaleteer.SetType(c.type);
        thePaleteer.SetNumColors(c.numColors);
        if (c.withSource) thePaleteer.SetSource(theSource.handle());
        std::array<gdi::RGBQUAD, 256> theTable;
        EXPECT_EQ(thePaleteer.GetColorTable(theTable), 0) << c.type << " " << c.numColors;
    }
    // The five rows share one log, so this proves that the condition was reported at least once,
    // not once per row. The returned 0 is what is checked for each row.
    EXPECT_TRUE(Asserted("(inBM) && (inNumCols > 1) && (inNumCols <= 256) && (inBits >= 1) && (inBits <= 8)"));
}

// The source is top-down, while the positive biHeight checked below shows that the result is
// bottom-up whatever the row order of the source.
TEST_F(PaleteerLogTest, ReduceMakesABottomUp8BitPictureOfTheSourceSizeCarryingTheTable) {
    Dib theSource(32, 5, 3);
    Paleteer thePaleteer;
    thePaleteer.SetType(Kind(PaletteType::kUniform));
    thePaleteer.SetNumColors(8);
    thePaleteer.SetSource(theSource.handle());
    std::array<gdi::RGBQUAD, 256> theTable{};
    ASSERT_EQ(thePaleteer.Reduce(theTable), 8);
    EXPECT_EQ(ToRgb(theTable[1]), (Rgb{255, 255, 0}));
    ASSERT_TRUE(thePaleteer.GetHDC());
    gdi::DIBSECTION theDib{};
    // GetObject returns the size of the whole DIBSECTION only for a DIB section, so this also
    // proves the kind of bitmap Reduce made.
    ASSERT_EQ(gdi::GetObject(thePaleteer.GetHBITMAP(), theDib), int32_t(sizeof theDib));
    EXPECT_EQ(theDib.dsBm.bmWidth, 5);
    EXPECT_EQ(theDib.dsBm.bmHeight, 3);
    EXPECT_EQ(theDib.dsBm.bmBitsPixel, 8);
    EXPECT_EQ(theDib.dsBmih.biHeight, 3);
    EXPECT_EQ(theDib.dsBmih.biClrUsed, 8u);
    gdi::RGBQUAD theSelected[256];
    // Reading the table through the device context shows that the picture is selected into it and
    // carries 8 colours, not the 256 that its depth allows.
    EXPECT_EQ(gdi::GetDIBColorTable(thePaleteer.GetHDC(), 0, 256, theSelected), 8u);
    // This has to come before the second CreateDIB, which logs an assertion on purpose.
    EXPECT_EQ(Events(), "");

    // The picture is made once.
    gdi::BITMAPINFO theInfo{};
    EXPECT_FALSE(thePaleteer.CreateDIB(theInfo, 5, 3));
    EXPECT_TRUE(Asserted("(!mHBM) && (!mHDC)"));
    // A second Reduce still returns the count, although the picture already exists and CreateDIB
    // has just refused to make another.
    EXPECT_EQ(thePaleteer.Reduce(theTable), 8);
}

TEST_F(PaleteerLogTest, ReduceWithoutASourceGivesNothing) {
    Paleteer thePaleteer;
    std::array<gdi::RGBQUAD, 256> theTable{};
    EXPECT_EQ(thePaleteer.Reduce(theTable), 0);
    EXPECT_FALSE(thePaleteer.GetHDC());
    EXPECT_TRUE(Asserted("mSrc"));
}

TEST_F(PaleteerLogTest, ReduceWithAnEmptyTableMakesNoPicture) {
    // A DIB with a colour count of 0 would carry 256 black entries and pass for a result.
    Dib theSource(32, 2, 2);
    Paleteer thePaleteer;
    thePaleteer.SetType(Kind(PaletteType::kFile));
    thePaleteer.SetPaletteFile((mDir / "missing.pal").u16string().c_str());
    thePaleteer.SetSource(theSource.handle());
    std::array<gdi::RGBQUAD, 256> theTable{};
    EXPECT_EQ(thePaleteer.Reduce(theTable), 0);
    EXPECT_FALSE(thePaleteer.GetHBITMAP());
    // Both assertions are expected in one call: the file cannot be read, which leaves the table
    // empty, and then the missing bitmap is reported.
    EXPECT_TRUE(Asserted("(theData) && (theLen >= 0)"));
    EXPECT_TRUE(Asserted("mHBM"));
}

// The count is the number of whole triples, at most 256: 770 bytes hold 256 triples and 2 spare
// bytes, 5 bytes hold one. Files of 0 or 2 bytes give 0 entries without a log entry, unlike a file
// that cannot be read.
TEST_F(PaleteerLogTest, PaletteFileGivesOneEntryPerTripleUpTo256) {
    const struct {
        size_t bytes;
        int32_t count;
    } kCases[] = {{770, 256}, {768, 256}, {5, 1}, {2, 0}, {0, 0}, {64 * 1024, 256}, {64 * 1024 + 1, 256}, {1 << 20, 256}};
    for (const auto& c : kCases) {
        std::string theBytes(c.bytes, '\0');
        // The pattern repeats after 251 bytes, which is no multiple of 3, so a reader that starts
        // at a wrong offset or swaps channels is caught. Entry 1 comes from bytes 3 to 5 and must
        // be red 21, green 28, blue 35.
        for (size_t i = 0; i < c.bytes; ++i) theBytes[i] = char(i * 7 % 251);
        std::filesystem::path thePath = mDir / std::string("p").append(std::to_string(c.bytes)).append(".pal");
        mvtest::WriteFileBytes(thePath, theBytes);
        Paleteer thePaleteer;
        thePaleteer.SetType(Kind(PaletteType::kFile));
        thePaleteer.SetPaletteFile(thePath.u16string().c_str());
        std::array<gdi::RGBQUAD, 256> theTable;
        ASSERT_EQ(thePaleteer.GetColorTable(theTable), c.count) << c.bytes;
        for (int32_t i = 0; i < c.count; ++i) {
            Rgb theExpected{uint8_t(3 * i * 7 % 251), uint8_t((3 * i + 1) * 7 % 251), uint8_t((3 * i + 2) * 7 % 251)};
            ASSERT_EQ(ToRgb(theTable[i]), theExpected) << c.bytes << " entry " << i;
        }
    }
    EXPECT_EQ(Events(), "");
}

TEST_F(PaleteerLogTest, PaletteFileThatIsMissingOrNotAFileGivesNoTable) {
    // The second path is the temporary folder itself: it exists but holds no bytes to read, and
    // must fail like the missing file.
    for (const std::filesystem::path& thePath : {mDir / "missing.pal", mDir.path()}) {
        Paleteer thePaleteer;
        thePaleteer.SetType(Kind(PaletteType::kFile));
        thePaleteer.SetPaletteFile(thePath.u16string().c_str());
        std::array<gdi::RGBQUAD, 256> theTable;
        EXPECT_EQ(thePaleteer.GetColorTable(theTable), 0) << thePath;
    }
    EXPECT_TRUE(Asserted("(theData) && (theLen >= 0)"));
}

}  // namespace
