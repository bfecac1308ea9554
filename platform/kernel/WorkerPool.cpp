/*
 * Keeps a bounded set of worker processes, some started ahead, and hands them out one per job.
 * Start first learns whether the program runs at all; only then does Take hand out workers, and a
 * worker taken must come back through End, Return or Finish, or its place in mLive stays taken.
 * mLock guards the queue, the count and the state of the start, while mFreed wakes callers that
 * wait for a start's outcome, a worker or a free place. Awaiting a start and ending a process are
 * done with the lock released.
 */
#include "platform/kernel/WorkerPool.h"

namespace platform::kernel {

// The caller holds mLock. Null means either that the bound is reached (with most = 8, eight
// workers waiting or at work) or that the spawn failed; the count rises only for a process that
// exists.
std::unique_ptr<WorkerProcess> WorkerPool::SpawnLocked() {
    if (mLive >= mSetup.most) return nullptr;
    std::unique_ptr<WorkerProcess> theWorker = WorkerProcess::Spawn(
        mSetup.folder.empty() ? ProgramBesidePlatform(mSetup.program.c_str()) : mSetup.folder + mSetup.program,
        mSetup.environment ? mSetup.environment() : std::vector<std::string>{}, mSetup.reused);
    if (theWorker) ++mLive;
    return theWorker;
}

void WorkerPool::StartAhead() {
    if (mStarted.load(std::memory_order_acquire)) return;
    const std::lock_guard theLock(mLock);
    // A worker already in the queue stops this, so repeated calls start one process; Start later
    // awaits that same worker.
    if (mStarted.load(std::memory_order_acquire) || !mWaiting.empty() || Clock::now() < mAbsentUntil) return;
    if (std::unique_ptr<WorkerProcess> theFirst = SpawnLocked()) mWaiting.push_back(std::move(theFirst));
}

WorkerPool::Result WorkerPool::Start(Clock::time_point inDeadline) {
    if (mStarted.load(std::memory_order_acquire)) return Result::kOk;
    std::unique_lock theLock(mLock);
    for (;;) {
        if (mStarted.load(std::memory_order_acquire)) return Result::kOk;
        if (Clock::now() < mAbsentUntil) return Result::kNotStarted;
        if (!mAwaited) break;
        // Another caller awaits the start: this one waits for its outcome, within its own deadline.
        if (mFreed.wait_until(theLock, inDeadline) == std::cv_status::timeout && mAwaited) return Result::kTimedOut;
    }
    if (mWaiting.empty())
        if (std::unique_ptr<WorkerProcess> theFirst = SpawnLocked()) mWaiting.push_back(std::move(theFirst));
    if (mWaiting.empty()) {
        mAbsentUntil = Clock::now() + mSetup.absentFor;
        return Result::kNotStarted;
    }
    // The start is awaited without the lock; the other callers wait for its outcome.
    WorkerProcess& theWorker = *mWaiting.front();
    // The limit runs from the spawn, not from this call: with startTime 20 s, a worker started
    // ahead 15 s ago has 5 s left.
    const Clock::time_point theEnd = theWorker.SpawnedAt() + mSetup.startTime;
    mAwaited = true;
    theLock.unlock();
    const Result theResult = theWorker.AwaitStart(std::min(inDeadline, theEnd));
    theLock.lock();
    mAwaited = false;
    if (theResult == Result::kOk) {
        mStarted.store(true, std::memory_order_release);
        theLock.unlock();
        mFreed.notify_all();
        return Result::kOk;
    }
    // Only this caller's time is up, not the worker's, so the worker stays at the front of the
    // queue.
    if (theResult == Result::kTimedOut && Clock::now() < theEnd) {
        theLock.unlock();
        mFreed.notify_all();  // a caller with time left takes the wait over
        return Result::kTimedOut;
    }
    // The worker failed or used up its start time: until this moment passes, Start answers
    // kNotStarted without spawning again.
    mAbsentUntil = Clock::now() + mSetup.absentFor;
    std::unique_ptr<WorkerProcess> theFailed = std::move(mWaiting.front());
    mWaiting.pop_front();
    --mLive;
    theLock.unlock();
    theFailed.reset();
    mFreed.notify_all();
    return Result::kNotStarted;
}

WorkerPool::Result WorkerPool::Take(Clock::time_point inDeadline, std::unique_ptr<WorkerProcess>& outWorker) {
    if (outWorker) End(std::move(outWorker));  // a worker held before is ended (which takes the lock) first
    std::unique_lock theLock(mLock);
    for (;;) {
        // Asked again after each wait, because Forget may have cleared it meanwhile.
        if (!mStarted.load(std::memory_order_acquire)) return Result::kNotStarted;
        std::unique_ptr<WorkerProcess> theWorker;
        if (!mWaiting.empty()) {
            theWorker = std::move(mWaiting.front());
            mWaiting.pop_front();
        } else {
            theWorker = SpawnLocked();
        }
        if (theWorker) {
            outWorker = std::move(theWorker);
            return Result::kOk;
        }
        if (mFreed.wait_until(theLock, inDeadline) == std::cv_status::timeout && mWaiting.empty() &&
            mLive >= mSetup.most)
            return Result::kTimedOut;
    }
}

WorkerPool::Result WorkerPool::TakeStarted(Clock::time_point inDeadline, std::unique_ptr<WorkerProcess>& outWorker) {
    for (int theTry = 0;; ++theTry) {
        if (const Result theStart = Start(inDeadline); theStart != Result::kOk) return theStart;
        if (const Result theTake = Take(inDeadline, outWorker); theTake != Result::kOk) return theTake;
        // A worker that had started and then died in the queue is found by HasEnded; one still
        // starting is awaited here.
        const Result theStart = outWorker->HasEnded() ? Result::kFailed : outWorker->AwaitStart(inDeadline);
        if (theStart == Result::kOk) return Result::kOk;
        End(std::move(outWorker));
        // Only a failure on the first try goes round again; a timeout or a refused start is
        // answered at once.
        if (theStart != Result::kFailed || theTry > 0) return theStart;
    }
}

void WorkerPool::Finish(std::unique_ptr<WorkerProcess> inWorker, bool inClean, Clock::time_point inEndBy) {
    // AwaitJobEnd is false for a worker without a control socket, so such a worker is ended.
    if (inClean && inWorker && inWorker->AwaitJobEnd(inEndBy)) Return(std::move(inWorker));
    else End(std::move(inWorker));
    Replenish();
}

void WorkerPool::Replenish() {
    const std::lock_guard theLock(mLock);
    ReplenishLocked();
}

void WorkerPool::ReplenishLocked() {
    while (mStarted.load(std::memory_order_acquire) && mWaiting.size() < size_t(mSetup.waiting)) {
        std::unique_ptr<WorkerProcess> theWorker = SpawnLocked();
        if (!theWorker) return;
        mWaiting.push_back(std::move(theWorker));
    }
}

void WorkerPool::End(std::unique_ptr<WorkerProcess> inWorker) {
    if (!inWorker) return;
    // The process is gone before its place is freed, so the number running stays within the bound,
    // and other callers are not held at the lock while it dies.
    inWorker.reset();
    {
        const std::lock_guard theLock(mLock);
        --mLive;
        ReplenishLocked();
    }
    mFreed.notify_all();
}

void WorkerPool::Return(std::unique_ptr<WorkerProcess> inWorker) {
    if (!inWorker) return;
    {
        const std::lock_guard theLock(mLock);
        // The one that ran last is the first taken: its pages are warm.
        mWaiting.push_front(std::move(inWorker));
    }
    mFreed.notify_all();
}

void WorkerPool::Forget() {
    std::deque<std::unique_ptr<WorkerProcess>> theWaiting;
    {
        const std::lock_guard theLock(mLock);
        theWaiting.swap(mWaiting);
        // Workers out on a job stay counted until their own End.
        mLive -= int(theWaiting.size());
        mStarted.store(false, std::memory_order_release);
        mAbsentUntil = {};
    }
    theWaiting.clear();
    mFreed.notify_all();
}

int WorkerPool::Live() {
    const std::lock_guard theLock(mLock);
    return mLive;
}

}  // namespace platform::kernel
