// The workers of one program (WorkerProcess.h) in this process: those started ahead, waiting for the next
// jobs, and the count of those running, bounded. Whether the program starts at all is learnt from the first
// worker's start; while that start is under way, every other caller waits for it within its own deadline.
// A worker goes with its job (End), or, when the program serves several jobs one after another in a fresh
// process each (a control socket says each job's process ended), back to the waiting ones (Return).
#pragma once

#include "platform/kernel/WorkerProcess.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::kernel {

class WorkerPool {
public:
    using Clock = WorkerProcess::Clock;
    using Result = WorkerProcess::Result;

    struct Setup {
        std::string program;  // the program's file name
        std::string folder;   // its folder (an absolute, canonical path with a final '/'); empty: libmvplatform.so's
        // The environment of each worker started, read at each start: nothing else of this process's.
        std::function<std::vector<std::string>()> environment;
        int most = 8;                // workers running at once, the waiting ones included
        int waiting = 2;             // workers started ahead
        bool reused = false;         // the program serves jobs one after another (a control socket)
        Clock::duration startTime = std::chrono::seconds(20);  // the longest a start may take
        Clock::duration absentFor = std::chrono::seconds(10);  // how long a failed start is believed
    };

    explicit WorkerPool(Setup inSetup) : mSetup(std::move(inSetup)) {}
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // kOk when the program starts; kNotStarted when it does not (asked again at most every absentFor);
    // kTimedOut when the deadline passed first (the start goes on for the callers after).
    Result Start(Clock::time_point inDeadline);
    // Starts the first worker ahead of need, without waiting for it.
    void StartAhead();
    // A started worker for one job, within the deadline: a waiting one, or a new one when there is room.
    Result Take(Clock::time_point inDeadline, std::unique_ptr<WorkerProcess>& outWorker);
    // Start and Take, then the worker's own start awaited, within the deadline: a worker that ended while it
    // waited is replaced once. On failure nothing is held.
    Result TakeStarted(Clock::time_point inDeadline, std::unique_ptr<WorkerProcess>& outWorker);
    // A reused worker's job is over: when it went cleanly and the job's process ended by inEndBy
    // (AwaitJobEnd), the worker waits for the next one (Return), else it is ended (End); then Replenish.
    void Finish(std::unique_ptr<WorkerProcess> inWorker, bool inClean, Clock::time_point inEndBy);
    // Starts workers for the next jobs where fewer than `waiting` wait and there is room: after a job's
    // exchange, so that their start does not take the processor from the job.
    void Replenish();
    // The worker's job is over: it is ended, its place freed.
    void End(std::unique_ptr<WorkerProcess> inWorker);
    // The worker's job ended cleanly (AwaitJobEnd): it waits for the next one.
    void Return(std::unique_ptr<WorkerProcess> inWorker);
    // Ends the waiting workers and forgets how the start went (tests name other programs' settings). Not
    // while a caller waits for the start.
    void Forget();
    // The workers running now (waiting ones included).
    int Live();

private:
    std::unique_ptr<WorkerProcess> SpawnLocked();
    void ReplenishLocked();

    const Setup mSetup;
    std::atomic<bool> mStarted = false;
    std::mutex mLock;
    std::condition_variable mFreed;
    int mLive = 0;
    std::deque<std::unique_ptr<WorkerProcess>> mWaiting;  // the oldest first
    bool mAwaited = false;  // a caller waits for the first start
    Clock::time_point mAbsentUntil;
};

}  // namespace platform::kernel
