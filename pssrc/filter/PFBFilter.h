// The decoder of segmented (PFB) Type 1 font files.
#pragma once

#include <cstdint>

#include "pssrc/core/CPSFilter.h"
#include "pssrc/filter/FilterFactory.h"

// Turns a PFB file back into the plain font program: each segment starts with 0x80, its type (1 text,
// 2 binary, 3 end) and its length in four bytes, least significant first. Text segments are delivered
// with CR turned into LF, binary ones unchanged; a type 3 segment or the source's end ends the data.
class PFBFilter : public CPSFilter {
public:
    PFBFilter(CPSStream& inSource, ExtLink inLink);
    // Closing the filter closes the source too (a font file opened for the filter alone).
    void setClosesSource() { mCloseSource = true; }

    int64_t length() override { return mSource.length(); }
    bool isPositionable() override { return mSource.isPositionable(); }
    int64_t position() override { return mSource.position(); }
    // Only a rewind (position 0) is taken: the source goes back to its start and segments are read afresh.
    bool setPosition(int64_t inPosition) override;
    // Leaves the source at its own reading position (dropping a byte pushed back into it); the bytes
    // not yet read are dropped.
    void close() override;

protected:
    bool refill() override;

private:
    // Reads the next segment header; false at the end of the data.
    bool nextSegment();

    int mType = 0x80;
    uint32_t mLeft = 0;
    bool mEnded = false;
    uint8_t mBuffer[4096];
};

// The filter table's maker of PFBDecode.
PSError makePFBDecode(const FilterArgs& inArgs, CPSStream*& outFilter);
