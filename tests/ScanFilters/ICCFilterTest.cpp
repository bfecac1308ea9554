// The ICC transform filter: its set-ups, agreement with the picture conversions and with the arithmetic
// Lab filter, and the rows it refuses.
#include "ScanFilters/ICCFilter.h"

#include "Graphics/Color/ColorSpace.h"
#include "ScanFilters/Depth16To8Filter.h"
#include "ScanFilters/LabToRGBFilter.h"
#include "ScanFilters/LabWidenFilter.h"
#include "tests/Graphics/ColorTestSupport.h"
#include "tests/Graphics/Color/ICCFixtures.h"
#include "tests/ScanFilters/FilterTestSupport.h"
#include "Utilities/Settings/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace {

using namespace filtertest;

// Puts the recording sink at the end of each filter chain. GoogleTest makes a new fixture for each
// test, so mRows8 and mRows16 start empty and index 0 is the first row that got through.
class ICCFilterTest : public colortest::ColorFixture {
protected:
    RecordingSink mSink;
};

TEST_F(ICCFilterTest, EmbeddedProfilesMustBeOfTheirKind) {
    const std::string theRGB = icctest::MakeRGBProfile("rgb", icctest::kWidePrimaries, 2.2);
    const auto* theBytes = reinterpret_cast<const uint8_t*>(theRGB.data());
    ICCFilter theFilter(&mSink);
    ASSERT_TRUE(theFilter.SetWidth8(2));
    // The profile is sound but holds RGB, while CMYK is asked for. The set-up must fail and leave
    // no transform behind.
    EXPECT_FALSE(theFilter.InitEmbedded(theBytes, theRGB.size(), CS_DeviceCMYK, "standard", 0, 8));
    EXPECT_FALSE(theFilter.HasTransform());
    Row8 theRow(ClrDef(CS_DeviceCMYK), 2);
    // Without a transform the row is stopped and not handed on unconverted, so the sink stays
    // empty until the RGB row below.
    EXPECT_EQ(RowFlow::Stop, theFilter.PutRowClr8(&theRow.row));
    EXPECT_FALSE(theFilter.InitEmbedded(theBytes, theRGB.size(), CS_DeviceGray, "standard", 0, 8));
    // CS_None takes a profile of any colour space, but the bytes must still be a profile.
    EXPECT_FALSE(theFilter.InitEmbedded(reinterpret_cast<const uint8_t*>("junk"), 4, CS_None, "standard", 0, 8));
    EXPECT_TRUE(theFilter.InitEmbedded(theBytes, theRGB.size(), CS_None, "standard", 0, 8)) << "any space";
    EXPECT_TRUE(theFilter.InitEmbedded(theBytes, theRGB.size(), CS_DeviceRGB, "standard", 0, 8));
    Row8 theRGBRow(ClrDef(CS_DeviceRGB), 2);
    theRGBRow.Set(0, {255, 0});
    // Alpha is no part of the colour conversion and must arrive unchanged, as checked below.
    theRGBRow.Set(-1, {128, 9});
    // The refused set-ups before this do no lasting harm: a later good one makes the same filter
    // work.
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRGBRow.row));
    EXPECT_EQ((std::vector<uint32_t>{128, 9}), mSink.mRows8.at(0).alpha);
    EXPECT_EQ(0u, mSink.mRows8.at(0).planes[0][1]) << "black stays black";
    EXPECT_FALSE(theFilter.InitEmbedded(theBytes, theRGB.size(), CS_DeviceRGB, "standard", 0, 12)) << "no 12-bit format";
}

