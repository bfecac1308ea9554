/*
 * Exercises rows that keep 16 bits per sample: filling them from colour values, converting from
 * double, 8-bit and 16-bit rows, inverting, switching between CMYK and RGB, and mirroring. Alpha
 * planes use 0x8000 for full coverage while component planes use 65535, so the same input gives
 * different numbers in the two. Rows start out filled with a known value, which makes columns
 * outside the covered range show whether they were touched.
 */
#include "pssrc/pixel/ScanAl16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"

namespace {

// Both ends are inclusive, as in setcover, hence the + 1.
std::vector<uint16_t> plane(const uint16_t* inPlane, int inFrom, int inTo) {
    return std::vector<uint16_t>(inPlane + inFrom, inPlane + inTo + 1);
}

// Fills the whole block, alpha planes included, so no test reads uninitialised memory. reqbytes
// counts bytes, so it is halved for 16-bit elements. The row is returned by value and still owns
// its block; a copy would not.
ScanAlClr16 ownedRow(ClrDef inDef, int inWidth, uint16_t inFill) {
    ScanAlClr16 theRow(inDef, inWidth);
    theRow.manageMem();
    uint16_t* theBlock = reinterpret_cast<uint16_t*>(theRow.basemem());
    std::fill(theBlock, theBlock + theRow.reqbytes() / 2, inFill);
    return theRow;
}

TEST(ScanAl16, AlphaFromABlendFillsShapeAndBothAlphas) {
    // With a blend of 0.5 and 0.5 the shape gets 0.5 x 0x8000 = 0x4000, and both alphas get the
    // product 0.25 x 0x8000 = 0x2000. The component is 0.5 x 65535 = 32767.5, rounded up to
    // 0x8000.
    ScanAlClr16 theRow = ownedRow(ClrDef(CS_DeviceRGB), 4, 7);
    theRow.setcover(1, 2, 0);
    theRow.setcolor(ClrComp(ClrDef(CS_DeviceRGB), ClrBlend(0.5, 0.5), 0.5));
    EXPECT_EQ(plane(theRow.mShape, 0, 3), (std::vector<uint16_t>{7, 0x4000, 0x4000, 7}));
    EXPECT_EQ(plane(theRow.mAlpha1, 0, 3), (std::vector<uint16_t>{7, 0x2000, 0x2000, 7}));
    EXPECT_EQ(plane(theRow.mAlpha2, 0, 3), (std::vector<uint16_t>{7, 0x2000, 0x2000, 7}));
    EXPECT_EQ(plane(theRow.mPlane[2], 0, 3), (std::vector<uint16_t>{7, 0x8000, 0x8000, 7}));  // rounded
    theRow.setalpha(ClrBlend(1, 1));
    EXPECT_EQ(theRow.mAlpha2[1], 0x8000);
}

TEST(ScanAl16, ConversionsIntoSixteenBitsClampInsteadOfWrapping) {
    const struct {
        double mValue;
        uint16_t mAlpha, mComponent;
    } kCases[] = {
        {0, 0, 0},        {0.5, 0x4000, 32767}, {1, 0x8000, 65535},
        {1.5, 0x8000, 65535},  // 1.5 x 65535 would wrap to 32766; 1.5 x 32768 is past full coverage
        {2, 0x8000, 65535},    // 2 x 32768 would wrap to 0
        {-0.5, 0, 0},     {NAN, 0, 0},
    };
    for (const auto& c : kCases) {
        ScanAlClrD theSource(ClrDef(CS_DeviceGray), 2);
        theSource.manageMem();
        theSource.setcolor(ClrComp(ClrDef(CS_DeviceGray), ClrBlend(1, 1), c.mValue));
        // setcolor has just written alphas of 1 from the blend. They are overwritten with the raw
        // value so that the alpha planes also carry NaN and numbers outside 0..1 into the
        // conversion.
        std::fill(theSource.mShape, theSource.mShape + 2, c.mValue);
        std::fill(theSource.mAlpha1, theSource.mAlpha1 + 2, c.mValue);
        std::fill(theSource.mAlpha2, theSource.mAlpha2 + 2, c.mValue);
        ScanAlClr16 theRow = ownedRow(ClrDef(CS_DeviceRGB), 2, 1);
        theRow.setcolor(&theSource);
        EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceGray)) << c.mValue;
        EXPECT_EQ(plane(theRow.mPlane[0], 0, 1), std::vector<uint16_t>(2, c.mComponent)) << c.mValue;
        for (const uint16_t* theAlpha : {theRow.mShape, theRow.mAlpha1, theRow.mAlpha2})
            EXPECT_EQ(plane(theAlpha, 0, 1), std::vector<uint16_t>(2, c.mAlpha)) << c.mValue;

        // A colour value is rounded where a double row is truncated: 0.5 gives 32768 here but
        // 32767 in the table. NaN is sorted out before lround, whose result for it is unspecified.
        theRow.setcoloronly(ClrComp(ClrDef(CS_DeviceGray), ClrBlend(), c.mValue));  // rounded, clamped
        EXPECT_EQ(theRow.mPlane[0][0], std::isnan(c.mValue) ? 0 : std::lround(std::clamp(c.mValue, 0.0, 1.0) * 65535))
            << c.mValue;
    }
}

