// Deadline: the moment a call's work must end. The drawing operation sets one when it starts and hands it
// to every module, information search, helper and engine call it makes, so that a module tried after
// another gets only what is left. A deadline that is not set never passes. A value; any thread.
#pragma once

#include <chrono>
#include <cstdint>

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    Deadline() = default;  // none
    // inSeconds from now; none when not positive (or not a number).
    static Deadline After(double inSeconds);
    static Deadline At(Clock::time_point inWhen);

    bool IsSet() const { return mSet; }
    bool Passed() const { return mSet && Clock::now() >= mWhen; }
    // The moment; the clock's farthest when none is set.
    Clock::time_point When() const { return mSet ? mWhen : Clock::time_point::max(); }
    // The time left, never negative; inNone when none is set.
    std::chrono::milliseconds Left(std::chrono::milliseconds inNone) const;
    // The earlier of the two (a set one wins over none).
    Deadline Earliest(const Deadline& inOther) const;
    // The moment in CLOCK_MONOTONIC milliseconds (the media engine's clock, which is this one); 0 when
    // none is set, at least 1 when it is.
    int64_t MonotonicMs() const;

private:
    Clock::time_point mWhen{};
    bool mSet = false;
};
