/*
 * Checks that bits are numbered from 0, with -1 when none is set, and that MakeLong64 takes the
 * low half first.
 */
#include "Utilities/Bits/BitOps.h"

#include <gtest/gtest.h>

namespace {

TEST(BitOps, LowestSetBitAndLongWords) {
    EXPECT_EQ(-1, LowestSetBit(0));
    EXPECT_EQ(0, LowestSetBit(1));
    EXPECT_EQ(8, LowestSetBit(0xFF00));
    EXPECT_EQ(31, LowestSetBit(0x80000000));
    EXPECT_EQ(0x0000000500000007u, MakeLong64(7, 5));
}

}  // namespace
