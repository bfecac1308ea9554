/*
 * RC4Init permutes a 256-byte table by the key, and RC4Crypt walks the same state to draw one
 * keystream byte per data byte, so the schedule must run first; RC4Apply joins both for a single
 * buffer.
 */
#include "SharedCodecs/pdf/RC4.h"

#include <utility>

void RC4Init(const uint8_t* inKey, size_t inKeyLength, RC4State& outState) {
    for (int i = 0; i < 256; ++i)
        outState.perm[i] = static_cast<uint8_t>(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats and sums wrap at 256: with key bytes 1, 2, 3 the first two values of j
        // are 1 and 3.
        j = static_cast<uint8_t>(j + outState.perm[i] + inKey[i % inKeyLength]);
        std::swap(outState.perm[i], outState.perm[j]);
    }
    outState.i = outState.j = 0;
}

void RC4Crypt(uint8_t* ioData, size_t inLength, RC4State& ioState) {
    uint8_t i = ioState.i, j = ioState.j;
    uint8_t* perm = ioState.perm;
    for (size_t n = 0; n < inLength; ++n) {
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + perm[i]);
        std::swap(perm[i], perm[j]);
        ioData[n] ^= perm[static_cast<uint8_t>(perm[i] + perm[j])];
    }
    ioState.i = i;
    ioState.j = j;
}

void RC4Apply(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioData, size_t inLength) {
    if (!inKey || inKeyLength == 0)
        return;
    RC4State theState;
    RC4Init(inKey, inKeyLength, theState);
    RC4Crypt(ioData, inLength, theState);
}
