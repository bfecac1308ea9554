/*
 * Turns hexadecimal text into bytes when reading, and bytes into hexadecimal text when writing.
 * Reading goes through refill, which takes windows from the source, fills mBuffer and keeps an
 * unpaired digit in mPendingDigit across windows and calls. Writing passes its text straight to
 * the target and keeps only the number of pairs on the current line. The end mark comes from
 * close, so an encoder's output is complete only after that call. The static encode stands apart
 * and keeps no state.
 */
#include "pssrc/filter/ASCIIHexFilter.h"

#include <algorithm>

#include "pssrc/core/PSContext.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}  // namespace

ASCIIHexFilter::ASCIIHexFilter(CPSStream& inSourceOrTarget, const PSObject& inParams, StreamMode inMode, ExtLink inLink)
    : CPSFilter(inSourceOrTarget, inParams, inMode, inLink, "hex") {
    mCur = mEnd = mBuffer;
}

int ASCIIHexFilter::digitValue(int inByte) {
    if (inByte >= '0' && inByte <= '9') return inByte - '0';
    if (inByte >= 'a' && inByte <= 'f') return inByte - 'a' + 10;
    if (inByte >= 'A' && inByte <= 'F') return inByte - 'A' + 10;
    return -1;
}

bool ASCIIHexFilter::refill() {
    if (mMode != StreamMode::Read) return false;
    size_t theCount = 0;
    while (!mEnded && theCount < sizeof mBuffer) {
        const std::span<const uint8_t> theInput = mSource.window();
        if (theInput.empty()) {
            // An empty window is the end of the data, with or without '>'; bytes decoded before it
            // are still delivered.
            mEnded = true;
            if (mSource.hasError()) setError();
            break;
        }
        size_t theUsed = 0;
        while (theUsed < theInput.size() && theCount < sizeof mBuffer) {
            const int theByte = theInput[theUsed++];
            const int theDigit = digitValue(theByte);
            if (theDigit >= 0) {
                if (mPendingDigit < 0) {
                    mPendingDigit = theDigit;
                } else {
                    // The first digit is the high nibble: '4' then '1' gives 0x41.
                    mBuffer[theCount++] = static_cast<uint8_t>(mPendingDigit << 4 | theDigit);
                    mPendingDigit = -1;
                }
            } else if (theByte == '>') {
                mEnded = true;
                break;
            }
        }
        // Exactly the bytes looked at are consumed, '>' included, so what follows the mark, or did
        // not fit in the buffer, stays in the source.
        mSource.consume(theUsed);
    }
    if (mEnded && mPendingDigit >= 0 && theCount < sizeof mBuffer) {
        mBuffer[theCount++] = static_cast<uint8_t>(mPendingDigit << 4);
        // A lone '7' at the end gives 0x70. Without this reset the next call would deliver it
        // again, because mEnded stays set.
        mPendingDigit = -1;
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

// Works in pieces of 256 bytes, 512 digits each, and stops at the first short write. A result
// below 2 * inCount therefore tells the caller that the target did not take everything.
size_t ASCIIHexFilter::encode(const uint8_t* inBytes, size_t inCount, CPSStream& ioTarget) {
    char theText[512];
    size_t theWritten = 0;
    for (size_t theDone = 0; theDone < inCount;) {
        const size_t theCount = std::min(inCount - theDone, sizeof theText / 2);
        for (size_t i = 0; i < theCount; ++i) {
            theText[2 * i] = kDigits[inBytes[theDone + i] >> 4];
            theText[2 * i + 1] = kDigits[inBytes[theDone + i] & 15];
        }
        const size_t theOut = ioTarget.write(theText, 2 * theCount);
        theWritten += theOut;
        if (theOut != 2 * theCount) break;
        theDone += theCount;
    }
    return theWritten;
}

size_t ASCIIHexFilter::write(const void* inData, size_t inCount) {
    if (mMode != StreamMode::Write || mStatus != StreamStatus::Open) return 0;
    context().environment().spend(inCount);  // encoding is charged to the poll, as decoding is
    const auto* theBytes = static_cast<const uint8_t*>(inData);
    char theText[3 * 256];
    size_t theDone = 0;
    while (theDone < inCount) {
        size_t theLength = 0;
        // One byte can need three places, its two digits and a line feed, so the loop stops while
        // that much room is left.
        while (theDone < inCount && theLength + 3 <= sizeof theText) {
            theText[theLength++] = kDigits[theBytes[theDone] >> 4];
            theText[theLength++] = kDigits[theBytes[theDone] & 15];
            ++theDone;
            // The count outlives the call, so lines hold 74 digits however the caller divides its
            // writes.
            if (++mPairs == 37) {
                theText[theLength++] = '\n';
                mPairs = 0;
            }
        }
        if (mSource.write(theText, theLength) != theLength) {
            setError();
            break;
        }
    }
    mBytesWritten += inCount;
    return inCount;
}

int ASCIIHexFilter::putc(int inByte) {
    const uint8_t theByte = static_cast<uint8_t>(inByte);
    // write answers 0 when the filter is not an open encoder, which becomes -1 here.
    return write(&theByte, 1) == 1 ? 0 : -1;
}

void ASCIIHexFilter::close() {
    // The mark has to go out before the base class closes, and only while the status is still
    // Open.
    if (mMode == StreamMode::Write && mStatus == StreamStatus::Open) mSource.putc('>');
    CPSFilter::close();
}

// The parameters are handed on unexamined, here and in makeASCIIHexEncode, so neither returns an
// error for them.
PSError makeASCIIHexDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new ASCIIHexFilter(inArgs.source, inArgs.params, StreamMode::Read, inArgs.link);
    return PSError::noerror;
}

PSError makeASCIIHexEncode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new ASCIIHexFilter(inArgs.source, inArgs.params, StreamMode::Write, inArgs.link);
    return PSError::noerror;
}
