// The performance counter: a monotonic clock for measuring durations, unaffected by changes of the
// calendar time. Safe on any thread.
#pragma once

#include <cstdint>

namespace platform::kernel {

// The counter's current reading, in counts of 1 / QueryPerformanceFrequency() seconds.
int64_t QueryPerformanceCounter();
// Counts per second (1000000000).
int64_t QueryPerformanceFrequency();

}  // namespace platform::kernel
