// The MD5 message digest (RFC 1321), as the standard security handler of PDF files keys RC4 with it.
// One digest per object; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

class MD5 {
public:
    MD5();
    void Add(const void* inData, size_t inLength);
    // Pads the message and writes the digest; the object is spent afterwards.
    void Finish(uint8_t outDigest[16]);

private:
    void Block(const uint8_t* inBlock);

    uint32_t mState[4];
    uint64_t mBytes = 0;
    uint8_t mPending[64];
};

// The digest of one buffer.
void MD5Digest(const void* inData, size_t inLength, uint8_t outDigest[16]);
