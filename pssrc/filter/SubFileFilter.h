// The SubFileDecode filter: a source cut at a byte count or at a marker string.
#pragma once

#include <string>
#include <vector>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"

// The family's base: where the source stood when the filter was made, and whether it can be positioned.
class SFSource : public CPSFilter {
public:
    SFSource(CPSStream& inSource, const PSObject& inParams, ExtLink inLink);

    bool isPositionable() override { return mPositionable; }

protected:
    uint8_t mBuffer[4096];
    bool mPositionable;
    int64_t mStart;
};

// Exactly the count of bytes (fewer when the source ends first).
class SFSourceCount : public SFSource {
public:
    SFSourceCount(CPSStream& inSource, const PSObject& inParams, int64_t inCount, ExtLink inLink);

    int64_t length() override;
    int64_t position() override;
    bool setPosition(int64_t inPosition) override;

protected:
    bool refill() override;

private:
    int64_t mCount;
    int64_t mRemaining;
};

// Up to the occurrence of the marker after the EODCount-th. A one-character marker is left in the
// source for its next reader; a longer one is consumed. Earlier occurrences are data, and so are bytes
// that begin a match that then fails (they may begin the next one); a match still pending when the
// source ends is dropped.
class SFSourceString : public SFSource {
public:
    SFSourceString(CPSStream& inSource, const PSObject& inParams, std::string inMarker, int32_t inEODCount, ExtLink inLink);

protected:
    bool refill() override;

private:
    // The matched length after a byte that follows a match of inMatched bytes.
    size_t advance(size_t inMatched, uint8_t inByte) const;

    std::string mMarker;
    std::vector<uint8_t> mOut;  // room for a buffer's worth of data and a marker given back
    std::vector<size_t> mFallback;  // the marker's longest proper prefix that is also a suffix, per length
    int32_t mEODCount;
    int32_t mSeen = 0;
    size_t mMatched = 0;
    bool mEnded = false;
};

// The one-character marker.
class SFSourceChar : public SFSource {
public:
    SFSourceChar(CPSStream& inSource, const PSObject& inParams, uint8_t inMarker, int32_t inEODCount, ExtLink inLink);

protected:
    bool refill() override;

private:
    uint8_t mMarker;
    int32_t mEODCount;
    int32_t mSeen = 0;
    bool mEnded = false;
};

// EODCount and EODString from the parameters, or the operands when the filter operator gave them:
// rangecheck for a negative count.
PSError makeSubFileDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
