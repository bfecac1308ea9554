// The AES decryption filter of encrypted PDF streams, and the cipher under it.
#pragma once

#include <nettle/aes.h>

#include <cstddef>
#include <cstdint>

#include "pssrc/core/CPSFilter.h"

// AES with a 128- or 256-bit key, chained in CBC mode over whole 16-byte blocks in place.
class AESCipher {
public:
    static constexpr size_t kBlock = 16;

    // False, and nothing set, unless the key has 16 or 32 bytes.
    bool setKey(const uint8_t* inKey, size_t inLength);
    bool hasKey() const { return mKeyLength != 0; }
    // Decrypt or encrypt inLength bytes (a multiple of 16) in place, chaining from ioIV, which is left
    // ready for the blocks that follow.
    void decrypt(uint8_t ioIV[kBlock], uint8_t* ioBytes, size_t inLength) const;
    void encrypt(uint8_t ioIV[kBlock], uint8_t* ioBytes, size_t inLength) const;

    // PDF data: a 16-byte IV, then the encrypted blocks, the last ending in its PKCS#5 padding.
    // Decrypts it to the start of the buffer and answers the plain length, by the rule of unpadded.
    // Bytes past the last whole block are dropped. outDamage says what was wrong, or null.
    size_t decryptWithIV(uint8_t* ioBytes, size_t inLength, const char*& outDamage) const;
    // The plain length of decrypted blocks whose last one carries the padding: n bytes of the value n,
    // 1 <= n <= 16. A last block whose padding fails is no data: it is dropped, and outDamage says why
    // ("padding out of range", "padding broken"); else outDamage is null. Fewer bytes than a block stay.
    static size_t unpadded(const uint8_t* inBytes, size_t inLength, const char*& outDamage);

private:
    union {
        aes128_ctx k128;
        aes256_ctx k256;
    } mEncrypt = {}, mDecrypt = {};
    size_t mKeyLength = 0;
};

// Decrypts PDF stream data (IV first, padding last) with the key set by setKey. Its source must end
// where the encrypted data does: the last block is held back until the source has ended. Without a
// key its status becomes error at the first read and it delivers no bytes.
class AESFilter : public CPSFilter {
public:
    AESFilter(CPSStream& inSource, ExtLink inLink);

    bool setKey(const uint8_t* inKey, size_t inLength) { return mCipher.setKey(inKey, inLength); }
    // Drops the decrypted bytes not yet read.
    void close() override;

protected:
    bool refill() override;

private:
    // Damaged data (cut short, a wrong key, altered bytes) reads as far as it goes, without the block
    // whose padding failed; the context notes the damage (PSContext::noteDataDamage).
    void reportDamage(const char* inWhat);

private:
    static constexpr size_t kChunk = 4096;  // a multiple of the block

    AESCipher mCipher;
    uint8_t mIV[AESCipher::kBlock] = {};
    bool mStarted = false;  // the IV has been read
    bool mEnded = false;    // the source has ended
    bool mHolding = false;  // the last decrypted block stands at mBuffer + mHeldAt, not yet delivered
    bool mReported = false;  // damaged data was reported (once a stream)
    size_t mHeldAt = 0;
    uint8_t mBuffer[AESCipher::kBlock + kChunk];
};
