// The RC4 stream cipher and the MD5 digest of the standard security handler.
#pragma once

#include <cstddef>
#include <cstdint>

struct RC4State {
    uint8_t perm[256];
    uint8_t i;
    uint8_t j;
};

void RC4Init(const uint8_t* inKey, size_t inKeyLength, RC4State& outState);
// Encrypts or decrypts in place, continuing the state's keystream.
void RC4Crypt(uint8_t* ioData, size_t inLength, RC4State& ioState);
// RC4 with a fresh key schedule over the bytes in place; nothing without a key.
void RC4Apply(const uint8_t* inKey, size_t inKeyLength, uint8_t* ioData, size_t inLength);

class MD5 {
public:
    MD5();
    void Add(const void* inData, size_t inLength);
    void Finish(uint8_t outDigest[16]);

private:
    void Block(const uint8_t* inBlock);

    uint32_t mState[4];
    uint64_t mBytes = 0;
    uint8_t mPending[64];
};
