// The interpreter's random numbers (rand, srand, rrand, the halftone jitter, the Type 2 random
// command): an additive generator over 31 words with separation 3, each word the sum of itself and
// the word three places behind. Each context owns one, so jobs on different threads never share a
// sequence.
#pragma once

#include <cstdint>

class RandomGen {
public:
    static constexpr int kWords = 31;
    static constexpr int kSeparation = 3;

    // Seeded with 1.
    RandomGen() { seed(1); }

    // Word 0 becomes the seed and words 1 to 30 follow from it (word × 1103515145 + 12345); the
    // first 310 values are discarded.
    void seed(uint32_t inSeed);
    // The next value, 0 to 2^31 - 1.
    int32_t nextInt();
    // The next value scaled into [0, 1].
    double nextReal() { return nextInt() / 2147483647.0; }

private:
    uint32_t mTable[kWords];
    int mFront = kSeparation;
    int mRear = 0;
};
