// Stretched copies of 32-bit pixels against ImageMagick's point sampling ("-sample"), which keeps the
// source pixel under each destination pixel's centre, as StretchBlt does here. Source sides are odd,
// so no centre falls on the border of two source pixels (where the two break the tie differently).
#include "platform/gdi/Gdi.h"
#include "tests/platform/gdi/GdiTestDib.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace gditest;

namespace {

struct Sizes {
    int32_t srcWidth, srcHeight, width, height;
};

// Gives GoogleTest a readable size pair for its messages; it is found by argument-dependent
// lookup.
void PrintTo(const Sizes& s, std::ostream* outStream) {
    *outStream << s.srcWidth << "x" << s.srcHeight << " to " << s.width << "x" << s.height;
}

class StretchOracleTest : public ::testing::TestWithParam<Sizes> {};

TEST_P(StretchOracleTest, MatchesPointSampling) {
    MV_REQUIRE_ORACLES(mvtest::kConvert);
    const Sizes& s = GetParam();
    // The source is stored bottom-up and the destination top-down, so a copy that ignored the row
    // order would come out upside down.
    TestDib theSource(32, s.srcWidth, s.srcHeight, Rows::BottomUp);
    // The seed depends only on the case, 7 * 131 + 13 = 930 for the first, and the standard fixes
    // the sequence of mt19937, so a failure can be repeated.
    std::mt19937 theRandom(uint32_t(s.srcWidth * 131 + s.width));
    std::string theRGBA;
    for (int32_t y = 0; y < s.srcHeight; ++y) {
        for (int32_t x = 0; x < s.srcWidth; ++x) {
            uint32_t v = theRandom();
            theSource.Set(x, y, v);  // bytes B, G, R, A
            // Reorders the word into the R, G, B, A bytes of ImageMagick's raw format. That format
            // has no header, which is why size and depth are passed on the command line.
            theRGBA += {char(v >> 16), char(v >> 8), char(v), char(v >> 24)};
        }
    }
    TestDib theDest(32, s.width, s.height);
    ASSERT_TRUE(StretchBlt(theDest.dc(), 0, 0, s.width, s.height, theSource.dc(), 0, 0, s.srcWidth, s.srcHeight,
                           SRCCOPY));

    mvtest::TempDir theDir;
    mvtest::WriteFileBytes(theDir / "in.rgba", theRGBA);
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        mvtest::kConvert,
        {"-size", std::to_string(s.srcWidth) + "x" + std::to_string(s.srcHeight), "-depth", "8",
         "rgba:" + (theDir / "in.rgba").string(), "-sample", std::to_string(s.width) + "x" + std::to_string(s.height) + "!",
         "-depth", "8", "rgba:" + (theDir / "out.rgba").string()},
        theDir.path());
    ASSERT_EQ(0, theRun.exitCode) << theRun.err;
    std::string theExpected = mvtest::ReadFileBytes(theDir / "out.rgba");
    // Must hold before the loop, which reads 4 bytes for each pixel without a further check.
    ASSERT_EQ(size_t(s.width * s.height * 4), theExpected.size());

    int theMismatches = 0;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(theExpected.data()) + 4 * (y * s.width + x);
            // Turns R, G, B, A back into a B, G, R, A word. The fourth byte is random too and is
            // compared, so StretchBlt has to carry it over.
            uint32_t theWanted = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
            // The counter goes up for each differing pixel, but only the first five are printed.
            if (theDest.Get(x, y) != theWanted && theMismatches++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << theDest.Get(x, y)
                              << " != " << theWanted;
        }
    }
    EXPECT_EQ(0, theMismatches);
}

// Sampling takes the source pixel under (x + 0.5) * source / destination: from 7 to 13 columns, x
// = 6 gives 3.5 and so pixel 3. A tie would need (2x + 1) * source to be a multiple of twice the
// destination, impossible when the source side is odd. A new case must keep to odd source sides.
INSTANTIATE_TEST_SUITE_P(Sizes, StretchOracleTest,
                         ::testing::Values(Sizes{7, 5, 13, 3}, Sizes{15, 9, 5, 17}, Sizes{11, 11, 3, 3},
                                           Sizes{5, 7, 23, 29}, Sizes{63, 47, 37, 101}, Sizes{1, 1, 9, 4}),
                         [](const ::testing::TestParamInfo<Sizes>& inInfo) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to differ, hence "7x5to13x3".
                             const Sizes& s = inInfo.param;
                             return std::to_string(s.srcWidth) + "x" + std::to_string(s.srcHeight) + "to" +
                                    std::to_string(s.width) + "x" + std::to_string(s.height);
                         });

}  // namespace
