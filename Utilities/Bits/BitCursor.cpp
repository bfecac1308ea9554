/*
 * Loads bytes one at a time into a 64-bit buffer and cuts fields of up to 32 bits from it. The low
 * mHeld bits of mBuffer are the unread ones in both bit orders, but bytes join them at opposite
 * ends, so a change of order belongs after a Seek or Init.
 */
#include "Utilities/Bits/BitCursor.h"

#include "Utilities/Errors/Assertions.h"

void BitCursor::Init(const uint8_t* inStart, uint64_t inLength) {
    mStart = mCurrent = inStart;
    mEnd = inStart ? inStart + inLength : inStart;
    mBuffer = 0;
    mHeld = 0;
}

uint8_t BitCursor::NextByte() {
    if (mCurrent >= mEnd) throw BitRangeError();
    return *mCurrent++;
}

uint32_t BitCursor::GetUnsignedMSB(int32_t inBits) {
    if (inBits < 1 || inBits > 32) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inBits > 0) && (inBits <= 32)");
        return 0;
    }
    while (mHeld < inBits) {
        mBuffer = (mBuffer << 8) | NextByte();
        mHeld += 8;
    }
    // With bytes A5 3C, a 4-bit read gives A and keeps 5; an 8-bit read then makes the buffer 53C,
    // gives 53 and keeps C.
    mHeld -= inBits;
    const uint64_t theMask = (uint64_t(1) << inBits) - 1;
    const uint32_t theField = static_cast<uint32_t>((mBuffer >> mHeld) & theMask);
    mBuffer &= (uint64_t(1) << mHeld) - 1;
    return theField;
}

int32_t BitCursor::GetBitsMSB(int32_t inBits) {
    const uint32_t theField = GetUnsignedMSB(inBits);
    if (inBits < 1 || inBits >= 32) return static_cast<int32_t>(theField);
    // For the 4-bit field 1010, 10 ^ 8 is 2 and 2 - 8 is -6.
    const uint32_t theSign = uint32_t(1) << (inBits - 1);
    return static_cast<int32_t>((theField ^ theSign) - theSign);
}

void BitCursor::SkipBitsMSB(uint64_t inBits) {
    if (inBits <= uint64_t(mHeld)) {
        mHeld -= static_cast<int32_t>(inBits);
        mBuffer &= (uint64_t(1) << mHeld) - 1;
        return;
    }
    const uint64_t theRest = inBits - uint64_t(mHeld);
    const uint64_t theBytes = theRest / 8;
    if (theBytes > uint64_t(mEnd - mCurrent)) throw BitRangeError();
    mCurrent += theBytes;
    mBuffer = 0;
    mHeld = 0;
    if (const int32_t theBits = static_cast<int32_t>(theRest % 8); theBits > 0) GetUnsignedMSB(theBits);
}

uint32_t BitCursor::GetBitsLSB(int32_t inBits) {
    if (inBits < 1 || inBits > 32) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inBits > 0) && (inBits <= 32)");
        return 0;
    }
    while (mHeld < inBits) {
        mBuffer |= uint64_t(NextByte()) << mHeld;
        mHeld += 8;
    }
    // Bytes A5 3C read as 4 and then 8 bits give 5 and CA in this order.
    const uint32_t theField = static_cast<uint32_t>(mBuffer & ((uint64_t(1) << inBits) - 1));
    mBuffer >>= inBits;
    mHeld -= inBits;
    return theField;
}

void BitCursor::Seek(int64_t inOffset, SeekFrom inOrigin) {
    const uint8_t* theBase;
    switch (inOrigin) {
        case SeekFrom::Start: theBase = mStart; break;
        case SeekFrom::Current: theBase = mCurrent; break;
        default: ReportAssertion(__FILE_NAME__, __LINE__, "FALSE"); return;
    }
    mBuffer = 0;
    mHeld = 0;
    // At byte 4 of 10, offsets -4 to 5 pass and 6 throws. Current counts from the next byte not
    // yet loaded, so bits still held are dropped.
    const int64_t theBefore = theBase - mStart;
    const int64_t theAfter = mEnd - theBase;
    if (inOffset < -theBefore || inOffset >= theAfter) throw BitRangeError();
    mCurrent = theBase + inOffset;
}
