/*
 * Pairs one cross-process mutex with a local count of nested locks. Lock goes through Create
 * first, which either makes the mutex already owned or opens an existing one; Lock waits only if
 * the handle is open and the count is zero. An open handle with a zero count therefore means
 * opened but not held. Release drops the handle, so a later Lock starts again from Create.
 */
#include "Utilities/Threads/NamedMutex.h"

#include "Utilities/Errors/EventLog.h"
#include "platform/kernel/Win32Error.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pk = platform::kernel;

namespace {

constexpr uint32_t kRetryMilliseconds = 10;
constexpr int32_t kWarnAfterFailures = 11;
// Checked before the sleep, so Create gives up after 30001 sleeps of 10 ms, about 300 seconds plus
// the attempts themselves.
constexpr int32_t kAbortAfterFailures = 30002;

std::unique_ptr<pk::CrossProcessMutex> CreateOwned(const std::string& inName, bool& outExisted) {
    return pk::CrossProcessMutex::Create(inName, pk::InitialOwner::Yes, outExisted);
}

void SleepFor(uint32_t inMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(inMilliseconds)); }

constexpr NamedMutexHooks kSystemHooks{CreateOwned, SleepFor};
std::atomic<const NamedMutexHooks*> gHooks{&kSystemHooks};

// Failures that another try may mend: the system short of memory, descriptors or locks for a moment.
bool IsTransient(int32_t inError) {
    switch (inError) {
        case ERROR_TOO_MANY_OPEN_FILES:
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NO_SYSTEM_RESOURCES:
        case ERROR_OPERATION_ABORTED:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DISK_FULL:
            return true;
        default:
            return false;
    }
}

}  // namespace

NamedMutex::NamedMutex(const char* inName, uint32_t inTimeoutMs) : mTimeout(inTimeoutMs), mName(inName ? inName : "") {}

NamedMutex::~NamedMutex() { Release(); }

int32_t NamedMutex::Create() {
    // Makes repeated Lock calls cheap: with a handle open, Lock falls through to its count or its
    // wait.
    if (mHandle) return 0;
    const NamedMutexHooks& theHooks = *gHooks.load();
    for (int32_t theFailures = 0;;) {
        bool theExisted = false;
        mHandle = theHooks.create(mName, theExisted);
        if (mHandle) {
            // An existing mutex is opened without being owned, so the count stays 0 and Lock still
            // has to wait.
            if (theExisted) {
                mExisted = true;
                SetLastError(ERROR_SUCCESS);
                return 0;
            }
            mLockCount = 1;
            SetLastError(ERROR_SUCCESS);
            return 1;
        }
        if (!IsTransient(GetLastError())) return 0;
        ++theFailures;
        if (theFailures == kWarnAfterFailures)
            LogEvent("CreateMutex consistently failing - OS under extreme stress", EventType::Warning);
        if (theFailures == kAbortAfterFailures) {
            LogEvent("CreateMutex aborting due to excessive load", EventType::Error);
            return 0;
        }
        theHooks.sleep(kRetryMilliseconds);
    }
}

int32_t NamedMutex::Lock() {
    if (Create() == 1) return 1;
    if (mHandle) {
        if (mLockCount > 0) {
            ++mLockCount;
        } else {
            switch (WaitForHandle(*mHandle, mTimeout)) {
                case pk::WaitResult::Signaled: ++mLockCount; break;
                case pk::WaitResult::Abandoned:
                    ++mLockCount;
                    LogEvent("Abandoned mutex detected", EventType::Warning);
                    break;
                // The handle stays open with a zero count, so the next Lock waits on it again.
                case pk::WaitResult::Timeout:
                case pk::WaitResult::Failed: break;
            }
        }
    }
    return mLockCount > 0 ? 1 : 0;
}

int32_t NamedMutex::Release() {
    if (!mHandle) return 0;
    // Releases are not matched to locks: after three Locks the count is 3, yet one Release gives
    // up the mutex and clears the count.
    if (mLockCount > 0) mHandle->Release();
    mLockCount = 0;
    mHandle.reset();
    mExisted = false;
    return 1;
}

pk::WaitResult WaitForHandle(pk::CrossProcessMutex& inHandle, uint32_t inTimeoutMs) { return inHandle.Wait(inTimeoutMs); }

// Only the pointer is kept, so the hooks must outlive every Create that may use them.
void SetNamedMutexHooksForTesting(const NamedMutexHooks* inHooks) { gHooks.store(inHooks ? inHooks : &kSystemHooks); }
