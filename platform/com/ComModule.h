// ComModule: the lock count of one server library, which answers DllCanUnloadNow. Every live object of
// the library and every IClassFactory::LockServer(TRUE) holds one lock. Each server library defines one
// ComModule of its own (a global), so counts of different libraries never mix. Thread-safe.
#pragma once

#include "platform/com/HResult.h"

#include <atomic>

namespace platform::com {

class ComModule {
public:
    void Lock() { mLocks.fetch_add(1, std::memory_order_relaxed); }
    void Unlock() { mLocks.fetch_sub(1, std::memory_order_acq_rel); }
    int32_t LockCount() const { return mLocks.load(std::memory_order_acquire); }
    // S_OK when nothing holds the library, else S_FALSE.
    HRESULT CanUnloadNow() const { return LockCount() == 0 ? S_OK : S_FALSE; }

private:
    std::atomic<int32_t> mLocks{0};
};

}  // namespace platform::com
