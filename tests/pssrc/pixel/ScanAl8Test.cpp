/*
 * Exercises rows with one byte per sample: alpha and colour filling, copying, mirroring and the
 * CMYK and RGB conversions. Alpha runs to 128 and components to 255. Operations work on the
 * covered columns, so the tests narrow the range with setcover and then look at the neighbouring
 * bytes too. A copy that does not fit is expected to return 0 and leave the target as it was.
 */
#include "pssrc/pixel/ScanAl8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"

namespace {

// The last column is included, so plane(p, 0, 5) returns six bytes.
std::vector<uint8_t> plane(const uint8_t* inPlane, int inFrom, int inTo) {
    return std::vector<uint8_t>(inPlane + inFrom, inPlane + inTo + 1);
}

// An owning row of the definition, every byte of its block numbered from 1.
ScanAlClr8 numberedRow(ClrDef inDef, int inWidth) {
    ScanAlClr8 theRow(inDef, inWidth);
    theRow.manageMem();
    // The numbering wraps from 255 to 0 in larger blocks. A 100-column RGB row has 400 bytes, so
    // its values are not unique.
    std::iota(theRow.mData, theRow.mData + theRow.reqbytes(), uint8_t{1});
    return theRow;
}

TEST(ScanAl8, AlphaFillsOnlyTheCoveredColumnsOnTheScaleOf128) {
    ScanAl8 theRow(6);
    theRow.manageMem();
    std::fill(theRow.mData, theRow.mData + 6, 9);
    theRow.setcover(1, 4, 0);
    theRow.setalpha(ClrBlend(1, 1));
    EXPECT_EQ(plane(theRow.mData, 0, 5), (std::vector<uint8_t>{9, 128, 128, 128, 128, 9}));

    ScanAl16 theWide(6);
    theWide.manageMem();
    // The second alpha is 1 x 0.5, stored as 0x4000, whose high byte is 64. Column 2 is raised to
    // 0x8000 by hand and must arrive as 128.
    theWide.setalpha(ClrBlend(1, 0.5));
    theWide.mAlpha2[2] = 0x8000;
    theRow.setalpha(&theWide);  // the high byte of the second alpha plane
    EXPECT_EQ(plane(theRow.mData, 1, 4), (std::vector<uint8_t>{64, 128, 64, 64}));
}

TEST(ScanAl8, ComponentsTruncateIntoTheByte) {
    // The product with 255 is cut, not rounded: 0.5 gives 127.5 and so 127, and 0.999 gives 254.7
    // and so 254. Values above 1 are held at 255, negative ones and NaN at 0.
    const struct {
        double mValue;
        uint8_t mByte;
    } kCases[] = {{1.2, 255}, {1.0, 255}, {0.5, 127}, {-0.1, 0}, {0.0, 0}, {NAN, 0}, {0.999, 254}};
    for (const auto& c : kCases) {
        ScanAlClr8 theRow(ClrDef(CS_DeviceGray), 3);
        theRow.manageMem();
        theRow.setcolor(ClrComp(ClrDef(CS_DeviceGray), ClrBlend(0.5, 0.5), c.mValue));
        EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), std::vector<uint8_t>(3, c.mByte)) << c.mValue;
        // Alpha is the product of both blend values: 0.25 x 128 = 32.
        EXPECT_EQ(theRow.mData[1], 32);
    }
    ScanAlClr8 theRow(ClrDef(CS_DeviceCMYK), 3);
    theRow.manageMem();
    theRow.setcoloronly(ClrComp(ClrDef(CS_DeviceGray), ClrBlend(), 1));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceGray));  // the definition follows the colour
}

