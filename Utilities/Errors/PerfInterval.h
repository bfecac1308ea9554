// Two readings of the performance counter and the whole milliseconds between them.
#pragma once

#include <cstdint>

struct PerfInterval {
    int64_t mStart = 0;
    int64_t mStop = 0;

    // (stop - start) × 1000 / the counter frequency, in whole milliseconds, clamped to 0..INT32_MAX.
    int32_t GetMilliseconds() const;
};
