/*
 * Tests the colour value ClrComp: its components, its space and its blend, the conversions between
 * gray, RGB, CMYK and HSB, and the way to and from the 16-bit Clr16. Many cases start from a
 * recognisable fill value, so a component that an operation must leave alone can be told from one
 * it wrote. The conversions in place change the same object, while the static ones work on bare
 * arrays.
 */
#include "pssrc/pixel/ClrComp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pssrc/pixel/Clr16.h"

namespace {

std::vector<double> comps(const ClrComp& inColour, int inCount) {
    // The count may exceed that of the colour's space, up to the 32 the value holds, which lets a
    // test look at components beyond the space.
    return std::vector<double>(inColour.mComp, inColour.mComp + inCount);
}

void expectNear(const double* inActual, const std::vector<double>& inExpected) {
    for (size_t i = 0; i < inExpected.size(); ++i) EXPECT_NEAR(inActual[i], inExpected[i], 1e-12) << "component " << i;
}

TEST(ClrComp, InitGivesTheInitialColourOfTheSpace) {
    // The fill of 0.5 differs from the expected result, so init must really write the components.
    ClrComp theColour(ClrDef(CS_DeviceCMYK), ClrBlend(), 0.5);
    theColour.init(ClrDef(CS_DeviceCMYK), ClrBlend(0.5, 1));
    EXPECT_EQ(comps(theColour, 4), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(theColour.mBlend.mShape, 0.5);

    theColour.init(ClrDef(CS_Separation), ClrBlend());
    EXPECT_EQ(comps(theColour, 32), std::vector<double>(32, 1.0));

    theColour.init(ClrDef(CS_DeviceRGB), ClrBlend());
    EXPECT_EQ(comps(theColour, 3), (std::vector<double>{0, 0, 0}));
}

TEST(ClrComp, SetcompCopiesTheCountAndSpreadsGray) {
    std::array<double, 32> theValues{};
    for (int i = 0; i < 32; ++i) theValues[i] = 0.01 * (i + 1);

    ClrComp theGray(ClrDef(CS_DeviceGray), ClrBlend(), 0.9);
    // The source has just one element, so for gray setcomp may read no more than that and must
    // spread it itself.
    theGray.setcomp(std::array<double, 1>{0.4}.data());
    EXPECT_EQ(comps(theGray, 4), std::vector<double>(4, 0.4));

    ClrComp theRGB(ClrDef(CS_DeviceRGB), ClrBlend(), 0.9);
    theRGB.setcomp(theValues.data());
    // RGB takes three of the 32 values offered, and the fourth component keeps its fill of 0.9.
    EXPECT_EQ(comps(theRGB, 4), (std::vector<double>{0.01, 0.02, 0.03, 0.9}));

    // A DeviceN colour keeps every one of its components, not only the first eight.
    ClrComp theDeviceN(ClrDef(CS_DeviceN, 12), ClrBlend(), 0);
    theDeviceN.setcomp(theValues.data());
    EXPECT_EQ(comps(theDeviceN, 12), std::vector<double>(theValues.begin(), theValues.begin() + 12));
    EXPECT_EQ(theDeviceN.mComp[12], 0);
    std::array<double, 13> theOut;
    // The -1 is a guard: getcomp must write twelve values and leave the thirteenth alone.
    theOut.fill(-1);
    theDeviceN.getcomp(theOut.data());
    EXPECT_EQ(theOut[11], 0.12);
    EXPECT_EQ(theOut[12], -1);

    ClrComp theNone(ClrDef(CS_None), ClrBlend(), 0);
    theNone.setcomp(theValues.data());  // a count of 0 copies eight ...
    EXPECT_EQ(comps(theNone, 9), (std::vector<double>{0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0}));
    theOut.fill(-1);
    theNone.getcomp(theOut.data());     // ... and gives none back
    EXPECT_EQ(theOut[0], -1);
}

TEST(ClrComp, ComponentIndexesOutsideTheValueAreIgnored) {
    ClrComp theColour(ClrDef(CS_DeviceRGB), ClrBlend(), 0.25);
    theColour.set(0.75, 2);
    // Valid indexes are 0 to 31. Writes at 32 and -1 are dropped, and reads there give 0 instead
    // of the fill of 0.25.
    theColour.set(0.75, 32);
    theColour.set(0.75, -1);
    EXPECT_EQ(theColour[2], 0.75);
    EXPECT_EQ(theColour[32], 0);
    EXPECT_EQ(theColour[-1], 0);
    EXPECT_EQ(static_cast<const double*>(theColour), theColour.mComp);
}

TEST(ClrComp, EqualityComparesSpaceAndThisValuesComponentsByteForByte) {
    ClrComp a(ClrDef(CS_DeviceRGB), ClrBlend(), 0.5);
    // The blend differs from that of a, yet the two are equal, because blending takes no part in
    // the comparison.
    ClrComp b(ClrDef(CS_DeviceRGB), ClrBlend(0.2, 0.3, BM_Screen), 0.5);
    b.mComp[3] = 0.9;  // beyond the count
    EXPECT_EQ(a, b);
    b.mComp[1] = 0.6;
    EXPECT_NE(a, b);
    ClrComp c(ClrDef(CS_DeviceGray), ClrBlend(), 0.0);
    ClrComp d(ClrDef(CS_DeviceGray), ClrBlend(), -0.0);
    EXPECT_NE(c, d);  // byte for byte: -0 is not 0
    EXPECT_NE(ClrComp(ClrDef(CS_DevRGB3), ClrBlend(), 0.5), a);

    // A count byte above 32 compares the 32 components the value has, and reads nothing past them.
    ClrComp e(ClrDef(CS_DeviceN, 255), ClrBlend(), 0.5);
    ClrComp f(ClrDef(CS_DeviceN, 255), ClrBlend(0.1), 0.5);
    EXPECT_EQ(e, f);
}

TEST(ClrComp, DeviceConversions) {
    ClrComp theRGB(ClrDef(CS_DeviceRGB), ClrBlend(0.5), 0);
    const double kRGB[3] = {1, 0.25, 0};
    theRGB.setcomp(kRGB);
    // The overprint flag is set on the source and cleared on the target, to show that the
    // conversion takes the source's components and blend but not its flags.
    theRGB.mDef.setOVP(1);
    ClrComp theCMYK;
    theCMYK.mDef.setOVP(0);
    theCMYK.rgb2cmyk(theRGB);
    // Each ink is one minus its RGB component, and black stays 0: 1, 0.25, 0 becomes 0, 0.75, 1,
    // 0.
    EXPECT_EQ(comps(theCMYK, 4), (std::vector<double>{0, 0.75, 1, 0}));
    EXPECT_EQ(theCMYK.mDef, ClrDef(CS_DeviceCMYK));
    EXPECT_EQ(theCMYK.mDef.mMask, 15);
    EXPECT_EQ(theCMYK.mDef.getOVP(), 0);  // this value's flags
    EXPECT_EQ(theCMYK.mBlend.mShape, 0.5);
    EXPECT_EQ(theCMYK.mMask1, 15);
    EXPECT_EQ(theCMYK.mMask2, 15);
    // In place the source and target are one value, so its own overprint flag survives.
    theRGB.rgb2cmyk();
    EXPECT_EQ(theRGB.mDef.getOVP(), ClrDef::kOverprint);
    EXPECT_EQ(comps(theRGB, 4), comps(theCMYK, 4));

    const double kCMYK[4] = {0.5, 0, 0, 0.7};
    double theOut[4];
    // Black is added to each ink and the sum is held at 1: 0.5 + 0.7 gives red 0, and 0 + 0.7
    // gives green and blue 0.3.
    ClrComp::cmyk2rgb(kCMYK, theOut);
    expectNear(theOut, {0, 0.3, 0.3});
    EXPECT_NEAR(ClrComp::cmyk2gray(kCMYK), 0.59 * 0.3 + 0.11 * 0.3, 1e-12);

    ClrComp theGray(ClrDef(CS_DeviceGray), ClrBlend(), 0.2);
    theGray.getcmyk(theOut);
    expectNear(theOut, {0, 0, 0, 0.8});
    theGray.getrgb(theOut);
    expectNear(theOut, {0.2, 0.2, 0.2});

    ClrComp theInk(ClrDef(CS_DeviceCMYK), ClrBlend(), 0);
    theInk.setcomp(kCMYK);
    theInk.getrgb(theOut);
    expectNear(theOut, {0, 0.3, 0.3});
    theInk.getgray(theOut);
    EXPECT_NEAR(theOut[0], ClrComp::cmyk2gray(kCMYK), 1e-12);
    theInk.cmyk2rgb();
    // Three components are overwritten, and the fourth still holds the old black of 0.7.
    expectNear(theInk.mComp, {0, 0.3, 0.3, 0.7});
    EXPECT_EQ(theInk.whatSpace(), CS_DeviceCMYK);  // in place: the definition stays

    ClrComp theLab(ClrDef(CS_Lab), ClrBlend(), 0.5);
    theLab.getgray(theOut);
    EXPECT_NEAR(theOut[0], 0.5, 1e-12);
    theLab.getcmyk(theOut);
    // The components come back as they are; a route through gray would have given 0, 0, 0, 0.5.
    expectNear(theOut, {0.5, 0.5, 0.5, 0.5});
}

TEST(ClrComp, InvertGivesTheComplementInCMYKOnly) {
    const struct {
        std::vector<double> mCMYK, mInverse;
    } kCases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 1}},          // white becomes black
        {{0, 0, 0, 1}, {0, 0, 0, 0}},          // black becomes white
        {{0.2, 0.4, 0.6, 0.1}, {0.4, 0.2, 0, 0.3}},
    };
    for (const auto& c : kCases) {
        ClrComp theColour(ClrDef(CS_DeviceCMYK), ClrBlend(), 0);
        theColour.setcomp(c.mCMYK.data());
        ClrComp theInverse(ClrDef(CS_DeviceGray), ClrBlend(0.3), 0.5);
        theColour.invert(&theInverse);
        expectNear(theInverse.mComp, c.mInverse);
        EXPECT_EQ(theInverse.whatSpace(), CS_DeviceCMYK);
        EXPECT_EQ(theInverse.mBlend.mShape, 0.3);
    }
    ClrComp theRGB(ClrDef(CS_DeviceRGB), ClrBlend(), 0.1);
    ClrComp theOut(ClrDef(CS_DeviceGray), ClrBlend(), 0.5);
    theRGB.invert(&theOut);
    EXPECT_EQ(theOut.whatSpace(), CS_DeviceRGB);
    // For a space other than CMYK the target takes over the space but keeps its components, here
    // its fill of 0.5 and not the source's 0.1.
    EXPECT_EQ(comps(theOut, 3), std::vector<double>(3, 0.5));
}

