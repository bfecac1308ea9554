/*
 * Decrypts the source as it is read, with one keystream state behind refill, readDirect and crypt.
 * Each call moves that state on by the bytes it handles, so the bytes must be taken in source
 * order and the key set before the first read.
 */
#include "pssrc/filter/RC4Filter.h"

#include "pssrc/core/PSContext.h"

bool RC4Cipher::setKey(const uint8_t* inKey, size_t inLength) {
    // Checked before mState is touched, so a refused key leaves an earlier one in use.
    if (inLength < 5) return false;
    RC4Init(inKey, inLength, mState);
    mHasKey = true;
    return true;
}

void RC4Cipher::crypt(uint8_t* ioBytes, size_t inLength) { RC4Crypt(ioBytes, inLength, mState); }

RC4Filter::RC4Filter(CPSStream& inSource, ExtLink inLink) : CPSFilter(inSource, PSObject(), StreamMode::Read, inLink, "RC4") {}

bool RC4Filter::keyed() {
    if (mCipher.hasKey()) return true;
    context().message("RC4 filter read without a key");
    setError();
    return false;
}

bool RC4Filter::refill() {
    if (!keyed()) return false;
    const size_t theCount = mSource.readBytes(mBuffer, sizeof mBuffer);
    mCipher.crypt(mBuffer, theCount);
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

// A return of 0 means no key or no more data; only the missing key sets the error status here.
int64_t RC4Filter::readDirect(uint8_t* outBuffer, size_t inCount) {
    if (!keyed()) return 0;
    const size_t theCount = mSource.readBytes(outBuffer, inCount);
    mCipher.crypt(outBuffer, theCount);
    return static_cast<int64_t>(theCount);
}

void RC4Filter::close() {
    CPSFilter::close();
    mCur = mEnd = mBuffer;
    mPushed = -1;
}
