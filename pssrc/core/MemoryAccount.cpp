#include "pssrc/core/MemoryAccount.h"

#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/PSError.h"

void MemoryAccount::charge(size_t inBytes) {
    const auto theBytes = static_cast<int64_t>(inBytes);
    if (theBytes < 0 || (mCap > 0 && theBytes > mCap - mUsed)) throw PSException{PSError::VMerror};
    // The blocks the allocator keeps idle come out of what the job has left, so that the process stays
    // within the cap.
    if (mCap > 0) MemoryPool::keepIdleWithin(static_cast<size_t>(mCap - mUsed - theBytes));
    mUsed += theBytes;
    if (mUsed >= mWatermark && mHook) mHook(mHookData);
}