TEST(ClrComp, HsbToRgbBySector) {
    const struct {
        std::array<double, 3> mHSB;
        std::vector<double> mRGB;
    } kCases[] = {
        {{0, 1, 1}, {1, 0, 0}},
        {{1, 1, 1}, {1, 0, 0}},              // a hue of 1 is a hue of 0
        {{1.0 / 6, 1, 1}, {1, 1, 0}},
        {{0.5, 1, 0.5}, {0, 0.5, 0.5}},
        {{0.75, 0.5, 1}, {0.75, 0.5, 1}},
        {{-0.25, 0.5, 1}, {0.75, 0.5, 1}},   // a negative hue wraps like any other
        {{0.3, 0, 0.6}, {0.6, 0.6, 0.6}},
        {{std::nextafter(1.0, 0.0), 1, 1}, {1, 0, 0}},
        {{NAN, 1, 1}, {1, 0, 0}},
    };
    for (const auto& c : kCases) {
        double theRGB[3];
        ClrComp::hsb2rgb(c.mHSB.data(), theRGB);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(theRGB[i], c.mRGB[i], 1e-9) << c.mHSB[0] << " component " << i;
    }
}

TEST(ClrComp, RgbToHsb) {
    double theHSB[3];
    const double kOrange[3] = {1, 0.25, 0};
    ClrComp::rgb2hsb(kOrange, theHSB);
    // Red is the largest, so the hue is (0.25 - 0) / 1 / 6 = 1/24. For the later case it is -0.5 /
    // 6 = -1/12, and adding 1 gives 11/12.
    expectNear(theHSB, {1.0 / 24, 1, 1});
    const double kBlack[3] = {0, 0, 0};
    ClrComp::rgb2hsb(kBlack, theHSB);
    expectNear(theHSB, {0, 0, 0});
    const double kMagenta[3] = {1, 0, 0.5};
    ClrComp::rgb2hsb(kMagenta, theHSB);  // negative hue brought into 0..1
    expectNear(theHSB, {11.0 / 12, 1, 1});
}

