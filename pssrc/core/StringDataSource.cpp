/*
 * Presents a byte range as a stream by pointing the base class's read window straight at it.
 * Reading is tracked by mCur and writing by mWritePos, and setPosition moves the two together.
 * Narrowing the range shifts mBase and mLimit, after which positions count from the new start.
 */
#include "pssrc/core/StringDataSource.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"

StringDataSource::StringDataSource(PSContext& inContext, const uint8_t* inData, size_t inLength, StreamMode inMode,
                                   ExtLink inLink)
    : CPSStream(inContext, inMode, inLink, "StringDataSource"), mData(const_cast<uint8_t*>(inData)),
      mBase(mData), mLimit(inLength) {
    mCur = mBase;
    mEnd = mBase + mLimit;
}

StringDataSource::StringDataSource(PSContext& inContext, const PSObject& inString, StreamMode inMode, ExtLink inLink)
    : StringDataSource(inContext, inString.mValue.bytes, inString.mLen, inMode, inLink) {
    mDataObject = inString;
}

int StringDataSource::putc(int inByte) {
    if (mWritePos >= mLimit) return -1;
    mBase[mWritePos++] = static_cast<uint8_t>(inByte);
    return 0;
}

// Stores what fits: with 2 of 10 bytes left, a write of 5 stores 2 and returns 2.
size_t StringDataSource::write(const void* inData, size_t inCount) {
    const size_t theCount = std::min(inCount, mLimit - mWritePos);
    if (theCount) std::memcpy(mBase + mWritePos, inData, theCount);
    mWritePos += theCount;
    return theCount;
}

int64_t StringDataSource::position() {
    const auto thePosition = static_cast<int64_t>(mMode == StreamMode::Write ? mWritePos : mCur - mBase);
    // A pushed-back byte is unread again, so the position is one lower.
    return mPushed >= 0 ? thePosition - 1 : thePosition;
}

// The end itself (mLimit) is refused as a position. A pushed-back byte is dropped even when the
// move is refused.
bool StringDataSource::setPosition(int64_t inPosition) {
    mPushed = -1;
    if (inPosition < 0 || static_cast<uint64_t>(inPosition) >= mLimit) return false;
    mCur = mBase + inPosition;
    mWritePos = static_cast<size_t>(inPosition);
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}

// Both ends are included: [2, 5] of 10 bytes moves mBase by 2 and leaves 4 bytes. A start past the
// end leaves an empty range.
void StringDataSource::setSubfile(int64_t inStart, int64_t inEnd) {
    inStart = std::max<int64_t>(inStart, 0);
    const int64_t theLast = std::min<int64_t>(inEnd, static_cast<int64_t>(mLimit) - 1);
    mBase += std::min<int64_t>(inStart, static_cast<int64_t>(mLimit));
    mLimit = theLast >= inStart ? static_cast<size_t>(theLast - inStart + 1) : 0;
    mCur = mBase;
    mEnd = mBase + mLimit;
    mPushed = -1;
    mStatus = StreamStatus::Open;
}

PSObject StringDataSource::remainder() {
    const auto theRead = static_cast<int32_t>(position());
    if (mDataObject.type() != OT_STRING) return PSObject();
    return PSObject::makeSubString(mDataObject, theRead, static_cast<int32_t>(mLimit) - theRead);
}

// TextHolder is the first base, so the text exists before the stream points at it and is destroyed
// after the stream.
OwnedTextSource::OwnedTextSource(PSContext& inContext, std::string_view inText, ExtLink inLink)
    : TextHolder(inContext.memory(), inText),
      StringDataSource(inContext, reinterpret_cast<const uint8_t*>(text.data()), text.size(), StreamMode::Read, inLink) {}