// The profiles a call names (iccRgb for the output, icccmyk for CMYK input) must be of their kind: a
// CMYK or gray profile named as the RGB output once gave a four-plane transform over three-plane rows (a
// heap overflow); a missing file once gave another profile. Each set-up then makes no transform and
// names the profile; rows stop. Named profiles of the right kind convert as transicc does.
TEST_F(ICCFilterTest, NamedProfilesOfAnotherKindMakeNoTransform) {
    const std::string theFolder = (mDir / "profiles").string();
    std::filesystem::create_directories(theFolder);
    // Plain names such as "press.icc" are looked up in this folder, so it has to be set before the
    // filters are initialised.
    ASSERT_EQ(0, SetColorProfileDirectory(theFolder.c_str()));
    mvtest::WriteFileBytes(theFolder + "/display.icc", icctest::MakeRGBProfile("Display", icctest::kWidePrimaries, 1.8));
    mvtest::WriteFileBytes(theFolder + "/press.icc", icctest::MakeCMYKProfile("Press"));
    mvtest::WriteFileBytes(theFolder + "/gray.icc", icctest::MakeGrayProfile("Gray", 2.2));
    const std::string theRGB = icctest::MakeRGBProfile("embedded", icctest::kSRGBPrimaries, 2.2);
    const auto* theRGBBytes = reinterpret_cast<const uint8_t*>(theRGB.data());
    const std::string theGray = icctest::MakeGrayProfile("embedded gray", 2.2);
    const auto* theGrayBytes = reinterpret_cast<const uint8_t*>(theGray.data());

    // One way of setting up the filter, with the colour space of the rows it takes. All four share
    // one signature so that the loop can run them alike; the three that are not CMYK ignore
    // inCMYK.
    struct SetUp {
        const char* what;
        ClrSpace rows;
        std::function<bool(ICCFilter&, const char* inRGB, const char* inCMYK, int inBits)> init;
    } const kSetUps[] = {
        {"gray", CS_DeviceGray, [](ICCFilter& f, const char* r, const char*, int b) { return f.InitGray(r, 1, 2.2, b); }},
        {"embedded gray", CS_DeviceGray,
         [&](ICCFilter& f, const char* r, const char*, int b) { return f.InitEmbedded(theGrayBytes, theGray.size(), CS_DeviceGray, r, 1, b); }},
        {"embedded RGB", CS_DeviceRGB,
         [&](ICCFilter& f, const char* r, const char*, int b) { return f.InitEmbedded(theRGBBytes, theRGB.size(), CS_DeviceRGB, r, 1, b); }},
        {"CMYK", CS_DeviceCMYK, [](ICCFilter& f, const char* r, const char* c, int b) { return f.InitCMYK(nullptr, 0, r, c, 1, b); }},
    };
    struct Names {
        const char* rgb;
        const char* cmyk;
        const char* error;  // the message, or null when the transform is made
    } const kNames[] = {
        {"display.icc", "press.icc", nullptr},
        {"standard", "standard", nullptr},
        {"press.icc", "standard", "The RGB profile press.icc cannot be read or is not an RGB ICC profile."},
        {"gray.icc", "standard", "The RGB profile gray.icc cannot be read or is not an RGB ICC profile."},
        {"/nonexistent.icc", "standard", "The RGB profile /nonexistent.icc cannot be read or is not an RGB ICC profile."},
        {"standard", "display.icc", "The CMYK profile display.icc cannot be read or is not a CMYK ICC profile."},
        {"standard", "missing.icc", "The CMYK profile missing.icc cannot be read or is not a CMYK ICC profile."},
    };
    for (const SetUp& u : kSetUps) {
        for (const Names& n : kNames) {
            // Gray and RGB set-ups use no CMYK profile, so a wrong one cannot make them fail and
            // the expected message would not appear. Those pairs are skipped; the pair with
            // "press.icc" stays because it expects success.
            if (u.rows != CS_DeviceCMYK && std::string(n.cmyk) != "standard" && std::string(n.cmyk) != "press.icc") continue;
            for (int theBits : {8, 16}) {
                SCOPED_TRACE(std::string(u.what) + " " + std::to_string(theBits) + " bits, iccRgb=" + n.rgb + " icccmyk=" + n.cmyk);
                ICCFilter theFilter(&mSink);
                ASSERT_TRUE(theBits == 8 ? theFilter.SetWidth8(4) : theFilter.SetWidth16(4));
                EXPECT_EQ(n.error == nullptr, u.init(theFilter, n.rgb, n.cmyk, theBits));
                // A set-up that succeeds must leave the error text empty.
                EXPECT_EQ(n.error ? n.error : "", theFilter.GetErrorText());
                if (!n.error) continue;
                // Both rows are built, but just the one of the filter's own depth is sent. The
                // Stop below thus comes from the missing transform and not from a mismatch of
                // depth.
                Row8 theRow8(ClrDef(u.rows), 4);
                Row16 theRow16(ClrDef(u.rows), 4);
                EXPECT_EQ(RowFlow::Stop, theBits == 8 ? theFilter.PutRowClr8(&theRow8.row) : theFilter.PutRowClr16(&theRow16.row));
            }
        }
    }

    // CMYK through the named press profile into the named display profile, beside transicc.
    MV_REQUIRE_ORACLES(colortest::kTransicc);
    ICCFilter theFilter(&mSink);
    ASSERT_TRUE(theFilter.SetWidth8(16));
    // No embedded profile is passed (null and length 0), so the named press profile describes the
    // input.
    ASSERT_TRUE(theFilter.InitCMYK(nullptr, 0, "display.icc", "press.icc", 1, 8));
    Row8 theRow(ClrDef(CS_DeviceCMYK), 16);
    std::vector<std::vector<double>> theInput;
    for (int x = 0; x < 16; ++x) {
        // Gives each ink its own course: the first rises from 0 to 255, the second falls from 255
        // to 60, and the remainders scatter the other two. Swapped planes would therefore show.
        const uint8_t v[4] = {uint8_t(x * 17), uint8_t(255 - x * 13), uint8_t((x * 71) % 256), uint8_t((x * 29) % 128)};
        for (int c = 0; c < 4; ++c) theRow.row.mPlane[c][x] = v[c];
        theRow.row.mData[x] = 128;
        // transicc takes ink amounts in percent, so 255 becomes 100.
        theInput.push_back({v[0] / 2.55, v[1] / 2.55, v[2] / 2.55, v[3] / 2.55});
    }
    // Intent 1, relative colorimetric, is given to both sides: as -t1 here and as the 1 in
    // InitCMYK above.
    const auto theExpected = colortest::RunTransicc(mDir, {"-i" + theFolder + "/press.icc", "-o" + theFolder + "/display.icc", "-t1"}, theInput);
    ASSERT_EQ(theInput.size(), theExpected.size());
    ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theRow.row));
    // The rows in the loop were all stopped, so the last recorded row is the one just sent.
    const Received& theResult = mSink.mRows8.back();
    for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(theExpected[size_t(x)][size_t(c)], int(theResult.planes[c][x]), 2) << x;
}

