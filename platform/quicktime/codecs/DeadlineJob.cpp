/*
 * Runs a job's work to its end before reading the clock; ending in the deadline's own millisecond
 * counts as late.
 */
#include "platform/quicktime/codecs/DeadlineJob.h"

#include <time.h>

namespace qt::codecs {

bool DeadlineJob::Finish(const std::shared_ptr<DeadlineJob>& inJob, int64_t inDeadlineMs) {
    inJob->Work();
    if (inDeadlineMs <= 0) return true;
    timespec theNow{};
    clock_gettime(CLOCK_MONOTONIC, &theNow);
    return int64_t(theNow.tv_sec) * 1000 + theNow.tv_nsec / 1000000 < inDeadlineMs;
}

}  // namespace qt::codecs
