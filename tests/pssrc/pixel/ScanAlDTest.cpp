/*
 * Exercises rows that store samples as doubles from 0 to 1: filling them from a colour value,
 * converting from 8-bit, 16-bit and double rows, inverting, and turning CMYK into RGB. Alpha is
 * divided by 128 or 0x8000 and components by 255 or 65535, depending on the source. Where the
 * arithmetic is reproducible the results are compared exactly, otherwise within a tolerance of
 * 1e-15.
 */
#include "pssrc/pixel/ScanAlD.h"

#include <gtest/gtest.h>

#include <vector>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"

namespace {

std::vector<double> plane(const double* inPlane, int inFrom, int inTo) {
    return std::vector<double>(inPlane + inFrom, inPlane + inTo + 1);
}

// Fills alpha and component planes alike. reqbytes is in bytes, so it is divided by the 8 bytes of
// a double.
ScanAlClrD ownedRow(ClrDef inDef, int inWidth, double inFill) {
    ScanAlClrD theRow(inDef, inWidth);
    theRow.manageMem();
    double* theBlock = reinterpret_cast<double*>(theRow.basemem());
    std::fill(theBlock, theBlock + theRow.reqbytes() / 8, inFill);
    return theRow;
}

TEST(ScanAlD, ColourAndAlphaFromAColourValue) {
    // The fill of -1 lies outside 0..1, so an untouched column cannot be mistaken for a computed
    // one. The row has four planes but takes on the colour's RGB definition.
    ScanAlClrD theRow = ownedRow(ClrDef(CS_DeviceCMYK), 4, -1);
    theRow.setcover(1, 2, 0);
    theRow.setcolor(ClrComp(ClrDef(CS_DeviceRGB), ClrBlend(0.5, 0.5), 0.25));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceRGB));
    EXPECT_EQ(plane(theRow.mPlane[2], 0, 3), (std::vector<double>{-1, 0.25, 0.25, -1}));
    // Shape takes the first blend value alone, 0.5, while the second alpha is the product 0.25.
    EXPECT_EQ(plane(theRow.mShape, 0, 3), (std::vector<double>{-1, 0.5, 0.5, -1}));
    EXPECT_EQ(plane(theRow.mAlpha2, 0, 3), (std::vector<double>{-1, 0.25, 0.25, -1}));
    theRow.invertclr();
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 3), (std::vector<double>{-1, 0.75, 0.75, -1}));
}

TEST(ScanAlD, FromEightAndSixteenBitRows) {
    ScanAlClr8 theBytes(ClrDef(CS_DeviceGray), 3);
    theBytes.manageMem();
    // The first three bytes are alpha, where 64 of 128 gives 0.5. The last three are the grey
    // plane.
    const uint8_t kBlock[6] = {0, 64, 128, 0, 51, 255};
    std::copy(kBlock, kBlock + 6, theBytes.mData);
    ScanAlClrD theRow = ownedRow(ClrDef(CS_DeviceRGB), 3, -1);
    theRow.setcolor(&theBytes);
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceGray));
    // The expected numbers are products with the factor, because 51 / 255.0 could differ from them
    // in the last bit and the comparison is exact.
    EXPECT_EQ(plane(theRow.mPlane[0], 0, 2), (std::vector<double>{0, 51 * 0.00392156862745098, 255 * 0.00392156862745098}));
    EXPECT_EQ(plane(theRow.mAlpha1, 0, 2), (std::vector<double>{0, 0.5, 1}));

    ScanAlClr16 theWide(ClrDef(CS_DeviceGray), 3);
    theWide.manageMem();
    // The alpha planes hold different values, so a conversion that swaps two of them fails. Their
    // scale is a power of two, so 0x6000 / 0x8000 = 0.75 is exact.
    const uint16_t kShape[3] = {0x8000, 0x8000, 0x8000}, kGroup[3] = {0, 0x4000, 0x8000}, kTotal[3] = {0x2000, 0x6000, 0x8000};
    std::copy(kShape, kShape + 3, theWide.mShape);
    std::copy(kGroup, kGroup + 3, theWide.mAlpha1);
    std::copy(kTotal, kTotal + 3, theWide.mAlpha2);
    const uint16_t kGray[3] = {0, 32768, 65535};
    std::copy(kGray, kGray + 3, theWide.mPlane[0]);
    theRow.setcolor(&theWide);
    EXPECT_EQ(plane(theRow.mShape, 0, 2), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(plane(theRow.mAlpha1, 0, 2), (std::vector<double>{0, 0.5, 1}));        // group to group
    EXPECT_EQ(plane(theRow.mAlpha2, 0, 2), (std::vector<double>{0.25, 0.75, 1}));    // total to total
    EXPECT_NEAR(theRow.mPlane[0][1], 32768.0 / 65535, 1e-15);
    EXPECT_EQ(theRow.mPlane[0][2], 65535 * 0.000015259021896696422);

    ScanAlClrD theCopy = ownedRow(ClrDef(CS_DeviceGray), 3, 0);
    theCopy.setcolor(&theRow);
    EXPECT_EQ(plane(theCopy.mAlpha2, 0, 2), plane(theRow.mAlpha2, 0, 2));
    EXPECT_EQ(plane(theCopy.mPlane[0], 0, 2), plane(theRow.mPlane[0], 0, 2));
}

TEST(ScanAlD, CmykToRgbClearsTheBlackPlane) {
    ScanAlClrD theRow = ownedRow(ClrDef(CS_DeviceCMYK), 2, 0);
    // Column 0 has c + k = 1.2 and column 1 has m + k = 1.1, both past full ink, so the results
    // must stop at 0. Elsewhere 1 - (0 + 0.7) = 0.3.
    theRow.mPlane[0][0] = 0.5, theRow.mPlane[3][0] = 0.7;
    theRow.mPlane[1][1] = 0.2, theRow.mPlane[3][1] = 0.9;
    theRow.cmyk2rgb();
    EXPECT_NEAR(theRow.mPlane[0][0], 0, 1e-15);
    EXPECT_NEAR(theRow.mPlane[1][0], 0.3, 1e-15);
    EXPECT_NEAR(theRow.mPlane[1][1], 0, 1e-15);
    EXPECT_NEAR(theRow.mPlane[2][1], 0.1, 1e-15);
    // The 16-bit row keeps its k plane in the same conversion, so code must not expect one
    // behaviour of both kinds.
    EXPECT_EQ(plane(theRow.mPlane[3], 0, 1), (std::vector<double>{0, 0}));
    EXPECT_EQ(theRow.mDef, ClrDef(CS_DeviceRGB));
}

}  // namespace
