/*
 * Reads through a pointer into one block and clamps seeks to the block's size.
 */
#include "Utilities/Files/MemSource.h"

#include <algorithm>
#include <cstdlib>

MemSource::~MemSource() { FreeOwned(); }

void MemSource::FreeOwned() {
    if (mOwns) std::free(const_cast<uint8_t*>(mBase));
    mOwns = false;
}

void MemSource::Seek(uint64_t inOffset) { mCurrent = mBase + std::min(inOffset, mSize); }

// Answers the target asked for, not the position reached: skipping 50 from 80 in 100 bytes answers
// 130 but stops at 100.
uint64_t MemSource::Skip(uint64_t inCount) {
    uint64_t theOffset = Tell();
    uint64_t theTarget = inCount > UINT64_MAX - theOffset ? UINT64_MAX : theOffset + inCount;
    Seek(theTarget);
    return theTarget;
}

int32_t MemSource::ReadByte() {
    if (Tell() >= mSize) return -1;
    return *mCurrent++;
}

void MemSource::SetData(const uint8_t* inData, uint64_t inSize) {
    // Setting the same block again must not free it.
    if (inData != mBase) FreeOwned();
    mBase = mCurrent = inData;
    mSize = mCapacity = inData ? inSize : 0;
}

void MemSource::SetSize(uint64_t inSize) {
    mSize = std::min(inSize, mCapacity);
    if (Tell() > mSize) Seek(mSize);
}
