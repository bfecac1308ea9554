// The random generator: its sequences for known seeds (worked out separately from the additive rule),
// restarting by seed, and its range.
#include "pssrc/base/RandomGen.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomGen, SequencesForKnownSeeds) {
    struct Case {
        uint32_t seed;
        int32_t first[5];
        int32_t hundredth, thousandth;
    };
    // The seeds include both ends of the 32-bit range, 0 and 0xffffffff.
    const Case kCases[] = {
        {1, {269167349, 1169529124, 889801541, 1254073978, 374297457}, 1250300332, 1652621646},
        {12345, {1222158049, 92412572, 864771177, 877955346, 310921129}, 86546212, 964514262},
        {0, {826837439, 875085451, 912245678, 314319397, 768692208}, 580262803, 1501845543},
        {0xffffffff, {1384507528, 580641778, 934689814, 1522048464, 1163086959}, 2057708922, 1351069440},
    };
    for (const Case& theCase : kCases) {
        RandomGen theRandom;
        theRandom.seed(theCase.seed);
        int32_t theValues[1000];
        // All 1000 values are drawn in one run, so the later checks at indexes 99 and 999 also
        // catch an error that builds up after the first five.
        for (int32_t& theValue : theValues) theValue = theRandom.nextInt();
        for (int i = 0; i < 5; ++i) EXPECT_EQ(theValues[i], theCase.first[i]) << theCase.seed << " value " << i;
        EXPECT_EQ(theValues[99], theCase.hundredth) << theCase.seed;
        EXPECT_EQ(theValues[999], theCase.thousandth) << theCase.seed;
    }
}

TEST(RandomGen, ANewGeneratorIsSeededWithOneAndReseedingRestarts) {
    RandomGen theFresh, theSeeded;
    // Seeding with 99 and drawing once moves this generator off its starting state, so seed(1) has
    // to replace that state completely to match the fresh one.
    theSeeded.seed(99);
    theSeeded.nextInt();
    theSeeded.seed(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(theFresh.nextInt(), theSeeded.nextInt()) << i;
}

TEST(RandomGen, ValuesStayInRange) {
    RandomGen theRandom;
    for (int i = 0; i < 100000; ++i) {
        const double theReal = theRandom.nextReal();
        ASSERT_GE(theReal, 0.0);
        // The upper bound is inclusive: callers of nextReal() must allow for exactly 1.0.
        ASSERT_LE(theReal, 1.0);
    }
}

}  // namespace
