/*
 * Drops the fraction of a second, then derives each part from the total seconds.
 */
#include "Utilities/Errors/Duration.h"

void SplitDuration(uint64_t inInterval, int32_t& outDays, int32_t& outHours, int32_t& outMinutes, int32_t& outSeconds) {
    // For example, 900610000000 units are 90061 seconds: 1 day, 1 hour, 1 minute, 1 second.
    uint64_t theSeconds = inInterval / 10000000;
    outSeconds = static_cast<int32_t>(theSeconds % 60);
    outMinutes = static_cast<int32_t>(theSeconds / 60 % 60);
    outHours = static_cast<int32_t>(theSeconds / 3600 % 24);
    outDays = static_cast<int32_t>(theSeconds / 86400);
}
