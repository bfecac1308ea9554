// A read-only stream over an array of strings read as one byte sequence (Type 42 sfnts, CIDFont
// GlyphData). A string of odd length gives all but its last byte. Positionable.
#pragma once

#include "pssrc/core/CPSStream.h"

class QPS_EXPORT SfntsSource final : public CPSStream {
public:
    SfntsSource(PSContext& ioContext, const PSObject& inArray, ExtLink inLink);

    void mark(int inMode) override;
    int64_t length() override { return -1; }
    int64_t position() override { return mPosition; }
    bool isPositionable() override { return true; }
    bool setPosition(int64_t inPosition) override;

protected:
    // The rest of the current string's usable bytes becomes the window, stepping to the next string.
    bool refill() override;

private:
    PSObject mArray;
    PSObject mString;
    int32_t mOffset = 0;
    uint32_t mIndex = 0;
    int64_t mPosition = 0;
};