TEST_F(ICCFilterTest, CMYKRowsMatchThePictureConversion) {
    std::vector<uint8_t> thePixels;
    Row8 theRow8(ClrDef(CS_DeviceCMYK), 64);
    Row16 theRow16(ClrDef(CS_DeviceCMYK), 64);
    for (int x = 0; x < 64; ++x) {
        const uint8_t v[4] = {uint8_t(x * 4), uint8_t(255 - x * 3), uint8_t((x * 37) % 256), uint8_t((x * 11) % 256)};
        for (int c = 0; c < 4; ++c) {
            theRow8.row.mPlane[c][x] = v[c];
            // 257 maps the 8-bit range exactly onto the 16-bit one, 255 to 65535, so both rows
            // carry the same colours.
            theRow16.row.mPlane[c][x] = uint16_t(v[c] * 257);
            thePixels.push_back(v[c]);
        }
        theRow8.row.mData[x] = 128;
        theRow16.row.mAlpha2[x] = 0x8000;
    }
    // Converts the pixels in place and keeps four bytes for each, so the red, green and blue of
    // pixel x are read at 4 * x + c below.
    ASSERT_EQ(1, TransformCMYKToRGB(thePixels.data(), 64, 1, 0, nullptr, 0, "standard", "standard", 1));

    ICCFilter theFilter8(&mSink), theFilter16(&mSink);
    ASSERT_TRUE(theFilter8.SetWidth8(64));
    ASSERT_TRUE(theFilter16.SetWidth16(64));
    ASSERT_TRUE(theFilter8.InitCMYK(nullptr, 0, "standard", "standard", 1, 8));
    ASSERT_TRUE(theFilter16.InitCMYK(nullptr, 0, "standard", "standard", 1, 16));
    ASSERT_EQ(RowFlow::Continue, theFilter8.PutRowClr8(&theRow8.row));
    ASSERT_EQ(RowFlow::Continue, theFilter16.PutRowClr16(&theRow16.row));
    EXPECT_EQ(RowFlow::Stop, theFilter16.PutRowClr8(&theRow8.row)) << "a 16-bit transform takes no 8-bit rows";
    for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 3; ++c) {
            // At 8 bits the filter and the picture conversion must agree exactly. The 16-bit
            // result keeps finer steps, so it is scaled back by 257 and may differ by up to 1.5
            // levels.
            EXPECT_EQ(thePixels[4 * x + c], mSink.mRows8.at(0).planes[c][x]) << x;
            EXPECT_NEAR(thePixels[4 * x + c], mSink.mRows16.at(0).planes[c][x] / 257.0, 1.5) << x;
        }
}

