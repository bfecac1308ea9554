/*
 * Reads the monotonic clock as one count of nanoseconds: 2 s and 5 ns give 2000000005.
 */
#include "platform/kernel/PerformanceCounter.h"

#include <ctime>

namespace platform::kernel {

int64_t QueryPerformanceCounter() {
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return static_cast<int64_t>(theNow.tv_sec) * 1000000000 + theNow.tv_nsec;
}

int64_t QueryPerformanceFrequency() { return 1000000000; }

}  // namespace platform::kernel
