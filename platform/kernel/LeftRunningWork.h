// LeftRunningWork: counts work that runs on after its caller left it at a deadline (a decode that cannot
// be interrupted, finishing on a thread of its own), and bounds how much of it there may be: new work
// waits for room, within its own deadline. One object per kind of work, shared by every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class LeftRunningWork {
public:
    explicit LeftRunningWork(int inMost) : mMost(inMost) {}
    LeftRunningWork(const LeftRunningWork&) = delete;
    LeftRunningWork& operator=(const LeftRunningWork&) = delete;

    // True once fewer than the most run on; false when inUntil came first.
    bool WaitForRoom(std::chrono::steady_clock::time_point inUntil) {
        std::unique_lock theLock(mLock);
        return mEnded.wait_until(theLock, inUntil, [this] { return mCount < mMost; });
    }
    // True once none runs on; false when inUntil came first. For a library about to unload: the work
    // runs its code.
    bool WaitUntilNone(std::chrono::steady_clock::time_point inUntil) {
        std::unique_lock theLock(mLock);
        return mEnded.wait_until(theLock, inUntil, [this] { return mCount == 0; });
    }
    // The caller leaves one piece of work running; the work says Ended as the last thing it does.
    void Leave() {
        std::lock_guard theLock(mLock);
        ++mCount;
    }
    void Ended() {
        std::lock_guard theLock(mLock);
        --mCount;
        mEnded.notify_all();
    }

private:
    const int mMost;
    std::mutex mLock;
    std::condition_variable mEnded;
    int mCount = 0;
};
