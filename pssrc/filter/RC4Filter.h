// The RC4 decryption filter of encrypted PDF streams, and the cipher under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "SharedCodecs/pdf/RC4.h"
#include "pssrc/core/CPSFilter.h"

// The published RC4 stream cipher: the key schedule, then a keystream XORed onto the bytes (encryption
// and decryption alike). The PDF security handler keeps one of its own per object key.
class RC4Cipher {
public:
    // The key schedule over the key (indices back to 0); false, and nothing set, for a key under 5 bytes.
    bool setKey(const uint8_t* inKey, size_t inLength);
    // Applies the keystream in place, continuing from where the last call stopped.
    void crypt(uint8_t* ioBytes, size_t inLength);
    bool hasKey() const { return mHasKey; }

private:
    RC4State mState = {};
    bool mHasKey = false;
};

// Decrypts its source with the key set by setKey. Without a key it has nothing to decrypt with: its
// status becomes error at the first read and it delivers no bytes.
class RC4Filter : public CPSFilter {
public:
    RC4Filter(CPSStream& inSource, ExtLink inLink);

    bool setKey(const uint8_t* inKey, size_t inLength) { return mCipher.setKey(inKey, inLength); }
    void crypt(uint8_t* ioBytes, size_t inLength) { mCipher.crypt(ioBytes, inLength); }
    // Drops the decrypted bytes not yet read.
    void close() override;

protected:
    bool refill() override;
    // Large reads decrypt in the caller's memory.
    int64_t readDirect(uint8_t* outBuffer, size_t inCount) override;

private:
    bool keyed();

    RC4Cipher mCipher;
    uint8_t mBuffer[200];
};
