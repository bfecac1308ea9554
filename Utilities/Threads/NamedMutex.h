// A cross-process named mutex taken with a time-out ("QTInitMutex", "LittleCMSMutex"), made on the stack
// around one guarded section.
//
// The operating-system mutex is taken at most once per object however often the object is locked; the
// object counts its own recursive locks. A holder that ended without releasing leaves the mutex
// abandoned: the next Lock takes it and writes the warning "Abandoned mutex detected". A caller whose
// Lock returns 0 reports the assertion "theLock" and must not touch the state the mutex guards. The object
// belongs to one thread; the destructor releases what it still holds.
#pragma once

#include "platform/kernel/CrossProcessMutex.h"

#include <cstdint>
#include <memory>
#include <string>

class NamedMutex {
public:
    NamedMutex(const char* inName, uint32_t inTimeoutMs);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Opens the mutex, asking for it at once. 1 when this call created it and therefore holds it (lock
    // count 1); 0 when it already existed, when there is a handle already, or when it cannot be opened.
    // Transient failures are retried every 10 ms (a warning after 11, giving up with an error after
    // 30002); a failure that retrying cannot mend gives up at once.
    int32_t Create();
    // Non-zero when the object holds the mutex afterwards. Waits up to the time-out.
    int32_t Lock();
    // Releases the operating-system mutex once when held, then closes the handle. 1 when a handle was
    // closed, 0 when there was none.
    int32_t Release();

    int32_t GetLockCount() const { return mLockCount; }
    bool Existed() const { return mExisted; }

private:
    std::unique_ptr<platform::kernel::CrossProcessMutex> mHandle;
    bool mExisted = false;
    int32_t mLockCount = 0;
    uint32_t mTimeout;
    std::string mName;
};

// Waits for the handle. There are no window messages to dispatch on this platform, so the wait is the
// same whatever UseMutexDispatch says: it ends when the mutex is had or the time-out has passed.
platform::kernel::WaitResult WaitForHandle(platform::kernel::CrossProcessMutex& inHandle, uint32_t inTimeoutMs);

// Tests replace the creation attempt and the 10 ms sleep of NamedMutex::Create; null restores them.
struct NamedMutexHooks {
    std::unique_ptr<platform::kernel::CrossProcessMutex> (*create)(const std::string& inName, bool& outExisted);
    void (*sleep)(uint32_t inMilliseconds);
};
void SetNamedMutexHooksForTesting(const NamedMutexHooks* inHooks);
