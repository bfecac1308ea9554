/*
 * Lends the bytes of one string at a time to the reader as the window from mCur to mEnd, without
 * copying them. Reading on and seeking both go through load, which leaves mStart alone, so its
 * callers keep mStart equal to the usable bytes before the current string.
 */
#include "pssrc/font/StringArrayStream.h"

SfntsSource::SfntsSource(PSContext& ioContext, const PSObject& inArray, ExtLink inLink, OddStrings inOdd)
    : CPSStream(ioContext, StreamMode::Read, inLink, "sfnts"), mOdd(inOdd) {
    mDataObject = inArray;
    if (inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) mDataObject = PSObject();
    mIndex = mDataObject.mLen;
    if (mDataObject.mLen > 0) load(0);
}

void SfntsSource::load(int32_t inIndex) {
    mIndex = inIndex;
    PSObject theString;
    mBase = nullptr;
    mUsable = 0;
    if (mDataObject.element(inIndex, theString) == PSError::noerror && theString.type() == OT_STRING) {
        mBase = theString.mValue.bytes;
        mUsable = mOdd == OddStrings::DropLastByte ? theString.mLen & ~1 : theString.mLen;
    }
    mCur = mBase;
    mEnd = mBase ? mBase + mUsable : nullptr;
}

int64_t SfntsSource::position() {
    const int64_t theOffset = mBase ? mCur - mBase : 0;
    // A pushed-back byte is still to be read, so it counts as not yet passed.
    return mStart + theOffset - (mPushed >= 0 ? 1 : 0);
}

bool SfntsSource::refill() {
    if (mStatus != StreamStatus::Open) return false;
    const int32_t theCount = mDataObject.mLen;
    // Must precede load, which overwrites mUsable. Strings skipped below add nothing, having no
    // usable bytes.
    if (mIndex < theCount) mStart += mUsable;
    for (int32_t i = mIndex + 1; i < theCount; ++i) {
        load(i);
        if (mUsable > 0) return true;
    }
    mIndex = theCount;
    mBase = nullptr;
    mUsable = 0;
    mCur = mEnd = nullptr;
    mStatus = StreamStatus::Finished;
    return false;
}

bool SfntsSource::setPosition(int64_t inPosition) {
    if (mStatus != StreamStatus::Open || inPosition < 0) return false;
    mPushed = -1;
    int64_t theStart = 0;
    for (int32_t i = 0; i < mDataObject.mLen; ++i) {
        load(i);
        // A position on a boundary falls at the end of the earlier string: with 4 and 6 usable
        // bytes, 4 ends the first and 7 is offset 3 in the second.
        if (inPosition <= theStart + mUsable) {
            mStart = theStart;
            mCur = mBase ? mBase + (inPosition - theStart) : nullptr;
            return true;
        }
        theStart += mUsable;
    }
    // Past the data: after the last string, so that the next read ends the stream.
    mStart = theStart;
    mIndex = mDataObject.mLen;
    mBase = nullptr;
    mUsable = 0;
    mCur = mEnd = nullptr;
    return false;
}
