#include "platform/quicktime/codecs/DeadlineJob.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace qt::codecs {

void DeadlineJob::Run() {
    Work();
    std::lock_guard theLock(mLock);
    mDone = true;
    mFinished.notify_all();
}

bool DeadlineJob::Finish(const std::shared_ptr<DeadlineJob>& inJob, int64_t inDeadlineMs) {
    bool theStarted = false;
    if (inDeadlineMs > 0) {
        try {
            std::thread([inJob] { inJob->Run(); }).detach();
            theStarted = true;
        } catch (const std::system_error&) {
            // No thread to spare: the work runs here.
        }
    }
    if (!theStarted) inJob->Run();
    std::unique_lock theLock(inJob->mLock);
    const auto theEnd = std::chrono::steady_clock::time_point(std::chrono::milliseconds(inDeadlineMs));
    return inJob->mFinished.wait_until(theLock, theEnd, [&] { return inJob->mDone; });
}

}  // namespace qt::codecs
