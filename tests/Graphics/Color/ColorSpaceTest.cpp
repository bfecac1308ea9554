// Pixel conversions: the arithmetic ones by their numbers, the LittleCMS ones against transicc with the
// same profiles, and the choice between them.
#include "Graphics/Color/ColorSpace.h"

#include "Graphics/Color/ICCResources.h"
#include "Utilities/Settings/Settings.h"
#include "tests/Graphics/ColorTestSupport.h"
#include "tests/Graphics/Color/ICCFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;
using colortest::ColorFixture;

std::vector<uint8_t> Flatten(const std::vector<Pixel>& inPixels) {
    std::vector<uint8_t> theBytes;
    for (const Pixel& p : inPixels) theBytes.insert(theBytes.end(), p.begin(), p.end());
    return theBytes;
}

Pixel At(const std::vector<uint8_t>& inBytes, size_t inIndex) {
    return {inBytes[4 * inIndex], inBytes[4 * inIndex + 1], inBytes[4 * inIndex + 2], inBytes[4 * inIndex + 3]};
}

struct Case {
    const char* what;
    Pixel in, out;
};

void ExpectConverts(void (*inConvert)(uint8_t*, int32_t, int32_t, ptrdiff_t), const std::vector<Case>& inCases) {
    for (const Case& c : inCases) {
        Pixel p = c.in;
        inConvert(p.data(), 1, 1, 4);
        EXPECT_EQ(c.out, p) << c.what;
    }
}

