// Work that cannot be interrupted (a decoder's one call). It runs on the calling thread: the codecs run in
// a worker process of their own (platform/quicktime/engine/CodecWorker.h), which the call ends at its
// deadline, so nothing is ever left running after its caller. The work is told the deadline only through
// the bounds the codecs read; a job that ends after it reports the time-out.
#pragma once

#include <cstdint>
#include <memory>

namespace qt::codecs {

class DeadlineJob {
public:
    virtual ~DeadlineJob() = default;

    // Runs the job's work; true when it finished by the deadline (inDeadlineMs on CLOCK_MONOTONIC, 0: none).
    static bool Finish(const std::shared_ptr<DeadlineJob>& inJob, int64_t inDeadlineMs);

protected:
    // What it makes stays in the job for the caller.
    virtual void Work() = 0;
};

}  // namespace qt::codecs
