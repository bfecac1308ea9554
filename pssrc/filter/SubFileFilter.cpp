/*
 * Presents the part of a source that precedes a cut as a filter of its own. makeSubFileDecode
 * chooses the class by the marker's length: without a marker bytes are counted, a single byte is
 * looked for in the source's window, and a longer marker goes through a matcher with a fallback
 * table. Each refill pulls from mSource, puts what it got between mCur and mEnd, and returns false
 * when that is nothing. The counting filter also translates positions, relative to where the
 * source stood at construction.
 */
#include "pssrc/filter/SubFileFilter.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/filter/FilterParams.h"

// mStart is 0 for a source that cannot be positioned; position() and setPosition() test
// mPositionable before they use it.
SFSource::SFSource(CPSStream& inSource, const PSObject& inParams, ExtLink inLink)
    : CPSFilter(inSource, inParams, StreamMode::Read, inLink, "SFSource"),
      mPositionable(inSource.isPositionable()),
      mStart(mPositionable ? inSource.position() : 0) {
    mCur = mEnd = mBuffer;
}

SFSourceCount::SFSourceCount(CPSStream& inSource, const PSObject& inParams, int64_t inCount, ExtLink inLink)
    : SFSource(inSource, inParams, inLink), mCount(inCount), mRemaining(inCount) {}

