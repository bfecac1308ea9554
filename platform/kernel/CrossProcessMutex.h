// A named mutex shared by every process of the same user: a thread takes it with a time-out, may take it
// again while it holds it (recursively), and loses it when its process ends, after which the next taker
// is told that the mutex was abandoned.
//
// Each name is a lock file in a private folder of the user: MORVELLAN_LOCK_DIR when set, else
// $XDG_RUNTIME_DIR/morvellan, else $TMPDIR (or /tmp) + "/morvellan-<uid>"; the folder must belong to the
// user and be writable by nobody else. Across processes the mutex is an open-file-description lock on the
// file's first byte, which the kernel drops when the holder dies; the byte itself records whether a
// holder is inside, so a taker that finds it set knows the previous holder never released it. Within a
// process the owner is a thread, as with a Win32 mutex.
//
// A CrossProcessMutex is one handle: it may be used from any thread, and several handles (in one process
// or many) on one name are one mutex. A holder whose process ends, or whose process closes its last
// handle, without releasing leaves the mutex abandoned for the processes that still have it open; once
// no process has it open the mutex is gone, and the next Create makes a fresh one. Handles inherited
// across fork() are dead in the child (their waits fail).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::kernel {

enum class InitialOwner { No, Yes };

// Results of a wait, numbered as the Win32 wait functions number them.
enum class WaitResult : uint32_t { Signaled = 0, Abandoned = 128, Timeout = 258, Failed = 0xFFFFFFFF };

constexpr uint32_t kInfinite = 0xFFFFFFFF;

class CrossProcessMutex {
public:
    // Opens the mutex of that name, creating it when no process has it open. With InitialOwner::Yes and a
    // mutex that did not exist, the calling thread owns it on return. outExisted tells whether it existed;
    // then the last error is ERROR_ALREADY_EXISTS (and the mutex is not taken), else ERROR_SUCCESS. On
    // failure returns null with the last error set (ERROR_INVALID_NAME for an empty name,
    // ERROR_FILENAME_EXCED_RANGE for one above 200 bytes, ERROR_ACCESS_DENIED for an unsafe folder, ...).
    static std::unique_ptr<CrossProcessMutex> Create(std::string_view inName, InitialOwner inInitialOwner,
                                                     bool& outExisted);
    ~CrossProcessMutex();
    CrossProcessMutex(const CrossProcessMutex&) = delete;
    CrossProcessMutex& operator=(const CrossProcessMutex&) = delete;

    // Waits until the calling thread owns the mutex or inTimeoutMs milliseconds (kInfinite: no limit)
    // have passed. Signaled or Abandoned: owned (once more, when it already was). Failed sets the last
    // error.
    WaitResult Wait(uint32_t inTimeoutMs);
    // Gives up one level of the calling thread's ownership; false (ERROR_NOT_OWNER) when it owns nothing.
    bool Release();

    struct State;

private:
    explicit CrossProcessMutex(std::shared_ptr<State> inState);
    std::shared_ptr<State> mState;
};

}  // namespace platform::kernel
