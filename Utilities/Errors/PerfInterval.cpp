/*
 * Turns two counter readings into whole milliseconds, rounding down.
 */
#include "Utilities/Errors/PerfInterval.h"

#include "platform/kernel/PerformanceCounter.h"

#include <cstdint>

int32_t PerfInterval::GetMilliseconds() const {
    if (mStop <= mStart) return 0;
    const int64_t theFrequency = platform::kernel::QueryPerformanceFrequency();
    // Unsigned subtraction holds even the widest span. At 1,000,000,000 counts a second,
    // 2,500,000,000 counts give 2 × 1000 + 500 = 2500.
    const uint64_t theCounts = static_cast<uint64_t>(mStop) - static_cast<uint64_t>(mStart);
    const uint64_t theFrequencyU = static_cast<uint64_t>(theFrequency);
    // Whole seconds and the remainder apart, so that the product cannot overflow.
    uint64_t theMilliseconds = theCounts / theFrequencyU * 1000 + theCounts % theFrequencyU * 1000 / theFrequencyU;
    return theMilliseconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(theMilliseconds);
}
