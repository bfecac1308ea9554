/*
 * Checks splitting a count of ten-millionths of a second: 9999999 extra units fall just short of
 * another second and are dropped.
 */
#include "Utilities/Errors/Duration.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Duration, SplitsWholeUnitsDroppingTheFraction) {
    int32_t d, h, m, s;
    SplitDuration(((2ull * 86400 + 3 * 3600 + 4 * 60 + 5) * 10000000) + 9999999, d, h, m, s);
    EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5}), (std::vector<int32_t>{d, h, m, s}));
}

}  // namespace