TEST(ColorSpaceTest, NaiveCMYKToRGBSubtractsFromTheBlackLevel) {
    ExpectConverts(NaiveCMYKToRGB, {
        {"no ink is white", {0, 0, 0, 0}, {255, 255, 255, 255}},
        {"full cyan", {255, 0, 0, 0}, {0, 255, 255, 255}},
        {"full black", {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"ink beyond the black level clamps at 0", {100, 50, 25, 200}, {0, 5, 30, 255}},
        {"mixed", {100, 50, 25, 55}, {100, 150, 175, 255}},
    });
}

TEST(ColorSpaceTest, NaiveRGBToCMYKInvertsWithoutBlack) {
    ExpectConverts(NaiveRGBToCMYK, {
        {"white", {255, 255, 255, 9}, {0, 0, 0, 0}},
        {"mixed", {10, 20, 30, 40}, {245, 235, 225, 0}},
    });
}

TEST(ColorSpaceTest, YCbCrTablesTruncateTowardZero) {
    ExpectConverts(ConvertYCbCrToRGB, {
        {"mid gray", {128, 128, 128, 0}, {128, 128, 128, 255}},
        {"JPEG red", {76, 85, 255, 0}, {254, 0, 0, 255}},
        {"the fourth byte is inverted", {0, 128, 128, 55}, {0, 0, 0, 200}},
        {"clamped above", {255, 255, 255, 0}, {255, 122, 255, 255}},
        {"clamped below", {0, 0, 0, 0}, {0, 135, 0, 255}},
    });
    ExpectConverts(ConvertRGBToYCbCr, {
        {"white", {255, 255, 255, 0}, {254, 128, 129, 255}},
        {"red", {255, 0, 0, 0}, {76, 85, 255, 255}},
        {"black", {0, 0, 0, 255}, {0, 128, 128, 0}},
    });
}

// Every table entry is truncated, in both directions, so a round trip may lose up to six levels.
TEST(ColorSpaceTest, YCbCrRoundTripStaysWithinSixLevels) {
    std::vector<Pixel> thePixels;
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) thePixels.push_back({uint8_t(r), uint8_t(g), uint8_t(b), 0});
    std::vector<uint8_t> theBytes = Flatten(thePixels);
    const int32_t theCount = int32_t(thePixels.size());
    ConvertRGBToYCbCr(theBytes.data(), theCount, 1, 0);
    ConvertYCbCrToRGB(theBytes.data(), theCount, 1, 0);
    for (size_t i = 0; i < thePixels.size(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(thePixels[i][c], At(theBytes, i)[c], 6) << i;
}

TEST(ColorSpaceTest, RowsFollowTheStrideAndKeepTheirPadding) {
    // Two rows of two pixels and four bytes of padding, stored bottom-up: the first row is the last one.
    std::vector<uint8_t> theBytes(24, 0);
    theBytes[8] = theBytes[9] = theBytes[10] = theBytes[11] = 0xEE;  // padding after the lower row
    theBytes[20] = theBytes[21] = theBytes[22] = theBytes[23] = 0xEE;
    NaiveCMYKToRGB(theBytes.data() + 12, 2, 2, -12);
    for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_EQ((Pixel{255, 255, 255, 255}), At(theBytes, i)) << i;
    for (size_t i : {8u, 20u}) EXPECT_EQ(0xEE, theBytes[i]);
    NaiveCMYKToRGB(nullptr, 2, 2, 8);  // nothing to convert
    NaiveCMYKToRGB(theBytes.data(), -1, 2, 8);
}

// Transforms through the built-in profiles against transicc with the same profile files. transicc
// evaluates every pixel through the profiles' tables; the library's transforms, made without flags, use
// LittleCMS's precalculated 8-bit tables, which agree within a level wherever the colours vary smoothly.
// Where a ramp crosses the edge of a gamut (a press cyan that sRGB cannot show) the precalculated table
// smooths the corner over one grid cell and strays by up to 18 levels there, for about one sample in 200.
class TransformOracleTest : public ColorFixture {
protected:
    void SetUp() override {
        ColorFixture::SetUp();
        MV_REQUIRE_ORACLES(colortest::kTransicc);
        mCMYKFile = colortest::WriteBuiltinProfile(mDir, "CMYK");
        mRGBFile = colortest::WriteBuiltinProfile(mDir, "SRGB");
    }

    struct Differences {
        int mLargest = 0;
        size_t mBeyondOne = 0, mCount = 0;
    };

    // Converts the pixels both ways and compares every output channel with transicc's rounded value.
    Differences Compare(const std::vector<Pixel>& inPixels, bool inFromCMYK, int32_t inIntent) {
        std::vector<std::vector<double>> theInput;
        for (const Pixel& p : inPixels)
            theInput.push_back(inFromCMYK ? std::vector<double>{p[0] / 2.55, p[1] / 2.55, p[2] / 2.55, p[3] / 2.55}
                                          : std::vector<double>{double(p[0]), double(p[1]), double(p[2])});
        const std::string& theFrom = inFromCMYK ? mCMYKFile : mRGBFile;
        const std::string& theTo = inFromCMYK ? mRGBFile : mCMYKFile;
        const auto theExpected =
            colortest::RunTransicc(mDir, {"-i" + theFrom, "-o" + theTo, "-t" + std::to_string(inIntent)}, theInput);
        EXPECT_EQ(inPixels.size(), theExpected.size());
        if (theExpected.size() != inPixels.size()) return {99, 0, 0};

        std::vector<uint8_t> theBytes = Flatten(inPixels);
        const int32_t theCount = int32_t(inPixels.size());
        const int32_t theMade = inFromCMYK
            ? TransformCMYKToRGB(theBytes.data(), theCount, 1, 0, nullptr, 0, "standard", "standard", inIntent)
            : TransformRGBToCMYK(theBytes.data(), theCount, 1, 0, nullptr, 0, "standard", "standard", inIntent);
        EXPECT_EQ(1, theMade);
        Differences theResult;
        for (size_t i = 0; i < inPixels.size(); ++i) {
            if (inFromCMYK) {
                EXPECT_EQ(255, At(theBytes, i)[3]);
            }
            for (int c = 0; c < (inFromCMYK ? 3 : 4); ++c) {
                const long theWanted = std::lround(inFromCMYK ? theExpected[i][c] : theExpected[i][c] * 2.55);
                const int theDifference = int(std::labs(theWanted - At(theBytes, i)[c]));
                theResult.mLargest = std::max(theResult.mLargest, theDifference);
                theResult.mBeyondOne += theDifference > 1;
                ++theResult.mCount;
            }
        }
        return theResult;
    }

    std::string mCMYKFile, mRGBFile;
};

TEST_F(TransformOracleTest, NeutralRampsAgreeWithinOneLevel) {
    std::vector<Pixel> theInk, theGray;
    for (int v = 0; v < 256; ++v) {
        theInk.push_back({0, 0, 0, uint8_t(v)});
        theInk.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 0});
        theInk.push_back({uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)});
        theGray.push_back({uint8_t(v), uint8_t(v), uint8_t(v), 0});
    }
    for (int32_t theIntent : {0, 1}) {
        EXPECT_LE(Compare(theInk, true, theIntent).mLargest, 1) << "CMYK to RGB, intent " << theIntent;
        EXPECT_LE(Compare(theGray, false, theIntent).mLargest, 1) << "RGB to CMYK, intent " << theIntent;
    }
}

