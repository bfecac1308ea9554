// RenderDeadline: ends a rendering that outlives its time. While it lives, a thread of its own waits for
// the deadline and then asks the context to stop (QuennPSContext::stopProcessing, which any thread may
// call) until the rendering call returns and the deadline object is destroyed. A stopped page is not
// completed: the rendering call answers that the job ended.
//
// Life: made right before the rendering call on the same context and destroyed right after it; the
// context outlives it. The destructor joins the waiting thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QuennPSContext;

class RenderDeadline {
public:
    // A time of zero or less sets no deadline (the interpreter's own limit stays).
    RenderDeadline(QuennPSContext& inContext, std::chrono::milliseconds inTime);
    ~RenderDeadline();
    RenderDeadline(const RenderDeadline&) = delete;
    RenderDeadline& operator=(const RenderDeadline&) = delete;

    // True once the deadline passed while the rendering ran.
    bool Expired() const { return mExpired.load(); }

private:
    void Watch(QuennPSContext& inContext, std::chrono::milliseconds inTime);

    std::mutex mLock;
    std::condition_variable mWake;
    bool mDone = false;  // guarded by mLock
    std::atomic<bool> mExpired{false};
    std::thread mWatcher;
};
