/*
 * Keeps one engine state per thread and checks work against the two bounds in it, a deadline and a
 * picture size. Because the state is thread_local, it needs no lock, and limits set on one thread
 * do not reach another. A size over a bound also leaves its reason in the state.
 */
#include "platform/quicktime/engine/EngineObjects.h"

#include <ctime>

namespace qt::engine {

ThreadState& State() {
    static thread_local ThreadState theState;
    return theState;
}

bool PastDeadline() {
    const int64_t theDeadline = State().limits.deadlineMs;
    // The deadline is a point on the CLOCK_MONOTONIC clock in milliseconds, not a duration; 0 or
    // less means none.
    if (theDeadline <= 0) return false;
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 >= theDeadline;
}

bool SizeAllowed(int64_t inWidth, int64_t inHeight) {
    if (inWidth < 1 || inHeight < 1) return false;
    if (inWidth > INT16_MAX || inHeight > INT16_MAX) {
        Refuse("The picture is wider or taller than 32767 pixels.");
        return false;
    }
    const int64_t theMax = State().limits.maxPixels;
    // Both sides are at most 32767 here, so the product cannot overflow. A maximum of 0 or less
    // sets no pixel bound.
    if (theMax <= 0 || inWidth * inHeight <= theMax) return true;
    Refuse("The picture is larger than the maximum we allow (MaxSize).");
    return false;
}

void Refuse(const char* inReason) { State().refusal = inReason; }

}  // namespace qt::engine
