#include "pssrc/core/MemoryAccount.h"

#include "pssrc/core/PSError.h"

void MemoryAccount::charge(size_t inBytes) {
    const auto theBytes = static_cast<int64_t>(inBytes);
    if (theBytes < 0 || (mCap > 0 && theBytes > mCap - mUsed)) throw PSException{PSError::VMerror};
    mUsed += theBytes;
    if (mUsed >= mWatermark && mHook) mHook(mHookData);
}
