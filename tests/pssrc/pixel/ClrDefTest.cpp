/*
 * Checks how a colour definition is built from a space number and a count, and what follows from
 * it: stored count, component mask, flags, family, device space and default decode ranges. Tables
 * hold the expected numbers written out by hand, and loops compare them with the answers of
 * ClrDef. No state passes from one test to another, so a further case is just one more table row.
 */
#include "pssrc/pixel/ClrDef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// mSpace is a plain int so that the table can also hold 200, which is not a colour space. The
// constructor takes the number as it is, while whattype needs a cast to ClrSpace.
struct SpaceCase {
    int mSpace;
    int mCount;
    int mMask;
    ClrSpaceType mType;
    int mSubtractive;
};

TEST(ClrDef, SpaceGivesCountMaskFamilyAndSubtractiveness) {
    // Each component sets one low bit of the mask, so 3 components give 0x07 and 4 give 0x0F.
    // CS_DeviceN defaults to 32 components, which fills the eight bits to 0xFF.
    const SpaceCase kCases[] = {
        {CS_DeviceGray, 1, 0x01, CST_Device, 0},      {CS_DeviceRGB, 3, 0x07, CST_Device, 0},
        {CS_DeviceCMYK, 4, 0x0F, CST_Device, 1},      {CS_Lab, 3, 0x07, CST_CIEBased, 0},
        {CS_DevRGB3, 3, 0x07, CST_Device, 0},         {CS_CalGray, 1, 0x01, CST_CIEBased, 0},
        {CS_CIEBasedDEFG, 4, 0x0F, CST_CIEBased, 0},  {CS_CIE3, 3, 0x07, CST_CIEBased, 0},
        {CS_Indexed, 1, 0x01, CST_Indexed, 0},        {CS_Separation, 1, 0x01, CST_Separation, 1},
        {CS_DeviceN, 32, 0xFF, CST_Separation, 1},    {CS_Pattern, 1, 0x01, CST_Pattern, 0},
        {CS_ICCBased, 1, 0x01, CST_CIEBased, 0},      {CS_None, 0, 0x00, CST_None, 0},
        {200, 0, 0x00, CST_None, 0},  // not a colour space: no count, no family, no table read
    };
    for (const SpaceCase& c : kCases) {
        SCOPED_TRACE(c.mSpace);
        const ClrDef theDef(c.mSpace);
        EXPECT_EQ(theDef.ncomp(), c.mCount);
        EXPECT_EQ(theDef.mMask, c.mMask);
        EXPECT_EQ(theDef.mFlags, 0);
        EXPECT_EQ(ClrDef::whattype(static_cast<ClrSpace>(c.mSpace)), c.mType);
        EXPECT_EQ(theDef.subtractive(), c.mSubtractive);
    }
    EXPECT_EQ(ClrDef::m_subtractive, 0x6004);
}

TEST(ClrDef, CountsStayInTheirByteAndMaskKeepsEightBits) {
    // A count of 300 must be held at 255, since plain narrowing to a byte would leave 44, and -1
    // must become 0 rather than 255. At 40 the count is still exact although the mask is already
    // full.
    const struct {
        int mCount, mStored, mMask;
    } kCases[] = {{0, 0, 0}, {2, 2, 0x03}, {7, 7, 0x7F}, {8, 8, 0xFF}, {40, 40, 0xFF}, {300, 255, 0xFF}, {-1, 0, 0}};
    for (const auto& c : kCases) {
        const ClrDef theDef(CS_DeviceN, c.mCount);
        EXPECT_EQ(theDef.ncomp(), c.mStored) << c.mCount;
        EXPECT_EQ(theDef.mMask, c.mMask) << c.mCount;
    }
}

