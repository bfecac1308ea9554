/*
 * A watcher thread sleeps until the time is up, then keeps asking the interpreter to stop until
 * the destructor wakes and joins it.
 */
#include "ImportExport/aps/RenderDeadline.h"

#include "pssrc/api/QuennPSContext.h"

namespace {

// A stop asked for while the interpreter is between polls is dropped, so the request is repeated.
constexpr std::chrono::milliseconds kStopInterval{10};

}  // namespace

RenderDeadline::RenderDeadline(QuennPSContext& inContext, std::chrono::milliseconds inTime) {
    // With a time of zero or less no thread starts, so the deadline never expires.
    if (inTime.count() > 0) mWatcher = std::thread([this, &inContext, inTime] { Watch(inContext, inTime); });
}

RenderDeadline::~RenderDeadline() {
    {
        // Without the lock, the wake could fall between the watcher's test of mDone and its sleep,
        // and be lost.
        const std::lock_guard<std::mutex> theGuard(mLock);
        mDone = true;
    }
    mWake.notify_all();
    // After the join nothing here touches the context, which must live until then.
    if (mWatcher.joinable()) mWatcher.join();
}

void RenderDeadline::Watch(QuennPSContext& inContext, std::chrono::milliseconds inTime) {
    std::unique_lock<std::mutex> theGuard(mLock);
    if (mWake.wait_for(theGuard, inTime, [this] { return mDone; })) return;
    mExpired = true;
    do {
        inContext.stopProcessing();
    } while (!mWake.wait_for(theGuard, kStopInterval, [this] { return mDone; }));
}
