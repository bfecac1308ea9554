/*
 * Checks where a dash pattern starts for a given offset, and how its lengths are stored and cycled
 * through.
 */
#include "pssrc/geom/QPSDashInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(QPSDashInfo, StartFindsTheDashOrGapAtTheOffset) {
    const struct {
        std::vector<double> lengths;
        double offset;
        int on;
        double remaining;
        const char* what;
    } kCases[] = {
        {{3, 5}, 4, 0, 4, "in the gap"},
        {{3, 5}, 9, 1, 2, "in the second dash"},
        {{3, 5}, 0, 1, 3, "at the start"},
        {{3}, 4, 0, 2, "an odd count alternates across repetitions"},
        {{3, 5}, 8e15 + 1, 1, 2, "a huge offset is reduced by whole periods"},
        {{0, 0}, 5, 1, HUGE_VAL, "all lengths zero: solid"},
        {{3, -1}, 5, 1, HUGE_VAL, "a negative length: solid"},
    };
    for (const auto& c : kCases) {
        QPSDashInfo theDash;
        // Worked through: offset 9 in {3, 5} leaves 1 after one period of 8, so 2 of the dash
        // remain; offset 4 in {3} is 1 into the gap, leaving 2.
        theDash.set(c.offset, c.lengths.data(), static_cast<int>(c.lengths.size()));
        double theRemaining = -1;
        EXPECT_EQ(theDash.start(&theRemaining), c.on) << c.what;
        EXPECT_EQ(theRemaining, c.remaining) << c.what;
    }
    QPSDashInfo theSolid;
    double theUntouched = -1;
    // A pattern never set answers 0 and does not write the length, unlike the all-zero pattern
    // above.
    EXPECT_EQ(theSolid.start(&theUntouched), 0);
    EXPECT_EQ(theUntouched, -1);
}

TEST(QPSDashInfo, SetKeepsTwentyLengthsAndNextWraps) {
    // Five lengths too many: the first 20 are kept, so the 21st call to next returns to 1.
    std::vector<double> theLengths(25);
    for (int i = 0; i < 25; ++i) theLengths[i] = i + 1;
    QPSDashInfo theDash;
    theDash.set(0, theLengths.data(), 25);
    EXPECT_EQ(theDash.getCount(), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(theDash.next(), i + 1);
    EXPECT_EQ(theDash.next(), 1);
    QPSDashInfo theCopy = theDash;
    EXPECT_EQ(theCopy.getCount(), 20);
    EXPECT_EQ(theCopy.lengths[19], 20);
}

}  // namespace
