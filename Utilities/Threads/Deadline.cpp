/*
 * Turns a limit in seconds into a fixed moment on the steady clock, and that moment back into time
 * left. Because the moment is passed on instead of a span, nested calls share one limit without
 * subtracting what has been used.
 */
#include "Utilities/Threads/Deadline.h"

#include <algorithm>

Deadline Deadline::After(double inSeconds) {
    // Written as a negation because every comparison with NaN is false.
    if (!(inSeconds > 0)) return {};
    // Beyond a year is as good as none, and keeps the sum inside the clock.
    const auto theSpan = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(std::min(inSeconds, 365.0 * 24 * 3600)));
    return At(Clock::now() + theSpan);
}

Deadline Deadline::At(Clock::time_point inWhen) {
    Deadline theDeadline;
    theDeadline.mWhen = inWhen;
    theDeadline.mSet = true;
    return theDeadline;
}

std::chrono::milliseconds Deadline::Left(std::chrono::milliseconds inNone) const {
    if (!mSet) return inNone;
    // Rounded up, so 0.4 ms still counts as 1 and 0 means the moment has come.
    const auto theLeft = std::chrono::ceil<std::chrono::milliseconds>(mWhen - Clock::now());
    return std::max(theLeft, std::chrono::milliseconds(0));
}

Deadline Deadline::Earliest(const Deadline& inOther) const {
    if (!inOther.mSet) return *this;
    if (!mSet) return inOther;
    return mWhen <= inOther.mWhen ? *this : inOther;
}

int64_t Deadline::MonotonicMs() const {
    if (!mSet) return 0;
    const auto theMs = std::chrono::ceil<std::chrono::milliseconds>(mWhen.time_since_epoch()).count();
    return std::max<int64_t>(theMs, 1);
}
