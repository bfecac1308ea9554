// Profile handles, the ICC header check, the in-memory profiles and the built-in profiles' make-up.
#include "Graphics/Color/ICCProfile.h"

#include "Graphics/Color/ICCResources.h"
#include "Graphics/Color/ProfileLookup.h"
#include "tests/Graphics/ColorTestSupport.h"
#include "tests/Graphics/Color/ICCFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The pointer is good only while the string lives; a temporary passed here lasts until the end of
// the full expression.
const uint8_t* Bytes(const std::string& inText) { return reinterpret_cast<const uint8_t*>(inText.data()); }

// Starts from a profile that passes and spoils one field at a time, so each refusal can be traced
// to that field alone.
TEST(ICCProfileTest, TheHeaderCheckNeedsSignatureSizeAndTagTable) {
    const std::string theGood = icctest::MakeRGBProfile("good", icctest::kSRGBPrimaries, 2.2);
    ASSERT_TRUE(IsICCProfileData(Bytes(theGood), theGood.size()));

    // The offsets follow the header layout: the declared size at 0, the signature at 36 and the
    // tag count at 128. The bad signature differs from the good one in its last letter only. 131
    // is one byte short of header plus tag count, and 1000 tags would need 132 + 12000 bytes, far
    // beyond this profile's 452.
    struct Case {
        const char* what;
        size_t offset;  // where the four bytes go
        uint32_t value;  // big-endian
    } const kBroken[] = {
        {"no 'acsp' signature", 36, 0x61637371},
        {"declared larger than the bytes", 0, uint32_t(theGood.size() + 1)},
        {"declared smaller than a header", 0, 131},
        {"a tag table beyond the declared size", 128, 1000},
    };
    for (const Case& c : kBroken) {
        std::string theBytes = theGood;
        // Split by shifts so that the bytes land big-endian whatever the host's order.
        const uint8_t theValue[4] = {uint8_t(c.value >> 24), uint8_t(c.value >> 16), uint8_t(c.value >> 8), uint8_t(c.value)};
        std::memcpy(theBytes.data() + c.offset, theValue, 4);
        EXPECT_FALSE(IsICCProfileData(Bytes(theBytes), theBytes.size())) << c.what;
    }
    // Here the bytes are intact, but fewer are passed than the header declares.
    EXPECT_FALSE(IsICCProfileData(Bytes(theGood), 131)) << "too short";
    EXPECT_FALSE(IsICCProfileData(nullptr, 1000));
    // The 14 extra bytes are included in the size passed, while the declared size still covers the
    // profile alone; having more bytes than declared is accepted.
    EXPECT_TRUE(IsICCProfileData(Bytes(theGood + "trailing bytes"), theGood.size() + 14)) << "the declared size counts";
    EXPECT_EQ(nullptr, ICCProfile::OpenMemory("garbage", 7));
    EXPECT_EQ(nullptr, ICCProfile::OpenFile("/nonexistent/profile.icc"));
}

TEST(ICCProfileTest, PlanarFormatsFollowTheColourSpace) {
    // The byte strings are declared before the profiles opened from them and so are destroyed
    // after them.
    const std::string theRGB = icctest::MakeRGBProfile("rgb", icctest::kSRGBPrimaries, 2.2);
    const std::string theCMYK = icctest::MakeCMYKProfile("cmyk");
    std::unique_ptr<ICCProfile> theGray = NewGrayProfile(2.2);
    std::unique_ptr<ICCProfile> theLab = NewLabProfile();
    std::unique_ptr<ICCProfile> theRGBProfile = ICCProfile::OpenMemory(theRGB.data(), theRGB.size());
    std::unique_ptr<ICCProfile> theCMYKProfile = ICCProfile::OpenMemory(theCMYK.data(), theCMYK.size());
    // The format follows LittleCMS's packing: 0x61021 is colour space 6 from bit 16, the planar
    // bit 0x1000, four channels from bit 3 and one byte per sample. The 16-bit form differs only
    // in its last digit, 2 bytes. A space or depth without a planar format answers -1, as Lab and
    // 12 bits do here.
    struct Case {
        const char* what;
        ICCProfile* profile;
        int bits;
        int32_t format;
    } const kCases[] = {
        {"CMYK 8", theCMYKProfile.get(), 8, 0x61021}, {"CMYK 16", theCMYKProfile.get(), 16, 0x61022},
        {"gray 8", theGray.get(), 8, 0x31009},        {"gray 16", theGray.get(), 16, 0x3100A},
        {"RGB 8", theRGBProfile.get(), 8, 0x41019},   {"RGB 16", theRGBProfile.get(), 16, 0x4101A},
        {"Lab", theLab.get(), 16, -1},                {"RGB 12", theRGBProfile.get(), 12, -1},
    };
    for (const Case& c : kCases) {
        // Asserted first, because the next line dereferences the profile.
        ASSERT_NE(nullptr, c.profile) << c.what;
        EXPECT_EQ(c.format, c.profile->GetPlanarFormat(c.bits)) << c.what;
    }
}

