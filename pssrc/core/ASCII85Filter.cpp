/*
 * Converts between base-85 text and bytes, in groups of five digits and four bytes. Reading goes
 * through refill, which decodes source characters into mBuffer and then points mCur and mEnd at
 * the result. Writing gathers bytes in mPending through putc, and encodeGroup and emitGroup send
 * the digits to the target. A group short of four bytes stays pending until close, which writes it
 * ahead of the end mark.
 */
#include "pssrc/core/ASCII85Filter.h"

#include "pssrc/core/PSContext.h"

ASCII85Filter::ASCII85Filter(CPSStream& inSourceOrTarget, StreamMode inMode, ExtLink inLink, const PSObject& inParams)
    : CPSFilter(inSourceOrTarget, inParams, inMode, inLink, "ascii85") {
    mCur = mEnd = mBuffer;
}

ASCII85Filter::~ASCII85Filter() = default;

// Bytes are handed out only when mCur and mEnd are set at the end, so an error return leaves out
// what this call had decoded. With no data before the end mark the result is false without an
// error.
bool ASCII85Filter::refill() {
    if (mEnded) return false;
    size_t theCount = 0;
    uint32_t theValue = 0;
    int theDigits = 0;
    // A group, once begun, is finished before the buffer is handed out: it always has room.
    while (theDigits != 0 || theCount + 4 <= sizeof mBuffer) {
        const int theByte = mSource.getChar();
        if (theByte < 0 || theByte == '~') {
            // The source's end right after "~" is accepted in place of ">"; another character goes
            // back to the source and is an error.
            if (theByte == '~') {
                const int theNext = mSource.getChar();
                if (theNext >= 0 && theNext != '>') {
                    mSource.ungetChar(theNext);
                    setError();
                    return false;
                }
            }
            mEnded = true;
            // One digit left over cannot make even one byte.
            if (theDigits == 1) {
                setError();
                return false;
            }
            if (theDigits > 1) {
                // A final group of n digits gives n - 1 bytes, as if completed with "u" digits; one
                // beyond 32 bits is no encoder's and an error, as a full group is.
                static constexpr uint32_t kFill[5] = {0, 0, 0xFFFFFF, 0xFFFF, 0xFF};
                // Two digits "5l" are 20 and 75: 20 * 85 + 75 = 1775, and 1775 * 85^3 + 0xFFFFFF =
                // 1106849090, whose top byte is 65, the one byte they stand for.
                uint64_t theFull = theValue;
                for (int i = theDigits; i < 5; ++i) theFull *= 85;
                theFull += kFill[theDigits];
                if (theFull > 0xFFFFFFFFu) {
                    setError();
                    return false;
                }
                for (int i = 0; i < theDigits - 1; ++i) mBuffer[theCount++] = static_cast<uint8_t>(theFull >> (24 - 8 * i));
            }
            break;
        }
        // "z" stands for a whole group, so it may come only between groups.
        if (theByte == 'z') {
            if (theDigits != 0) {
                setError();
                return false;
            }
            for (int i = 0; i < 4; ++i) mBuffer[theCount++] = 0;
            continue;
        }
        if (theByte < '!' || theByte > 'u') continue;
        const uint32_t theDigit = static_cast<uint32_t>(theByte - '!');
        // Four digits reach at most 85^4 - 1 and fit 32 bits; the fifth can reach 85^5 - 1 =
        // 4437053124, so that step is done in 64 bits and checked.
        if (theDigits == 4) {
            const uint64_t theFull = uint64_t{theValue} * 85 + theDigit;
            if (theFull > 0xFFFFFFFFu) {
                setError();
                return false;
            }
            theValue = static_cast<uint32_t>(theFull);
            for (int i = 0; i < 4; ++i) mBuffer[theCount++] = static_cast<uint8_t>(theValue >> (24 - 8 * i));
            theValue = 0;
            theDigits = 0;
        } else {
            theValue = theValue * 85 + theDigit;
            ++theDigits;
        }
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

// Works out all five digits, last one first, and sends the leading inDigits. Only a partial group
// counts its characters here and may be broken inside; encodeGroup breaks lines for full ones.
bool ASCII85Filter::emitGroup(uint32_t inValue, int inDigits) {
    char theText[5];
    for (int i = 4; i >= 0; --i) {
        theText[i] = static_cast<char>('!' + inValue % 85);
        inValue /= 85;
    }
    for (int i = 0; i < inDigits; ++i) {
        mSource.putc(theText[i]);
        if (inDigits < 5 && ++mLineLength >= 70) {
            mSource.putc('\n');
            mLineLength = 0;
        }
    }
    return true;
}

void ASCII85Filter::encodeGroup(int inCount) {
    uint32_t theValue = 0;
    for (int i = 0; i < 4; ++i) theValue = (theValue << 8) | (i < inCount ? mPending[i] : 0);
    if (inCount == 4) {
        // Tested before the group is written, so the feed follows the group that starts at 70 or
        // beyond: 14 full groups make 70 characters, the 15th brings the line to 75 and ends it.
        const bool theBreak = mLineLength >= 70;
        if (theValue == 0) {
            mSource.putc('z');
        } else {
            emitGroup(theValue, 5);
        }
        if (theBreak) {
            mSource.putc('\n');
            mLineLength = 0;
        } else {
            mLineLength += theValue == 0 ? 1 : 5;
        }
    } else {
        // Missing bytes count as zero and n bytes give n + 1 digits. A partial group of zeros is
        // spelled out, since "z" would decode to four bytes.
        emitGroup(theValue, inCount + 1);
    }
}

int ASCII85Filter::putc(int inByte) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open) return -1;
    context().environment().spend(1);  // encoding is charged to the poll, as decoding is
    mPending[mPendingCount++] = static_cast<uint8_t>(inByte);
    if (mPendingCount == 4) {
        encodeGroup(4);
        mPendingCount = 0;
    }
    return 0;
}

void ASCII85Filter::close() {
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open) {
        if (mPendingCount > 0) encodeGroup(mPendingCount);
        mPendingCount = 0;
        mSource.writeString("~>\n");
    }
    CPSFilter::close();
}