TEST_F(TransformOracleTest, ColourGridsAgreeWithinOneLevelAwayFromGamutEdges) {
    std::vector<Pixel> theInk, theRGB;
    for (int a = 0; a < 256; a += 15)
        for (int b = 0; b < 256; b += 15)
            for (int c = 0; c < 256; c += 15) {
                theRGB.push_back({uint8_t(a), uint8_t(b), uint8_t(c), 0});
                for (int d : {0, 70, 140, 255}) theInk.push_back({uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d)});
            }
    for (int32_t theIntent : {0, 1}) {
        for (bool theFromCMYK : {true, false}) {
            const Differences d = Compare(theFromCMYK ? theInk : theRGB, theFromCMYK, theIntent);
            SCOPED_TRACE(std::string(theFromCMYK ? "CMYK to RGB" : "RGB to CMYK") + ", intent " + std::to_string(theIntent));
            EXPECT_LE(d.mLargest, 20);
            EXPECT_LE(d.mBeyondOne * 100, d.mCount) << d.mBeyondOne << " of " << d.mCount << " beyond one level";
        }
    }
}

TEST_F(ColorFixture, DeviceCMYKAndTheSettingOffUseTheArithmetic) {
    const std::vector<Pixel> theInk = {{0, 0, 0, 0}, {255, 0, 0, 0}, {40, 80, 120, 30}};
    std::vector<uint8_t> theNaive = Flatten(theInk);
    NaiveCMYKToRGB(theNaive.data(), 3, 1, 0);

    std::vector<uint8_t> theBytes = Flatten(theInk);
    EXPECT_EQ(0, TransformCMYKToRGB(theBytes.data(), 3, 1, 0, nullptr, 0, "standard", "DEVICE", 0));
    EXPECT_EQ(Flatten(theInk), theBytes) << "no transform leaves the pixels alone";
    ConvertCMYKToRGB(theBytes.data(), 3, 1, 0, nullptr, 0, "standard", "DEVICE", 0);
    EXPECT_EQ(theNaive, theBytes);

    // With the setting off no profile is looked up: a missing name in an empty folder reports nothing.
    mvtest::TempDir theEmpty;
    ASSERT_EQ(0, SetColorProfileDirectory(theEmpty.path().c_str()));
    ASSERT_EQ(0, WritePrefLong("LittleCMS", 0));
    theBytes = Flatten(theInk);
    ConvertCMYKToRGB(theBytes.data(), 3, 1, 0, nullptr, 0, "nosuch-rgb.icc", "nosuch-cmyk.icc", 0);
    EXPECT_EQ(theNaive, theBytes);
    EXPECT_EQ("", NamedTransformProblem("nosuch-rgb.icc", "nosuch-cmyk.icc")) << "nothing is looked up";
    EXPECT_EQ("", Events());

    // On, a profile a call names is that file or nothing: no other stands in, and the message the
    // callers fail with names it.
    ASSERT_EQ(0, WritePrefLong("LittleCMS", 1));
    EXPECT_EQ("The CMYK profile nosuch-cmyk.icc cannot be read or is not a CMYK ICC profile.",
              NamedTransformProblem("nosuch-rgb.icc", "nosuch-cmyk.icc"));
    EXPECT_EQ("The RGB profile nosuch-rgb.icc cannot be read or is not an RGB ICC profile.",
              NamedTransformProblem("nosuch-rgb.icc", "standard"));
    EXPECT_EQ("", NamedTransformProblem("standard", "device"));
    theBytes = Flatten(theInk);
    EXPECT_EQ(0, TransformCMYKToRGB(theBytes.data(), 3, 1, 0, nullptr, 0, "nosuch-rgb.icc", "nosuch-cmyk.icc", 0));
    EXPECT_EQ(Flatten(theInk), theBytes);
    // Names that name no file: the folder's profiles, else the built-in ones, the search reported.
    ConvertCMYKToRGB(theBytes.data(), 3, 1, 0, nullptr, 0, "", "", 0);
    EXPECT_NE(theNaive, theBytes) << "the built-in profiles stand in";
    EXPECT_NE(std::string::npos, Events().find("Unable to find appropriate CMYK profile in"));
}

