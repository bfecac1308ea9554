/*
 * Each draw adds the rear word into the front one and gives the sum without its lowest bit.
 */
#include "pssrc/base/RandomGen.h"

void RandomGen::seed(uint32_t inSeed) {
    mTable[0] = inSeed;
    for (int i = 1; i < kWords; ++i) mTable[i] = mTable[i - 1] * 1103515145u + 12345u;
    mFront = kSeparation;
    mRear = 0;
    for (int i = 0; i < 10 * kWords; ++i) nextInt();
}

int32_t RandomGen::nextInt() {
    mTable[mFront] += mTable[mRear];
    const int32_t theValue = static_cast<int32_t>(mTable[mFront] >> 1);
    // Never both wrap: as front leaves 30, rear leaves 27.
    if (++mFront == kWords) {
        mFront = 0;
        ++mRear;
    } else if (++mRear == kWords) {
        mRear = 0;
    }
    return theValue;
}
