// Work that cannot be interrupted (a decoder's one call), bounded by the calling thread's deadline: it
// runs on a thread of its own while the caller waits until the deadline at most. Work still running then
// is left to finish alone (bounded by the limits it was started with, and counted: at most four jobs run on
// so, process-wide, and a job that finds them all running waits for one to end within its own deadline,
// starting none when none ends) and the caller has the time-out; the job goes with its last owner.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace qt::codecs {

class DeadlineJob {
public:
    virtual ~DeadlineJob() = default;

    // Runs the job's work, here without a deadline or when no thread can be had; true when it finished
    // by the deadline (inDeadlineMs on CLOCK_MONOTONIC, 0: none), false when it did not, or did not start
    // for want of room among the jobs left running.
    static bool Finish(const std::shared_ptr<DeadlineJob>& inJob, int64_t inDeadlineMs);

protected:
    // On the job's thread; what it makes stays in the job for the caller.
    virtual void Work() = 0;

private:
    void Run();

    std::mutex mLock;
    std::condition_variable mFinished;
    bool mDone = false;
    bool mLeft = false;  // the caller went at its deadline: counted until the work ends
};

}  // namespace qt::codecs
