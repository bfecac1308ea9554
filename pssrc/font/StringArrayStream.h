// A read-only stream over an array of strings read as one byte sequence (Type 42 sfnts, CIDFont
// GlyphData). In sfnts a string of odd length gives all but its last byte (the format pads each
// string to even length); GlyphData strings give every byte. Elements that are not strings give
// nothing. Positionable; once a read has run past the last string the stream stays at its end.
#pragma once

#include "pssrc/core/CPSStream.h"

class SfntsSource final : public CPSStream {
public:
    enum class OddStrings { DropLastByte, Whole };
    // The stream keeps the array (its data object) alive.
    SfntsSource(PSContext& ioContext, const PSObject& inArray, ExtLink inLink,
                OddStrings inOdd = OddStrings::DropLastByte);

    int64_t length() override { return -1; }
    int64_t position() override;
    bool isPositionable() override { return true; }
    // False in the end state, and beyond the data (the next read then ends the stream).
    bool setPosition(int64_t inPosition) override;

protected:
    // The next string with usable bytes becomes the window.
    bool refill() override;

private:
    // Makes element inIndex current, read from its start.
    void load(int32_t inIndex);

    int32_t mIndex = 0;      // the current string; the array's length when past the last
    int64_t mStart = 0;      // the position of the current string's first byte
    const uint8_t* mBase = nullptr;
    int32_t mUsable = 0;
    OddStrings mOdd;
};