TEST(ICCProfileTest, InMemoryProfilesAreOfTheirSpace) {
    std::unique_ptr<ICCProfile> theLab = NewLabProfile();
    ASSERT_NE(nullptr, theLab);
    EXPECT_EQ(cmsSigLabData, theLab->ColorSpace());
    std::unique_ptr<ICCProfile> theGray = NewGrayProfile(1.8);
    ASSERT_NE(nullptr, theGray);
    EXPECT_EQ(cmsSigGrayData, theGray->ColorSpace());
    EXPECT_EQ(nullptr, NewGrayProfile(0));
    EXPECT_EQ(nullptr, NewGrayProfile(-1));
    // NaN compares false with everything, so a plain test for gamma <= 0 would let it through;
    // this case keeps it refused.
    EXPECT_EQ(nullptr, NewGrayProfile(std::nan("")));
    EXPECT_EQ(1, theGray->Close());
    EXPECT_EQ(1, theGray->Close()) << "closing twice is harmless";
}

TEST(ICCProfileTest, BuiltInProfilesAreVersion2AndOfTheirKind) {
    struct Case {
        const char* name;
        cmsProfileClassSignature deviceClass;
        cmsColorSpaceSignature space;
    } const kCases[] = {
        {"SRGB", cmsSigDisplayClass, cmsSigRgbData},
        {"GRAY", cmsSigDisplayClass, cmsSigGrayData},
        {"CMYK", cmsSigOutputClass, cmsSigCmykData},
    };
    for (const Case& c : kCases) {
        const ICCResourceEntry* theEntry = FindICCResource(c.name);
        ASSERT_NE(nullptr, theEntry) << c.name;
        EXPECT_TRUE(IsICCProfileData(theEntry->mData, theEntry->mSize)) << c.name;
        // Byte 8 of the header holds the major version.
        EXPECT_EQ(0x02, theEntry->mData[8]) << c.name << " major version";
        std::unique_ptr<ICCProfile> theProfile = ICCProfile::OpenMemory(theEntry->mData, theEntry->mSize);
        ASSERT_NE(nullptr, theProfile) << c.name;
        EXPECT_EQ(c.deviceClass, theProfile->DeviceClass()) << c.name;
        EXPECT_EQ(c.space, theProfile->ColorSpace()) << c.name;
    }
    EXPECT_NE(std::string::npos, std::string(GetResourceProfile("SRGB", "ICC")->ProductName()).find("sRGB"));
}

// The press profile behaves as a print workflow expects: white paper takes no ink, the darkest colour is
// a rich black within the 300 % ink limit, and neutrals separate into balanced C, M, Y with black.
class PressProfileTest : public colortest::ColorFixture {
protected:
    // The built-in profiles are written out as files because transicc is a separate program that
    // opens them by path.
    void SetUp() override {
        ColorFixture::SetUp();
        MV_REQUIRE_ORACLES(colortest::kTransicc);
        mCMYK = colortest::WriteBuiltinProfile(mDir, "CMYK");
        mRGB = colortest::WriteBuiltinProfile(mDir, "SRGB");
    }
    std::string mCMYK, mRGB;
};

TEST_F(PressProfileTest, SeparatesLikeAPress) {
    // Intent 0 is perceptual and 1 relative colorimetric; the same bounds must hold for both.
    for (int theIntent : {0, 1}) {
        const auto theInk = colortest::RunTransicc(
            mDir, {"-i" + mRGB, "-o" + mCMYK, "-t" + std::to_string(theIntent)},
            {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}});
        // RunTransicc answers an empty list on failure, so this check must come before the
        // indexing. Row order follows the input pixels, and each row holds C, M, Y, K in per cent.
        ASSERT_EQ(6u, theInk.size());
        SCOPED_TRACE("intent " + std::to_string(theIntent));
        for (double v : theInk[0]) EXPECT_LT(v, 0.1) << "white";
        EXPECT_GT(theInk[1][3], 90) << "black";
        // The extra half per cent leaves room for rounding in the four inks.
        EXPECT_LE(theInk[1][0] + theInk[1][1] + theInk[1][2] + theInk[1][3], 300.5) << "ink limit";
        EXPECT_GT(theInk[2][0], theInk[2][1]) << "cyan leads a neutral";
        // Magenta and yellow may differ by up to 6 points, while cyan only has to exceed magenta.
        EXPECT_NEAR(theInk[2][1], theInk[2][2], 6) << "magenta and yellow balance";
        EXPECT_GT(theInk[3][2], 60) << "yellow";
        EXPECT_LT(theInk[3][0] + theInk[3][1], 15) << "yellow stays clean";
        EXPECT_GT(theInk[4][0], 45) << "cyan";
        EXPECT_GT(theInk[5][1], 75) << "magenta";
    }
    // Solids print back as the press's own colours, and no ink is the paper.
    const auto theLab = colortest::RunTransicc(mDir, {"-i" + mCMYK, "-o*Lab2", "-t1"},
                                               {{0, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 100}});
    // This run goes the other way, from ink to Lab. Under relative colorimetric the paper maps to
    // white, which is why no ink must read L* 100 and not the paper's own lightness.
    ASSERT_EQ(3u, theLab.size());
    EXPECT_NEAR(100, theLab[0][0], 0.1);
    EXPECT_NEAR(56, theLab[1][0], 0.5);
    EXPECT_LT(theLab[1][2], -45) << "cyan is blue-green";
    EXPECT_NEAR(17, theLab[2][0], 0.5);
}

}  // namespace
