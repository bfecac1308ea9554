// Keeps a Bitmap's pixels locked for a scope: each successful Lock is undone by the destructor.
// A guard that never locked reports the assertion "mCount" when it ends. One thread.
#pragma once

#include "Graphics/LockedPixels.h"

#include <cstdint>

class Bitmap;

class BitmapLock {
public:
    explicit BitmapLock(Bitmap& inBitmap) : mBitmap(inBitmap) {}
    ~BitmapLock();
    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;

    bool Lock(LockedPixels& outPixels);

private:
    Bitmap& mBitmap;
    int32_t mCount = 0;
};
