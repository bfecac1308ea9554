/*
 * Runs AES in CBC mode through nettle, over a whole buffer at once (decryptWithIV) or as a stream
 * read in chunks (refill). The stream takes its first 16 source bytes as the IV, then decrypts up
 * to 4096 bytes a call into mBuffer, and mIV carries the chaining from one call to the next. Both
 * paths end in unpadded, which works out the plain length from the last block. The key has to be
 * set before the first read, or refill puts the stream in error.
 */
#include "pssrc/filter/AESFilter.h"

#include <nettle/cbc.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pssrc/core/PSContext.h"

bool AESCipher::setKey(const uint8_t* inKey, size_t inLength) {
    if (inLength == 16) {
        aes128_set_encrypt_key(&mEncrypt.k128, inKey);
        aes128_set_decrypt_key(&mDecrypt.k128, inKey);
    } else if (inLength == 32) {
        aes256_set_encrypt_key(&mEncrypt.k256, inKey);
        aes256_set_decrypt_key(&mDecrypt.k256, inKey);
    } else {
        return false;
    }
    // Set only once a schedule is filled: the length also tells decrypt and encrypt which union
    // member is live. A refused length leaves an earlier key in force.
    mKeyLength = inLength;
    return true;
}

// Without a key neither branch runs and the bytes stay as they were.
void AESCipher::decrypt(uint8_t ioIV[kBlock], uint8_t* ioBytes, size_t inLength) const {
    if (mKeyLength == 16)
        cbc_decrypt(&mDecrypt.k128, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), kBlock, ioIV, inLength, ioBytes, ioBytes);
    else if (mKeyLength == 32)
        cbc_decrypt(&mDecrypt.k256, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kBlock, ioIV, inLength, ioBytes, ioBytes);
}

void AESCipher::encrypt(uint8_t ioIV[kBlock], uint8_t* ioBytes, size_t inLength) const {
    if (mKeyLength == 16)
        cbc_encrypt(&mEncrypt.k128, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), kBlock, ioIV, inLength, ioBytes, ioBytes);
    else if (mKeyLength == 32)
        cbc_encrypt(&mEncrypt.k256, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), kBlock, ioIV, inLength, ioBytes, ioBytes);
}

size_t AESCipher::decryptWithIV(uint8_t* ioBytes, size_t inLength, const char*& outDamage) const {
    outDamage = nullptr;
    if (inLength < 2 * kBlock) return 0;
    uint8_t theIV[kBlock];
    std::memcpy(theIV, ioBytes, kBlock);
    // For 50 bytes, 34 follow the IV and 32 of them are whole blocks; 32 + 16 differs from 50, so
    // the cut is noted below unless the padding already failed.
    const size_t theWhole = (inLength - kBlock) / kBlock * kBlock;
    // The IV had to be copied out first, as this move overwrites it; the ranges can overlap, hence
    // memmove.
    std::memmove(ioBytes, ioBytes + kBlock, theWhole);
    decrypt(theIV, ioBytes, theWhole);
    const size_t thePlain = unpadded(ioBytes, theWhole, outDamage);
    if (!outDamage && theWhole + kBlock != inLength) outDamage = "cut inside a block";
    return thePlain;
}

size_t AESCipher::unpadded(const uint8_t* inBytes, size_t inLength, const char*& outDamage) {
    outDamage = nullptr;
    if (inLength < kBlock) return inLength;
    const uint8_t thePad = inBytes[inLength - 1];
    if (thePad < 1 || thePad > kBlock)
        outDamage = "padding out of range";
    else if (!std::all_of(inBytes + inLength - thePad, inBytes + inLength, [thePad](uint8_t inByte) { return inByte == thePad; }))
        outDamage = "padding broken";
    // With 32 bytes ending in five bytes of value 5 the answer is 27; with a last byte of 0 it is
    // 16.
    return outDamage ? inLength - kBlock : inLength - thePad;
}

AESFilter::AESFilter(CPSStream& inSource, ExtLink inLink) : CPSFilter(inSource, PSObject(), StreamMode::Read, inLink, "AES") {}

bool AESFilter::refill() {
    if (!mCipher.hasKey()) {
        context().message("AES filter read without a key");
        setError();
        return false;
    }
    if (mEnded) return false;
    if (!mStarted) {
        mStarted = true;
        // An empty source is an empty stream, not damage; 1 to 15 bytes are a cut IV.
        if (const size_t theIV = mSource.readBytes(mIV, sizeof mIV); theIV < sizeof mIV) {
            if (theIV > 0) reportDamage("cut inside its IV");
            mEnded = true;
            return false;
        }
    }
    size_t theCount = 0;
    if (mHolding) {
        // The held block is plain already, so it moves to the front and only the bytes read behind
        // it are decrypted.
        std::memmove(mBuffer, mBuffer + mHeldAt, AESCipher::kBlock);
        theCount = AESCipher::kBlock;
    }
    const size_t theRead = mSource.readBytes(mBuffer + theCount, kChunk);
    const size_t theWhole = theRead / AESCipher::kBlock * AESCipher::kBlock;
    mCipher.decrypt(mIV, mBuffer + theCount, theWhole);
    theCount += theWhole;
    if (theRead < kChunk) {
        // The source has ended (a cut-short block with it): the last block carries the padding.
        mEnded = true;
        mHolding = false;
        if (theRead != theWhole) reportDamage("cut inside a block");
        const char* theDamage = nullptr;
        // If the data ended exactly at a chunk's end, this read brings nothing and the held block
        // alone is unpadded here.
        theCount = AESCipher::unpadded(mBuffer, theCount, theDamage);
        if (theDamage) reportDamage(theDamage);
    } else {
        // Only the end of the source tells whether the last block is the one with the padding.
        mHolding = true;
        // The first full chunk delivers 4080 bytes, later ones 4096, since the block held before
        // joins them.
        theCount -= AESCipher::kBlock;
        mHeldAt = theCount;
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

void AESFilter::reportDamage(const char* inWhat) {
    // The first damage wins, so a cut block hides the padding failure that may follow from it.
    if (mReported) return;
    mReported = true;
    const std::string theText = std::string("Damaged AES data: ") + inWhat;
    context().noteDataDamage(theText.c_str());
}

void AESFilter::close() {
    CPSFilter::close();
    mCur = mEnd = mBuffer;
    mPushed = -1;
    mEnded = true;
    mHolding = false;
}