TEST(ScanAl8, CopyTakesTheSourcesRangeWhenTheRowHasRoom) {
    ScanAlClr8 theSource = numberedRow(ClrDef(CS_DeviceRGB), 100);
    // The source covers only 10..19 at y 42. The target covers 0..99 beforehand and must take over
    // both the range and the y.
    theSource.setcover(10, 19, 42);
    ScanAlClr8 theTarget(ClrDef(CS_DeviceRGB), 100);
    theTarget.manageMem();
    std::fill(theTarget.mData, theTarget.mData + theTarget.reqbytes(), 0);
    EXPECT_EQ(theTarget.copy(theSource), 1);
    EXPECT_EQ(theTarget.mY, 42);
    EXPECT_EQ(theTarget.mLast, 19);
    EXPECT_EQ(plane(theTarget.mPlane[2], 10, 19), plane(theSource.mPlane[2], 10, 19));
    EXPECT_EQ(plane(theTarget.mData, 10, 19), plane(theSource.mData, 10, 19));
    EXPECT_EQ(theTarget.mPlane[2][9], 0);

    // A width of 19 ends at column 18, one short of the source's last column 19. A grey row has a
    // single component plane where the source needs three.
    const struct {
        const char* mWhy;
        ClrDef mDef;
        int mWidth;
    } kRefused[] = {
        {"narrower than the source's last column", ClrDef(CS_DeviceRGB), 19},
        {"fewer planes than the source's count", ClrDef(CS_DeviceGray), 100},
    };
    for (const auto& r : kRefused) {
        ScanAlClr8 theSmall = numberedRow(r.mDef, r.mWidth);
        // The snapshot spans the whole block, so a copy that writes some planes before refusing
        // would be noticed.
        const std::vector<uint8_t> theBefore = plane(theSmall.mData, 0, static_cast<int>(theSmall.reqbytes()) - 1);
        EXPECT_EQ(theSmall.copy(theSource), 0) << r.mWhy;
        EXPECT_EQ(plane(theSmall.mData, 0, static_cast<int>(theSmall.reqbytes()) - 1), theBefore) << r.mWhy;
        EXPECT_EQ(theSmall.mY, 0) << r.mWhy;
    }
    // A first column of -3 would address bytes in front of the planes, so the copy is refused
    // although the target is large enough.
    theSource.setcover(-3, 19, 42);
    EXPECT_EQ(theTarget.copy(theSource), 0);
}

TEST(ScanAl8, ReverseMirrorsTheCoveredColumns) {
    const struct {
        int mFirst, mLast;
        std::vector<uint8_t> mAlpha;  // columns 0..5 afterwards, numbered 1..6 before
    } kCases[] = {
        {0, 2, {3, 2, 1, 4, 5, 6}},
        {0, 1, {2, 1, 3, 4, 5, 6}},   // two columns are exchanged too
        {2, 5, {1, 2, 6, 5, 4, 3}},   // a range that does not start at column 0
        {1, 5, {1, 6, 5, 4, 3, 2}},
        {3, 3, {1, 2, 3, 4, 5, 6}},
        {4, 3, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : kCases) {
        ScanAlClr8 theRow = numberedRow(ClrDef(CS_DeviceRGB), 6);
        theRow.setcover(c.mFirst, c.mLast, 0);
        theRow.reverse();
        EXPECT_EQ(plane(theRow.mData, 0, 5), c.mAlpha) << c.mFirst << ".." << c.mLast;
        std::vector<uint8_t> theBlue = c.mAlpha;
        // Six alpha bytes and two planes of six lie before plane 2, so its numbers are those of
        // the alpha plane plus 18.
        for (uint8_t& v : theBlue) v += 18;
        EXPECT_EQ(plane(theRow.mPlane[2], 0, 5), theBlue) << c.mFirst << ".." << c.mLast;
    }
}

TEST(ScanAl8, CmykAndRgbConversions) {
    ScanAlClr8 theRow(ClrDef(CS_DeviceCMYK), 3);
    theRow.manageMem();
    // Sets the four component planes to 0, so m and y are known before c and k are written by
    // hand.
    theRow.setcoloronly(ClrComp(ClrDef(CS_DeviceCMYK), ClrBlend(), 0));
    const uint8_t kC[3] = {200, 50, 0}, kK[3] = {100, 100, 255};
    for (int x = 0; x < 3; ++x) theRow.mPlane[0][x] = kC[x], theRow.mPlane[3][x] = kK[x];
    theRow.mDef.setOVP(1);
    theRow.cmyk2rgb();
    // Each result is 255 - (c + k), stopped at 0: 200 + 100 gives 0 and 50 + 100 gives 105. Plane
    // 1 has m = 0, so 255 - 100 = 155.
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), (std::vector<uint8_t>{0, 105, 0}));
    EXPECT_EQ(plane(theRow.mPlane[1], 0, 2), (std::vector<uint8_t>{155, 155, 0}));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(theRow.mDef.mMask, 7);
    EXPECT_EQ(theRow.mDef.getOVP(), ClrDef::kOverprint);

    theRow.cmyk2rgb();  // not CMYK any more: nothing happens
    EXPECT_EQ(theRow.mPlane[0][1], 105);
    // Each component is inverted, 105 to 150, and the old black values are replaced by 0.
    theRow.rgb2cmyk();  // the row still has its fourth plane
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), (std::vector<uint8_t>{255, 150, 255}));
    EXPECT_EQ(plane(theRow.mPlane[3], 0, 2), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceCMYK));

    ScanAlClr8 theRGB = numberedRow(ClrDef(CS_DeviceRGB), 3);
    theRGB.rgb2cmyk();  // three planes only: left as it is
    EXPECT_EQ(theRGB.mDef, ClrDef(CS_DeviceRGB));
    // Plane 0 begins after three alpha bytes, so its first number is still 4.
    EXPECT_EQ(theRGB.mPlane[0][0], 4);
}

}  // namespace
