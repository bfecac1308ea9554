/*
 * Counts only the successful locks, so the destructor gives back exactly as many as were taken.
 */
#include "Graphics/BitmapLock.h"

#include "Graphics/Bitmap.h"
#include "Utilities/Errors/Assertions.h"

BitmapLock::~BitmapLock() {
    MV_ASSERT(mCount);
    for (; mCount > 0; --mCount) mBitmap.Unlock();
}

bool BitmapLock::Lock(LockedPixels& outPixels) {
    if (!mBitmap.Lock(outPixels)) return false;
    ++mCount;
    return true;
}