TEST(ClrDef, DefKeepsOrSetsFlagsAndEqualityIgnoresThem) {
    ClrDef theDef(CS_DeviceRGB);
    theDef.setOVP(1);
    EXPECT_EQ(theDef.getOVP(), ClrDef::kOverprint);
    theDef.def(CS_DeviceCMYK, 4);
    EXPECT_EQ(theDef.getOVP(), ClrDef::kOverprint);  // def(space, count) keeps the flags
    EXPECT_EQ(theDef.mMask, 0x0F);
    // Without a count, def clears the flags, unlike the two-argument call above.
    theDef.def(CS_DeviceCMYK);
    EXPECT_EQ(theDef.getOVP(), 0);
    theDef.def(CS_DeviceGray, 1, ClrDef::kOverprint);
    EXPECT_EQ(theDef.getOVP(), ClrDef::kOverprint);
    theDef.setOVP(0);
    EXPECT_EQ(theDef.mFlags, 0);

    // The masked definition differs in mask and overprint flag and still compares equal.
    // CS_DevRGB3 and CS_DeviceRGB both have 3 components, so the last comparison turns on the
    // space alone.
    ClrDef theMasked(CS_DeviceRGB, 3);
    theMasked.mMask = 1;
    theMasked.setOVP(1);
    EXPECT_EQ(theMasked, ClrDef(CS_DeviceRGB));
    EXPECT_NE(ClrDef(CS_DeviceRGB, 4), ClrDef(CS_DeviceRGB));
    EXPECT_NE(ClrDef(CS_DevRGB3), ClrDef(CS_DeviceRGB));
}

TEST(ClrDef, PaintTestsTheMaskBitOfAComponent) {
    const ClrDef theDef(CS_DeviceN, 32);
    EXPECT_NE(theDef.paint(0), 0);
    EXPECT_NE(theDef.paint(7), 0);
    EXPECT_EQ(theDef.paint(8), 0);   // the mask has eight bits
    // Shifting a 32-bit int by 40 or by -1 is undefined in C++, so paint has to answer 0 here
    // without relying on the shift.
    EXPECT_EQ(theDef.paint(40), 0);
    EXPECT_EQ(theDef.paint(-1), 0);
    EXPECT_EQ(ClrDef(CS_DeviceRGB).paint(3), 0);
}

TEST(ClrDef, DeviceSpacesByCountAndPictureType) {
    // The index is the component count. Only 1, 3 and 4 have a device space.
    const ClrSpace kByCount[] = {CS_None, CS_DeviceGray, CS_None, CS_DeviceRGB, CS_DeviceCMYK, CS_None, CS_None};
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(ClrDef::devClrType(n), kByCount[n]) << n;
        EXPECT_EQ(ClrDef::userClrType(n), kByCount[n]) << n;
    }
    EXPECT_EQ(ClrDef::devClrType(-3), CS_None);

    const ClrSpace kByPicType[] = {CS_DeviceGray, CS_DeviceGray, CS_DeviceRGB, CS_DeviceRGB,
                                   CS_DeviceRGB,  CS_DeviceCMYK, CS_Lab,       CS_None};
    for (int t = 0; t < 8; ++t) EXPECT_EQ(ClrDef::fromPicType(static_cast<QPS_PicType>(t)), kByPicType[t]) << t;
    EXPECT_EQ(ClrDef::fromPicType(static_cast<QPS_PicType>(-1)), CS_None);
}

TEST(ClrDef, DefaultDecodeGivesOnePairPerComponent) {
    // An indexed sample decodes to itself, so its upper end is 2^bits - 1, which is 255 for 8
    // bits. Lab asked for 4 components shows that one past its own three gets the plain range
    // 0..1.
    const struct {
        ClrDef mDef;
        int mBits;
        int mCount;
        std::vector<double> mRanges;
    } kCases[] = {
        {ClrDef(CS_Lab), 8, 3, {0, 100, -128, 128, -128, 128}},
        {ClrDef(CS_Lab), 8, 4, {0, 100, -128, 128, -128, 128, 0, 1}},
        {ClrDef(CS_CIE3), 8, 3, {0, 1, 0, 1, 0, 1}},
        {ClrDef(CS_Indexed), 8, 1, {0, 255}},
        {ClrDef(CS_Indexed), 40, 1, {0, std::ldexp(1.0, 40) - 1}},  // no shift past the word
        {ClrDef(CS_DeviceN, 2), 8, 2, {0, 1, 0, 1}},
        {ClrDef(CS_DeviceRGB), 8, 0, {}},
    };
    for (const auto& c : kCases) {
        // The spare last element holds -7 as a guard behind the pairs.
        std::vector<double> theRanges(2 * c.mCount + 1, -7);
        c.mDef.defaultDecode(c.mBits, c.mCount, theRanges.data());
        EXPECT_EQ(std::vector<double>(theRanges.begin(), theRanges.end() - 1), c.mRanges);
        EXPECT_EQ(theRanges.back(), -7);  // nothing written past count pairs
    }
}

}  // namespace
