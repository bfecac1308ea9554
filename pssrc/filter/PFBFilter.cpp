/*
 * Strips the segment headers from a font file as it is read. refill asks nextSegment for a header
 * once the current segment is used up, then hands out at most one buffer of that segment, so a
 * window never spans two segments. mLeft counts the bytes still due, and mEnded holds the end
 * until a rewind.
 */
#include "pssrc/filter/PFBFilter.h"

#include <algorithm>

PFBFilter::PFBFilter(CPSStream& inSource, ExtLink inLink) : CPSFilter(inSource, PSObject(), StreamMode::Read, inLink, "pfb") {
    mCur = mEnd = mBuffer;
}

// Bytes before the 0x80 mark are skipped. mType and mLeft change only once the whole header is in.
bool PFBFilter::nextSegment() {
    int theByte;
    while ((theByte = mSource.getChar()) >= 0 && theByte != 0x80) {
    }
    const int theType = theByte < 0 ? -1 : mSource.getChar();
    if (theType < 0 || theType == 3) return false;
    uint32_t theLength = 0;
    for (int i = 0; i < 4; ++i) {
        const int theLengthByte = mSource.getChar();
        if (theLengthByte < 0) return false;
        // Length bytes 10 02 00 00 (hex) give 0x210, 528 bytes.
        theLength |= static_cast<uint32_t>(theLengthByte) << (8 * i);
    }
    mType = theType;
    mLeft = theLength;
    return true;
}

bool PFBFilter::refill() {
    // A loop, since a segment may have length zero.
    while (!mEnded && mLeft == 0) {
        if (!nextSegment()) mEnded = true;
    }
    if (mEnded) return false;
    const size_t theCount = mSource.readBytes(mBuffer, std::min<size_t>(mLeft, sizeof mBuffer));
    if (theCount == 0) {
        mEnded = true;
        return false;
    }
    mLeft -= static_cast<uint32_t>(theCount);
    // One byte for one: a CR LF pair comes out as two LFs.
    if (mType == 1) std::replace(mBuffer, mBuffer + theCount, uint8_t{'\r'}, uint8_t{'\n'});
    mCur = mBuffer;
    mEnd = mBuffer + theCount;
    return true;
}

bool PFBFilter::setPosition(int64_t inPosition) {
    if (inPosition != 0) return false;
    const bool theResult = mSource.setPosition(0);
    mType = 0x80;
    mLeft = 0;
    mEnded = false;
    mPushed = -1;
    mCur = mEnd = mBuffer;
    if (mStatus == StreamStatus::Finished) mStatus = StreamStatus::Open;
    return theResult;
}

void PFBFilter::close() {
    // Done before the base close, which may close the source.
    if (mStatus != StreamStatus::Closed && mSource.status() != StreamStatus::Closed && mSource.isPositionable())
        mSource.setPosition(mSource.position());
    CPSFilter::close();
    mCur = mEnd = mBuffer;
    mPushed = -1;
    mEnded = true;
}

PSError makePFBDecode(const FilterArgs& inArgs, CPSStream*& outFilter) {
    outFilter = new PFBFilter(inArgs.source, inArgs.link);
    return PSError::noerror;
}