// mRemaining caps the request, so the source is never read past the count: a count of 5000 is
// asked for as 4096 bytes and then 904.
bool SFSourceCount::refill() {
    if (mRemaining <= 0) return false;
    const size_t theCount = mSource.readBytes(mBuffer, static_cast<size_t>(std::min<int64_t>(mRemaining, sizeof mBuffer)));
    // Zero bytes may mean a plain end, which just ends the filter early, or a failure, which
    // becomes this filter's own error.
    if (theCount == 0 && mSource.hasError()) setError();
    mRemaining -= static_cast<int64_t>(theCount);
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

// A source of 100 bytes entered at 90 with a count of 50 gives 10; a source length below mStart
// gives 0.
int64_t SFSourceCount::length() {
    const int64_t theLeft = mSource.length() - mStart;
    return std::max<int64_t>(0, std::min(mCount, theLeft));
}

// The source is already past what the buffer holds, so unread bytes are subtracted, and a
// pushed-back byte counts as unread too. After a first refill of 4096 bytes with 4000 unread the
// answer is 96, or 95 with a byte pushed back.
int64_t SFSourceCount::position() {
    if (!mPositionable) return -1;
    return mSource.position() - mStart - (mEnd - mCur) - (mPushed >= 0 ? 1 : 0);
}

bool SFSourceCount::setPosition(int64_t inPosition) {
    if (!mPositionable || inPosition < 0 || inPosition >= mCount) return false;
    if (!mSource.setPosition(mStart + inPosition)) return false;
    // The buffer and the pushed-back byte belong to the old position and must go, and the
    // allowance is counted anew from the target.
    mRemaining = mCount - inPosition;
    mCur = mEnd = mBuffer;
    mPushed = -1;
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return true;
}

SFSourceChar::SFSourceChar(CPSStream& inSource, const PSObject& inParams, uint8_t inMarker, int32_t inEODCount, ExtLink inLink)
    : SFSource(inSource, inParams, inLink), mMarker(inMarker), mEODCount(inEODCount) {}

// Copies from the source's window and consumes just what it copied. With marker ';' and mEODCount
// 1, the input a;b;c yields a;b and leaves ;c in the source.
bool SFSourceChar::refill() {
    size_t theCount = 0;
    while (!mEnded && theCount < sizeof mBuffer) {
        const std::span<const uint8_t> theInput = mSource.window();
        if (theInput.empty()) {
            if (mSource.hasError()) setError();
            mEnded = true;
            break;
        }
        size_t theUsed = 0;
        while (theUsed < theInput.size() && theCount < sizeof mBuffer) {
            const uint8_t theByte = theInput[theUsed];
            // The increment runs for marker bytes alone, and mSeen is a member, so occurrences are
            // counted across refills.
            if (theByte == mMarker && ++mSeen > mEODCount) {
                // The ending occurrence stays in the source.
                mEnded = true;
                break;
            }
            mBuffer[theCount++] = theByte;
            ++theUsed;
        }
        mSource.consume(theUsed);
    }
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return theCount > 0;
}

SFSourceString::SFSourceString(CPSStream& inSource, const PSObject& inParams, std::string inMarker, int32_t inEODCount,
                               ExtLink inLink)
    : SFSource(inSource, inParams, inLink), mMarker(std::move(inMarker)), mEODCount(inEODCount) {
    // Two marker lengths of slack let refill go on while a marker plus one byte still fits: with a
    // 3-byte marker the buffer has 4102 bytes and a step may start at up to 4098.
    mOut.resize(sizeof mBuffer + 2 * mMarker.size());
    mCur = mEnd = mOut.data();
    // mFallback[n]: for a match of n bytes that fails, the length of the match that still stands.
    mFallback.assign(mMarker.size() + 1, 0);
    // Each length builds on the shorter ones. For the marker abab, mFallback ends as 0, 0, 0, 1,
    // 2: after abab fails, its last ab can still begin a match.
    for (size_t n = 2; n <= mMarker.size(); ++n) {
        size_t theLength = mFallback[n - 1];
        while (theLength > 0 && mMarker[theLength] != mMarker[n - 1]) theLength = mFallback[theLength];
        if (mMarker[theLength] == mMarker[n - 1]) ++theLength;
        mFallback[n] = theLength;
    }
}

// inMatched must be below the marker's length, which holds because refill resets mMatched on a
// full match. With marker aab, two bytes matched and another a arriving, the fallback goes to 1
// and the result is 2.
size_t SFSourceString::advance(size_t inMatched, uint8_t inByte) const {
    size_t theMatched = inMatched;
    while (theMatched > 0 && static_cast<uint8_t>(mMarker[theMatched]) != inByte) theMatched = mFallback[theMatched];
    return static_cast<uint8_t>(mMarker[theMatched]) == inByte ? theMatched + 1 : 0;
}

bool SFSourceString::refill() {
    const size_t theLength = mMarker.size();
    size_t theCount = 0;
    // Room for the bytes a failing match gives back and the marker itself.
    while (!mEnded && theCount + theLength + 1 <= mOut.size()) {
        const std::span<const uint8_t> theInput = mSource.window();
        if (theInput.empty()) {
            if (mSource.hasError()) setError();
            // A partial match pending at the source's end is dropped.
            mMatched = 0;
            mEnded = true;
            break;
        }
        size_t theUsed = 0;
        while (theUsed < theInput.size() && theCount + theLength + 1 <= mOut.size()) {
            const uint8_t theByte = theInput[theUsed++];
            const size_t theMatched = advance(mMatched, theByte);
            if (theMatched == theLength) {
                // Starting from zero means occurrences do not overlap: aaa holds the marker aa
                // once.
                mMatched = 0;
                if (++mSeen > mEODCount) {
                    mEnded = true;
                    break;
                }
                // These bytes were held back while they matched, so an occurrence that counts as
                // data is written out from the marker.
                std::memcpy(mOut.data() + theCount, mMarker.data(), theLength);
                theCount += theLength;
                continue;
            }
            // The bytes of the pending match (and this one) that no longer belong to a match are data:
            // the pending match is a prefix of the marker, so they are its first bytes.
            const size_t theReleased = mMatched + 1 - theMatched;
            // With marker aab, a third a releases one byte and keeps two matched; an x instead
            // releases three, two from the marker and the x itself.
            if (theReleased > 0) {
                const size_t theFromMarker = std::min(theReleased, mMatched);
                std::memcpy(mOut.data() + theCount, mMarker.data(), theFromMarker);
                theCount += theFromMarker;
                if (theReleased > mMatched) mOut.data()[theCount++] = theByte;
            }
            mMatched = theMatched;
        }
        mSource.consume(theUsed);
    }
    mCur = mOut.data();
    mEnd = mOut.data() + theCount;
    return theCount > 0;
}

PSError makeSubFileDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    PSContext& theContext = inArgs.source.context();
    int32_t theCount = paramInt(theContext, inArgs.params, "EODCount", 0, INT32_MIN, INT32_MAX);
    PSObject theString = paramValue(theContext, inArgs.params, "EODString");
    // Operands replace both dictionary values together.
    if (inArgs.hasOperands) {
        theCount = inArgs.eodCount;
        theString = inArgs.eodString;
    }
    // Checked after the operands are taken, so it covers either origin; outFilter is left
    // untouched.
    if (theCount < 0) return PSError::rangecheck;
    // Anything but a string leaves the marker empty, and the count then means bytes. With a marker
    // it means the occurrences to let through, so 0 stops at the first.
    const std::string theMarker = theString.type() == OT_STRING
                                      ? std::string(reinterpret_cast<const char*>(theString.mValue.bytes), theString.mLen)
                                      : std::string();
    if (theMarker.empty()) {
        outFilter = new SFSourceCount(inArgs.source, inArgs.params, theCount, inArgs.link);
    } else if (theMarker.size() == 1) {
        outFilter = new SFSourceChar(inArgs.source, inArgs.params, static_cast<uint8_t>(theMarker[0]), theCount, inArgs.link);
    } else {
        outFilter = new SFSourceString(inArgs.source, inArgs.params, theMarker, theCount, inArgs.link);
    }
    return PSError::noerror;
}