TEST_F(ColorFixture, EmbeddedBytesCountOnlyWhenTheyAreCMYK) {
    const std::vector<Pixel> theInk = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {40, 80, 120, 30}};
    auto Converted = [&theInk](const std::string& inEmbedded) {
        std::vector<uint8_t> theBytes = Flatten(theInk);
        EXPECT_EQ(1, TransformCMYKToRGB(theBytes.data(), int32_t(theInk.size()), 1, 0,
                                        reinterpret_cast<const uint8_t*>(inEmbedded.data()), inEmbedded.size(),
                                        "standard", "standard", 1));
        return theBytes;
    };
    const std::vector<uint8_t> theStandard = Converted("");
    EXPECT_EQ(theStandard, Converted(icctest::MakeRGBProfile("an RGB profile", icctest::kSRGBPrimaries, 2.2)));
    EXPECT_EQ(theStandard, Converted("not a profile at all"));
    const std::vector<uint8_t> theEmbedded = Converted(icctest::MakeCMYKProfile("embedded CMYK"));
    EXPECT_NE(theStandard, theEmbedded);
    EXPECT_EQ((Pixel{255, 255, 255, 255}), At(theEmbedded, 0)) << "the embedded table's white";
}

// Each call uses the RGB profile it names, not one the first call of the process happened to name.
TEST_F(ColorFixture, RGBToCMYKUsesTheRGBProfileOfEachCall) {
    const std::string theWide = (mDir / "wide.icc").string();
    mvtest::WriteFileBytes(theWide, icctest::MakeRGBProfile("wide", icctest::kWidePrimaries, 1.8));
    const std::vector<Pixel> theColours = {{200, 30, 30, 0}, {30, 200, 30, 0}, {90, 90, 200, 0}};
    auto Converted = [&theColours](const char* inRGBName) {
        std::vector<uint8_t> theBytes = Flatten(theColours);
        EXPECT_EQ(1, TransformRGBToCMYK(theBytes.data(), 3, 1, 0, nullptr, 0, inRGBName, "standard", 1));
        return theBytes;
    };
    const std::vector<uint8_t> theStandard = Converted("standard");
    const std::vector<uint8_t> theFromWide = Converted(theWide.c_str());
    EXPECT_NE(theStandard, theFromWide);
    EXPECT_EQ(theStandard, Converted("standard"));
    EXPECT_EQ(theFromWide, Converted(theWide.c_str()));
}

}  // namespace