TEST(ClrComp, Clr16RoundsClampsAndGoesBack) {
    ClrComp theColour(ClrDef(CS_DeviceRGB), ClrBlend(1, 0.5), 0);
    const double kRGB[3] = {1, 0.5, -0.2};
    theColour.setcomp(kRGB);
    Clr16 theWide;
    theWide.mDef.setOVP(1);
    theWide.set(theColour);
    EXPECT_EQ(theWide.mComp[0], 0xFFFF);
    // Components scale to 65535, so 0.5 is 32767.5 and rounds up to 0x8000. Shape and opacity
    // scale to 0x8000 instead, where 0.5 is 0x4000.
    EXPECT_EQ(theWide.mComp[1], 0x8000);
    EXPECT_EQ(theWide.mComp[2], 0);
    EXPECT_EQ(theWide.mShape, 0x8000);
    EXPECT_EQ(theWide.mOpacity, 0x4000);
    EXPECT_EQ(theWide.mAlpha, 0x4000);
    EXPECT_EQ(theWide.mDef, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(theWide.mDef.getOVP(), ClrDef::kOverprint);

    theWide.setBlend(ClrBlend(3, -1));  // held at the ends of the scale, never wrapped
    EXPECT_EQ(theWide.mShape, 0x8000);
    EXPECT_EQ(theWide.mOpacity, 0);
    EXPECT_EQ(theWide.mAlpha, 0);

    ClrComp theBack(ClrDef(CS_DeviceGray), ClrBlend(0.25), 0);
    theBack.set(theWide);
    EXPECT_EQ(theBack.whatSpace(), CS_DeviceRGB);
    // The rounding is not undone on the way back: 0.5 returns as 32768 / 65535, a little more than
    // a half. The target's own blend also stays.
    expectNear(theBack.mComp, {1, 32768.0 / 65535, 0});
    EXPECT_EQ(theBack.mBlend.mShape, 0.25);

    Clr16 theGray;
    theGray.set(ClrComp(ClrDef(CS_DeviceGray), ClrBlend(), 0.5));
    theBack.set(theGray);
    expectNear(theBack.mComp, std::vector<double>(4, 32768.0 / 65535));

    Clr16 theMany;
    theMany.set(ClrComp(ClrDef(CS_DeviceN, 10), ClrBlend(), 0.5));
    EXPECT_EQ(theMany.mComp[0], 0);  // more than eight: no components
}

}  // namespace
