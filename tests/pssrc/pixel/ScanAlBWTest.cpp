/*
 * Exercises rows that pack eight columns into a byte: reading single bits, turning bits into 8-bit
 * alpha, inverting colour planes and copying. Column 0 is the bit 0x80 of the first byte, so a
 * range that starts or ends inside a byte needs partial masks there. The tests choose ranges on
 * both sides of byte borders for that reason.
 */
#include "pssrc/pixel/ScanAlBW.h"

#include <gtest/gtest.h>

#include <vector>

#include "pssrc/pixel/ScanAl8.h"

namespace {

TEST(ScanAlBW, ColumnsAreBitsMostSignificantFirst) {
    std::vector<uint8_t> theBits = {0x81, 0x80};
    // The row is laid over the caller's bytes with y 3 and columns 0..12, and its width stays 0.
    // In 0x81 the bits of columns 0 and 7 are set.
    const ScanAlBW theRow(theBits.data(), 3, 0, 12);
    EXPECT_EQ(theRow.mWidth, 0);
    EXPECT_EQ(theRow.mY, 3);
    EXPECT_NE(theRow.value(0), 0);
    EXPECT_EQ(theRow.value(1), 0);
    EXPECT_NE(theRow.value(7), 0);
    EXPECT_NE(theRow.value(8), 0);  // bit 0x80 of byte 1
    EXPECT_EQ(theRow.value(9), 0);
    EXPECT_EQ(theRow.value(-1), 0);

    ScanAl8 theAlpha(16);
    theAlpha.manageMem();
    theAlpha.setcover(6, 9, 0);
    std::fill(theAlpha.mData, theAlpha.mData + 16, 1);
    // Set bits become 100 and clear bits 0. Only columns 6..9 are written, so columns 5 and 10
    // keep their 1.
    theAlpha.setalpha(&theRow, 100);
    EXPECT_EQ(std::vector<uint8_t>(theAlpha.mData + 5, theAlpha.mData + 11),
              (std::vector<uint8_t>{1, 0, 100, 100, 0, 1}));
}

TEST(ScanAlBW, InvertclrFlipsExactlyTheCoveredColumnsOfEveryPlane) {
    // For 3..10 the first byte flips columns 3..7, which is 0x1F, and the second flips columns
    // 8..10, which is 0xE0.
    const struct {
        int mFirst, mLast;
        std::vector<uint8_t> mPlane;
    } kCases[] = {
        {3, 10, {0x1F, 0xE0, 0x00}},
        {1, 5, {0x7C, 0x00, 0x00}},   // inside one byte
        {0, 23, {0xFF, 0xFF, 0xFF}},
        {8, 8, {0x00, 0x80, 0x00}},
        {5, 4, {0x00, 0x00, 0x00}},   // nothing covered
    };
    for (const auto& c : kCases) {
        ScanAlClrBW theRow(ClrDef(CS_DeviceRGB), 24);
        theRow.manageMem();
        std::fill(theRow.mData, theRow.mData + theRow.reqbytes(), 0);
        theRow.setcover(c.mFirst, c.mLast, 0);
        EXPECT_EQ(theRow.invertclr(), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::vector<uint8_t>(theRow.mPlane[i], theRow.mPlane[i] + 3), c.mPlane) << c.mFirst << ".." << c.mLast;
        // The alpha plane must not be inverted along with the colour.
        EXPECT_EQ(std::vector<uint8_t>(theRow.mData, theRow.mData + 3), std::vector<uint8_t>(3, 0));
    }
}

TEST(ScanAlBW, CopyNeedsRoomForEveryPlaneAndColumn) {
    ScanAlClrBW theSource(ClrDef(CS_DeviceRGB), 16);
    theSource.manageMem();
    for (size_t i = 0; i < theSource.reqbytes(); ++i) theSource.mData[i] = static_cast<uint8_t>(i + 1);
    theSource.setcover(2, 13, 7);

    ScanAlClrBW theTarget(ClrDef(CS_DeviceRGB), 16);
    theTarget.manageMem();
    std::fill(theTarget.mData, theTarget.mData + theTarget.reqbytes(), 0);
    EXPECT_EQ(theTarget.copy(theSource), 1);
    EXPECT_EQ(theTarget.mY, 7);
    EXPECT_EQ(theTarget.mFirst, 2);
    // Whole bytes are compared. Byte 1 holds 2, whose set bit is column 14, outside 2..13, so the
    // copy is expected to carry full bytes and not just the covered bits.
    EXPECT_EQ(std::vector<uint8_t>(theTarget.mData, theTarget.mData + 8),
              std::vector<uint8_t>(theSource.mData, theSource.mData + 8));

    ScanAlClrBW theGray(ClrDef(CS_DeviceGray), 16);  // one plane for three
    theGray.manageMem();
    EXPECT_EQ(theGray.copy(theSource), 0);
    ScanAlClrBW theNarrow(ClrDef(CS_DeviceRGB), 8);  // one byte per plane for 14 columns
    theNarrow.manageMem();
    EXPECT_EQ(theNarrow.copy(theSource), 0);
    // A refused copy leaves y and range alone.
    EXPECT_EQ(theNarrow.mY, 0);
    EXPECT_EQ(theNarrow.mLast, 7);
}

}  // namespace
