// Intervals of the timing records in days, hours, minutes and seconds.
#pragma once

#include <cstdint>

// Splits an interval given in 100-nanosecond units into whole days, hours, minutes and seconds.
void SplitDuration(uint64_t inInterval, int32_t& outDays, int32_t& outHours, int32_t& outMinutes, int32_t& outSeconds);
