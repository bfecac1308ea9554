#include "platform/quicktime/codecs/DeadlineJob.h"

#include "platform/kernel/LeftRunningWork.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace qt::codecs {

namespace {

LeftRunningWork gLeftRunning(4);

}  // namespace

void DeadlineJob::Run() {
    Work();
    bool theLeft = false;
    {
        std::lock_guard theLock(mLock);
        mDone = true;
        theLeft = mLeft;
        mFinished.notify_all();
    }
    if (theLeft) gLeftRunning.Ended();
}

bool DeadlineJob::Finish(const std::shared_ptr<DeadlineJob>& inJob, int64_t inDeadlineMs) {
    const auto theEnd = std::chrono::steady_clock::time_point(std::chrono::milliseconds(inDeadlineMs));
    if (inDeadlineMs > 0 && !gLeftRunning.WaitForRoom(theEnd)) return false;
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
    if (inJob->mFinished.wait_until(theLock, theEnd, [&] { return inJob->mDone; })) return true;
    inJob->mLeft = true;
    gLeftRunning.Leave();
    return false;
}

}  // namespace qt::codecs
