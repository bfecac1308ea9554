// A call's deadline: none for a time-out that is not positive; a set one passes once its moment is
// behind; the earlier of two wins and a set one wins over none; the time left is never negative; the
// media engine's clock reads the same moment.
#include "Utilities/Threads/Deadline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace std::chrono_literals;

TEST(DeadlineTest, TimeOutsMakeDeadlinesThatPassAndCombine) {
    for (const double theSeconds : {0.0, -1.0, std::nan("")}) {
        const Deadline theNone = Deadline::After(theSeconds);
        EXPECT_FALSE(theNone.IsSet()) << theSeconds;
        EXPECT_FALSE(theNone.Passed());
        EXPECT_EQ(theNone.Left(7ms), 7ms);
        EXPECT_EQ(theNone.MonotonicMs(), 0);
    }
    const Deadline thePast = Deadline::At(Deadline::Clock::now() - 1s);
    const Deadline theFuture = Deadline::After(3600);
    EXPECT_TRUE(thePast.Passed());
    EXPECT_EQ(thePast.Left(7ms), 0ms);
    EXPECT_FALSE(theFuture.Passed());
    EXPECT_GT(theFuture.Left(0ms), 3500s);
    EXPECT_EQ(thePast.Earliest(theFuture).When(), thePast.When());
    EXPECT_EQ(theFuture.Earliest(thePast).When(), thePast.When());
    EXPECT_EQ(Deadline().Earliest(theFuture).When(), theFuture.When());
    EXPECT_EQ(theFuture.Earliest(Deadline()).When(), theFuture.When());
    EXPECT_TRUE(Deadline::After(1e12).IsSet()) << "a time-out beyond the clock is still a deadline";

    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    const int64_t theNowMs = int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000;
    const int64_t theInAMinute = Deadline::After(60).MonotonicMs();
    EXPECT_GE(theInAMinute - theNowMs, 59000);
    EXPECT_LE(theInAMinute - theNowMs, 61000);
}
