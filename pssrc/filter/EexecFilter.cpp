/*
 * Decrypts a stream with a running 16-bit key, taking the cipher bytes either raw or as pairs of
 * hexadecimal digits. The constructor skips white space, settles the form from the leading bytes
 * and decrypts them only to advance the key; refill then continues from that point. Each cipher
 * byte changes mKey, so every byte must pass through decrypt once and in order.
 */
#include "pssrc/filter/EexecFilter.h"

#include "pssrc/filter/ASCIIHexFilter.h"

namespace {

// The end of the source, -1, does not count as white, so the skipping loop stops there.
bool isEexecWhite(int inByte) { return inByte == 0 || inByte == '\t' || inByte == '\n' || inByte == '\r' || inByte == ' '; }

}  // namespace

EexecFilter::EexecFilter(CPSStream& inSource, uint16_t inKey, int inLeadingCount, ExtLink inLink)
    : CPSFilter(inSource, PSObject(), StreamMode::Read, inLink, "eexec"), mKey(inKey) {
    mCur = mEnd = mBuffer;
    int theByte = mSource.getChar();
    while (isEexecWhite(theByte)) theByte = mSource.getChar();
    if (theByte < 0) {
        mEnded = true;
        return;
    }
    // The leading bytes decide the form: binary as soon as one of them is no hexadecimal digit.
    constexpr int kMaxLeading = 16;
    const int theLeading = inLeadingCount < 1 ? 1 : inLeadingCount > kMaxLeading ? kMaxLeading : inLeadingCount;
    uint8_t theLead[kMaxLeading];
    int theCount = 0;
    theLead[theCount++] = static_cast<uint8_t>(theByte);
    while (theCount < theLeading && (theByte = mSource.getChar()) >= 0) theLead[theCount++] = static_cast<uint8_t>(theByte);
    for (int i = 0; i < theCount; ++i) {
        if (ASCIIHexFilter::digitValue(theLead[i]) < 0) mHex = false;
    }
    if (!mHex) {
        // The plain bytes are dropped, but the calls are needed: the key for the first byte served
        // depends on them.
        for (int i = 0; i < theCount; ++i) decrypt(theLead[i]);
        return;
    }
    // Hexadecimal: the digits read so far are the first of the 2 * leading digits that make the
    // dropped bytes.
    int theDigits[2 * kMaxLeading];
    for (int i = 0; i < theCount; ++i) theDigits[i] = ASCIIHexFilter::digitValue(theLead[i]);
    int theDigitCount = theCount;
    // With 4 leading bytes, 4 digits have been read and 4 more are collected, since 8 digits make
    // the 4 bytes to drop. Characters that are no digits are passed over.
    while (theDigitCount < 2 * theLeading) {
        const int theNext = mSource.getChar();
        if (theNext < 0) break;
        if (const int theValue = ASCIIHexFilter::digitValue(theNext); theValue >= 0) theDigits[theDigitCount++] = theValue;
    }
    // When the source ends early, an odd last digit has no partner and is ignored.
    for (int i = 0; i + 1 < theDigitCount; i += 2) decrypt(static_cast<uint8_t>(theDigits[i] << 4 | theDigits[i + 1]));
}

int EexecFilter::nextHexByte() {
    int theHigh = -1;
    for (;;) {
        const int theByte = mSource.getChar();
        // A high digit still waiting for its partner is dropped at the end of the source.
        if (theByte < 0) return -1;
        const int theValue = ASCIIHexFilter::digitValue(theByte);
        if (theValue < 0) continue;
        if (theHigh < 0) {
            theHigh = theValue;
            continue;
        }
        return theHigh << 4 | theValue;
    }
}

bool EexecFilter::refill() {
    if (mEnded) return false;
    size_t theCount = 0;
    if (mHex) {
        while (theCount < sizeof mBuffer) {
            const int theCipher = nextHexByte();
            if (theCipher < 0) {
                mEnded = true;
                break;
            }
            mBuffer[theCount++] = decrypt(static_cast<uint8_t>(theCipher));
        }
    } else {
        theCount = mSource.readBytes(mBuffer, sizeof mBuffer);
        // A short read is taken as the end of the source, so the next refill returns false without
        // reading again.
        if (theCount < sizeof mBuffer) mEnded = true;
        for (size_t i = 0; i < theCount; ++i) mBuffer[i] = decrypt(mBuffer[i]);
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

void EexecFilter::close() {
    CPSFilter::close();
    // Emptying the buffer and setting mEnded together make sure that neither decrypted bytes nor a
    // later refill give any more data.
    mCur = mEnd = mBuffer;
    mPushed = -1;
    mEnded = true;
}