TEST(ScanAl16, WidensEightBitRowsAndCopiesSixteenBitRows) {
    ScanAlClr8 theSource(ClrDef(CS_DeviceRGB), 4);
    theSource.manageMem();
    // Byte i holds 10 x i. With four columns, plane 1 follows the alpha plane and plane 0, so it
    // starts at byte 8 and reads 80, 90, 100, 110.
    for (size_t i = 0; i < theSource.reqbytes(); ++i) theSource.mData[i] = static_cast<uint8_t>(10 * i);
    theSource.mData[2] = 128;
    theSource.setcover(1, 2, 0);
    ScanAlClr16 theRow = ownedRow(ClrDef(CS_DeviceRGB), 4, 3);
    theRow.setcover(0, 3, 0);
    theRow.setcolor(&theSource);
    // Components widen by 257, which takes 255 to exactly 65535, and are written over the target's
    // columns 0..3. Alpha widens by a shift of 8, which takes 128 to 0x8000, and is written only
    // over the source's columns 1..2.
    EXPECT_EQ(plane(theRow.mPlane[1], 0, 3), (std::vector<uint16_t>{80 * 257, 90 * 257, 100 * 257, 110 * 257}));
    EXPECT_EQ(plane(theRow.mAlpha2, 0, 3), (std::vector<uint16_t>{3, 10 << 8, 0x8000, 3}));  // over the source's range
    EXPECT_EQ(theRow.mShape[1], 10 << 8);

    ScanAlClr16 theCopy = ownedRow(ClrDef(CS_DeviceRGB), 4, 0);
    // The copy's own range starts at column 1, so column 0 keeps its fill of 0. The 3 in the last
    // column of mAlpha2 is the fill of theRow, copied along.
    theCopy.setcover(1, 3, 0);
    theCopy.setcolor(&theRow);
    EXPECT_EQ(theCopy.mDef, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(plane(theCopy.mAlpha2, 0, 3), (std::vector<uint16_t>{0, 10 << 8, 0x8000, 3}));
    EXPECT_EQ(plane(theCopy.mPlane[1], 0, 3), (std::vector<uint16_t>{0, 90 * 257, 100 * 257, 110 * 257}));
}

TEST(ScanAl16, InversionAndCmykConversions) {
    ScanAlClr16 theRow = ownedRow(ClrDef(CS_DeviceCMYK), 3, 0);
    // Column 0 makes c + k = 70000, past 65535, so the conversion to RGB must stop at 0. Column 1
    // gives 65535 - 3000 = 62535, and column 2 has full black with no cyan.
    const uint16_t kC[3] = {50000, 1000, 0}, kK[3] = {20000, 2000, 0xFFFF};
    for (int x = 0; x < 3; ++x) theRow.mPlane[0][x] = kC[x], theRow.mPlane[3][x] = kK[x];
    theRow.mAlpha2[0] = 0x1234;

    ScanAlClr16 theInverse = ownedRow(ClrDef(CS_DeviceCMYK), 3, 9);
    theRow.invertclr(&theInverse);
    EXPECT_EQ(theInverse.mDef, ClrDef(CS_DeviceCMYK));
    EXPECT_EQ(theInverse.mAlpha2[0], 0x1234);
    EXPECT_EQ(plane(theInverse.mPlane[0], 0, 2), (std::vector<uint16_t>{15535, 64535, 65535}));
    theInverse.invertclr();
    EXPECT_EQ(plane(theInverse.mPlane[0], 0, 2), plane(theRow.mPlane[0], 0, 2));

    theRow.cmyk2rgb();
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), (std::vector<uint16_t>{0, 62535, 0}));
    EXPECT_EQ(plane(theRow.mPlane[3], 0, 2), (std::vector<uint16_t>{20000, 2000, 0xFFFF}));  // k stays
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceRGB));

    ScanAlClr16 theCMYK = ownedRow(ClrDef(CS_DeviceCMYK), 3, 5);
    theRow.rgb2cmyk(&theCMYK);
    // Going back does not recover the old split. Column 1 had c = 1000 and k = 2000, and now has c
    // = 3000 and k = 0.
    EXPECT_EQ(plane(theCMYK.mPlane[0], 0, 2), (std::vector<uint16_t>{65535, 3000, 65535}));
    EXPECT_EQ(plane(theCMYK.mPlane[3], 0, 2), (std::vector<uint16_t>{0, 0, 0}));
    EXPECT_EQ(theCMYK.mAlpha2[0], 0x1234);
    // Converting in place works because this row was created as CMYK and still has memory for a
    // fourth plane.
    theRow.rgb2cmyk();
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), plane(theCMYK.mPlane[0], 0, 2));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceCMYK));

    ScanAlClr16 theRGB = ownedRow(ClrDef(CS_DeviceRGB), 3, 5);
    ScanAlClr16 theNoFourth = ownedRow(ClrDef(CS_DeviceRGB), 3, 5);
    theRGB.rgb2cmyk(&theNoFourth);  // no plane for k: nothing written
    EXPECT_EQ(theNoFourth.mDef, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(theNoFourth.mPlane[0][0], 5);
}

TEST(ScanAl16, ReverseMirrorsEveryPlaneOfTheCoveredColumns) {
    ScanAlClr16 theRow = ownedRow(ClrDef(CS_DeviceGray), 6, 0);
    for (uint16_t* thePlane : {theRow.mShape, theRow.mAlpha1, theRow.mAlpha2, theRow.mPlane[0]})
        for (int x = 0; x < 6; ++x) thePlane[x] = static_cast<uint16_t>(x + 1);
    // Columns 2..5 hold 3, 4, 5, 6 and must come out as 6, 5, 4, 3 in each of the four planes,
    // while columns 0 and 1 stay.
    theRow.setcover(2, 5, 0);
    theRow.reverse();
    for (const uint16_t* thePlane : {theRow.mShape, theRow.mAlpha1, theRow.mAlpha2, theRow.mPlane[0]})
        EXPECT_EQ(plane(thePlane, 0, 5), (std::vector<uint16_t>{1, 2, 6, 5, 4, 3}));
}

}  // namespace
