/*
 * Keeps a row's cover and the flag bit that says who frees its block.
 */
#include "pssrc/pixel/ScanB.h"

#include "pssrc/base/MemoryPool.h"

// Width 0 gives columns 0..-1, so a first..last loop runs no steps.
ScanB::ScanB(int inWidth)
    : mY(0), mFirst(0), mLast((inWidth > 0 ? inWidth : 0) - 1), mWidth(inWidth > 0 ? inWidth : 0), mFlags(0) {}

ScanB::ScanB(const ScanB& inSource)
    : mY(inSource.mY), mFirst(inSource.mFirst), mLast(inSource.mLast), mWidth(inSource.mWidth),
      mFlags(inSource.mFlags & ~kOwnsMem) {}

ScanB& ScanB::operator=(const ScanB& inSource) {
    copyCover(inSource);
    // The source's other bits replace this row's: source flags 3 over own flags 0 give 2, over own
    // flags 1 give 3.
    mFlags = (inSource.mFlags & ~kOwnsMem) | (mFlags & kOwnsMem);
    return *this;
}

void ScanB::takecover(const ScanB* inSource) { copyCover(*inSource); }

void ScanB::setcover(int inFirst, int inLast, int inY) {
    mFirst = inFirst;
    mLast = inLast;
    mY = inY;
}

void ScanB::copyCover(const ScanB& inSource) {
    mY = inSource.mY;
    mFirst = inSource.mFirst;
    mLast = inSource.mLast;
    mWidth = inSource.mWidth;
}

void ScanB::releaseBlock(uint8_t* inBase) {
    // Clearing the bit after the free makes a second call do nothing.
    if (!ownsMem()) return;
    MemoryPool::freeMem(inBase);
    mFlags &= ~kOwnsMem;
}
