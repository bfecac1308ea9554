// The row helpers of the JPEG modules: whole rows are turned, the padding past each row stays.
#include "ImportExport/jpeg/PixelRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(PixelRowsTest, InvertAndShiftWholeRowsOnly) {
    // Two rows of one pixel each, a stride of 8 bytes: the padding stays.
    uint8_t theBytes[16] = {0, 1, 254, 255, 9, 9, 9, 9, 10, 20, 30, 40, 9, 9, 9, 9};
    InvertPixelRows(theBytes, 1, 2, 8);
    const uint8_t kInverted[16] = {255, 254, 1, 0, 9, 9, 9, 9, 245, 235, 225, 215, 9, 9, 9, 9};
    EXPECT_EQ(0, memcmp(kInverted, theBytes, 16));
    uint32_t theWords[2] = {0x11223344, 0xAABBCCDD};
    ShiftPixelRows(theWords, 2, 1, 8);
    EXPECT_EQ(0x22334400u, theWords[0]);
    EXPECT_EQ(0xBBCCDD00u, theWords[1]);
}

}  // namespace
