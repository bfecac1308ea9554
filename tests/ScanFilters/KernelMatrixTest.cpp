/*
 * Checks the kernel weights for symmetry, for a peak in the centre cell and for a sum near 65536,
 * then pins exact values and the sizes that are refused. Weights may be read only after Build()
 * has returned true; before that, Weights() is null.
 */
#include "ScanFilters/KernelMatrix.h"

#include <gtest/gtest.h>

namespace {

TEST(KernelMatrix, WeightsPeakInTheCentreAndSumToOne) {
    for (int32_t theSize : {2, 3, 4, 7, 16}) {
        KernelMatrix theKernel(theSize);
        ASSERT_TRUE(theKernel.Build());
        int64_t theSum = 0;
        for (int32_t r = 0; r < theSize; ++r)
            for (int32_t c = 0; c < theSize; ++c) {
                theSum += theKernel.Weight(r, c);
                EXPECT_EQ(theKernel.Weight(r, c), theKernel.Weight(c, r));
                EXPECT_EQ(theKernel.Weight(r, c), theKernel.Weight(theSize - 1 - r, c));
                EXPECT_LE(theKernel.Weight(r, c), theKernel.Weight(theSize / 2, theSize / 2));
            }
        // The weights are whole numbers, so the tolerance allows one unit of rounding per cell:
        // size 3 gives 15147 + 4 x 8180 + 4 x 4417 = 65535.
        EXPECT_NEAR(65536, theSum, theSize * theSize) << theSize;
    }
    KernelMatrix theThree(3);
    ASSERT_TRUE(theThree.Build());
    // Centre 1, edges 2^(-8/9), corners 2^(-16/9), divided by their sum.
    EXPECT_EQ(15147, theThree.Weight(1, 1));
    EXPECT_EQ(8180, theThree.Weight(0, 1));
    EXPECT_EQ(4417, theThree.Weight(0, 0));
}

TEST(KernelMatrix, SizesOutsideTheBoundsAreRefused) {
    EXPECT_FALSE(KernelMatrix(0).Build());
    EXPECT_FALSE(KernelMatrix(5000).Build());
    KernelMatrix theOne(1);
    ASSERT_TRUE(theOne.Build());
    EXPECT_EQ(65535, theOne.Weight(0, 0));
    EXPECT_EQ(nullptr, KernelMatrix(3).Weights());
}

}  // namespace
