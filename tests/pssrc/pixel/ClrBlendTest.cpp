/*
 * Checks how ClrBlend turns shape and opacity into integer scales and flags. Their product is the
 * alpha, with 128 as full in 8 bits and 0x8000 in 16. A blend exists when alpha is below full or
 * the mode is not normal.
 */
#include "pssrc/pixel/ClrBlend.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ClrBlend, AlphaScalesRoundAndStayInRange) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double mShape, mOpacity;
        int mAlpha8, mShape16, mAlpha16, mHasAlpha;
    } kCases[] = {
        {1, 1, 128, 0x8000, 0x8000, 0},
        {0.5, 0.5, 32, 0x4000, 0x2000, 1},
        {1, 0.003, 0, 0x8000, 98, 1},       // 0.384 + 0.5 is below 1: 8-bit alpha 0
        {1, -0.5, 0, 0x8000, 0, 1},
        {2, 2, 128, 0x8000, 0x8000, 0},     // out of range: held at full, never wrapped
        {kNaN, 1, 0, 0, 0, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mShape << " " << c.mOpacity);
        const ClrBlend theBlend(c.mShape, c.mOpacity);
        EXPECT_EQ(theBlend.alpha8(), c.mAlpha8);
        EXPECT_EQ(theBlend.shape16(), c.mShape16);
        EXPECT_EQ(theBlend.alpha16(), c.mAlpha16);
        EXPECT_EQ(theBlend.hasAlpha(), c.mHasAlpha);
        EXPECT_EQ(theBlend.hasBlend(), c.mHasAlpha);
    }
}

TEST(ClrBlend, BlendModeAloneMakesABlend) {
    ClrBlend theBlend;
    EXPECT_EQ(theBlend.blendMode(), BM_Normal);
    EXPECT_EQ(theBlend.hasBlend(), 0);
    theBlend.setBlendMode(BM_Multiply);
    // Full alpha does not hide the mode: multiply still changes the result.
    EXPECT_EQ(theBlend.hasBlend(), 1);
    EXPECT_EQ(theBlend.hasAlpha(), 0);
    theBlend.set(0.5, 0.25, BM_Luminosity);
    EXPECT_DOUBLE_EQ(theBlend.alpha(), 0.125);
    EXPECT_EQ(theBlend.blendMode(), BM_Luminosity);
}

}  // namespace