// A gray of gamma g is linear light (v / 255)^g, which sRGB encodes with its own curve.
TEST_F(ICCFilterTest, GrayFollowsItsGamma) {
    ICCFilter theFilter(&mSink);
    // The width is set once and stays in force through the repeated InitGray calls below.
    ASSERT_TRUE(theFilter.SetWidth8(256));
    Row8 theGray(ClrDef(CS_DeviceGray), 256);
    for (int x = 0; x < 256; ++x) {
        theGray.row.mPlane[0][x] = uint8_t(x);
        theGray.row.mData[x] = 128;
    }
    for (double theGamma : {2.2, 1.8, 1.0}) {
        // Empties the sink so that index 0 is the row for this gamma.
        mSink.mRows8.clear();
        ASSERT_TRUE(theFilter.InitGray("standard", 1, theGamma, 8));
        ASSERT_EQ(RowFlow::Continue, theFilter.PutRowClr8(&theGray.row));
        const Received& r = mSink.mRows8.at(0);
        // LittleCMS's precalculated table cannot follow sRGB's steep toe for a linear gray: from 32 on.
        for (int x = theGamma == 1.0 ? 32 : 0; x < 256; ++x) {
            // Gray 128 at gamma 2.2 is about 0.2195 in linear light, which sRGB encodes as about
            // 0.506, or level 129. Values up to 0.0031308 lie on the straight part of the sRGB
            // curve and are multiplied by 12.92.
            const double theLinear = std::pow(x / 255.0, theGamma);
            const double theEncoded = theLinear > 0.0031308 ? 1.055 * std::pow(theLinear, 1 / 2.4) - 0.055 : 12.92 * theLinear;
            ASSERT_NEAR(theEncoded * 255, int(r.planes[1][x]), 2) << "gamma " << theGamma << ", gray " << x;
            ASSERT_NEAR(r.planes[0][x], r.planes[1][x], 1) << "a neutral";
            ASSERT_NEAR(r.planes[2][x], r.planes[1][x], 1) << "a neutral";
        }
    }
}

// 8-bit Lab widened, transformed by LittleCMS from the Lab profile and narrowed again, against transicc
// from its own version 2 Lab (D50) to the built-in sRGB, for real colours (|a*|, |b*| up to 64): within
// two levels (the narrowing to 8 bits rounds up from 3/257 of a level on). A misread a* or b* of half a unit
// shows as two levels or more, and so would a precalculated table on Lab input.
TEST_F(ICCFilterTest, TheLabChainAgreesWithTransicc) {
    MV_REQUIRE_ORACLES(colortest::kTransicc);
    LabWidenFilter theWiden;
    ICCFilter theTransform;
    Depth16To8Filter theNarrow(&mSink);
    // Links the stages from front to back: 8-bit Lab is widened to 16 bits, converted to 16-bit
    // RGB, then narrowed to 8 bits for the sink.
    theWiden.SetDownstream(&theTransform);
    theTransform.SetDownstream(&theNarrow);
    std::vector<std::array<int, 3>> theColours;
    // 18 neutrals come first, then 16 lightness steps with 9 by 9 values of a* and b*, which makes
    // 1314 colours, one for each column. The widths below depend on this count, so the list must
    // be complete before they are set.
    for (int L = 0; L <= 255; L += 15) theColours.push_back({L, 0, 0});
    for (int L = 0; L <= 255; L += 17)
        for (int a = -64; a <= 64; a += 16)
            for (int b = -64; b <= 64; b += 16) theColours.push_back({L, a, b});
    const int32_t theWidth = int32_t(theColours.size());
    ASSERT_TRUE(theWiden.SetWidth(theWidth));
    ASSERT_TRUE(theTransform.SetWidth16(theWidth));
    ASSERT_TRUE(theNarrow.SetOutput(ClrDef(CS_DeviceRGB), theWidth));
    ASSERT_TRUE(theTransform.InitLab("standard", 1));

    Row8 theLab(ClrDef(CS_Lab), theWidth);
    std::vector<std::vector<double>> theInput;
    for (int32_t x = 0; x < theWidth; ++x) {
        // Negative a* and b* are stored as two's complement bytes, so -64 becomes 192.
        for (int c = 0; c < 3; ++c) theLab.row.mPlane[c][x] = uint8_t(theColours[size_t(x)][size_t(c)]);
        theLab.row.mData[x] = 128;
        // The widened values, read in the version 2 encoding.
        theInput.push_back({(theLab.row.mPlane[0][x] << 8) * 100.0 / 65280,
                            uint16_t(theLab.row.mPlane[1][x] * 257 + 0x7FFF) / 256.0 - 128,
                            uint16_t(theLab.row.mPlane[2][x] * 257 + 0x7FFF) / 256.0 - 128});
    }
    const std::string theRGB = colortest::WriteBuiltinProfile(mDir, "SRGB");
    const auto theExpected = colortest::RunTransicc(mDir, {"-i*Lab2", "-o" + theRGB, "-t1"}, theInput);
    ASSERT_EQ(theInput.size(), theExpected.size());
    // The row is sent to the first stage alone and runs down the chain by itself. It arrives in
    // mRows8 because the last filter has brought it back to 8 bits.
    ASSERT_EQ(RowFlow::Continue, theWiden.PutRowClr8(&theLab.row));
    const Received& theResult = mSink.mRows8.at(0);
    for (int32_t x = 0; x < theWidth; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(theExpected[size_t(x)][size_t(c)], int(theResult.planes[c][x]), 2)
                << "Lab " << theInput[size_t(x)][0] << " " << theInput[size_t(x)][1] << " " << theInput[size_t(x)][2];
}

}  // namespace
