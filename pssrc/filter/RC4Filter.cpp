#include "pssrc/filter/RC4Filter.h"

#include <utility>

#include "pssrc/core/PSContext.h"

bool RC4Cipher::setKey(const uint8_t* inKey, size_t inLength) {
    if (inLength < 5) return false;
    for (int i = 0; i < 256; ++i) mState[i] = static_cast<uint8_t>(i);
    uint8_t theJ = 0;
    for (int i = 0; i < 256; ++i) {
        theJ = static_cast<uint8_t>(theJ + mState[i] + inKey[i % inLength]);
        std::swap(mState[i], mState[theJ]);
    }
    mI = mJ = 0;
    mHasKey = true;
    return true;
}

void RC4Cipher::crypt(uint8_t* ioBytes, size_t inLength) {
    uint8_t theI = mI;
    uint8_t theJ = mJ;
    for (size_t n = 0; n < inLength; ++n) {
        theI = static_cast<uint8_t>(theI + 1);
        theJ = static_cast<uint8_t>(theJ + mState[theI]);
        std::swap(mState[theI], mState[theJ]);
        ioBytes[n] ^= mState[static_cast<uint8_t>(mState[theI] + mState[theJ])];
    }
    mI = theI;
    mJ = theJ;
}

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
