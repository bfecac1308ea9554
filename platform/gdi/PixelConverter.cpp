/*
 * Turns rows of raw pixel values from one bitmap depth into another. The constructor settles the
 * route once from the two formats: a lookup table when the source is indexed, a nearest-colour
 * search per pixel when only the destination is, and bit arithmetic otherwise. ConvertRow then
 * follows that route in place, using what the constructor stored. Inversion acts on the finished
 * destination value, as an XOR.
 */
#include "platform/gdi/PixelConverter.h"

#include "platform/gdi/PixelRows.h"

#include <algorithm>

namespace platform::gdi {
namespace {

// 0x00RRGGBB from a 5-5-5 value, each channel widened by repeating its top bits.
inline uint32_t Widen555(uint32_t inValue) {
    // Repeating the top bits keeps the full range: 31 becomes 248 | 7 = 255, and 16 becomes 128 |
    // 4 = 132.
    uint32_t r = inValue >> 10 & 31, g = inValue >> 5 & 31, b = inValue & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
}

// Drops the low three bits of each channel without rounding, so 132 gives 16 and a colour from
// Widen555 returns to its 5-5-5 value.
inline uint32_t Narrow555(uint32_t inColor) {
    return (inColor >> 19 & 31) << 10 | (inColor >> 11 & 31) << 5 | (inColor >> 3 & 31);
}

inline uint32_t QuadColor(const RGBQUAD& inQuad) {
    return uint32_t(inQuad.rgbRed) << 16 | uint32_t(inQuad.rgbGreen) << 8 | inQuad.rgbBlue;
}

// The raw value of a colour (0x00RRGGBB) in a depth above 8 bits.
inline uint32_t DirectValue(uint32_t inColor, uint32_t inBits) { return inBits == 16 ? Narrow555(inColor) : inColor; }

// The order of entries counts, because a match lets indices pass through unmapped.
bool SameTable(const PixelFormat& inA, const PixelFormat& inB) {
    if (inA.colorCount != inB.colorCount) return false;
    for (uint32_t i = 0; i < inA.colorCount; ++i)
        if (QuadColor(inA.colors[i]) != QuadColor(inB.colors[i])) return false;
    return true;
}

}  // namespace

PixelConverter::PixelConverter(const PixelFormat& inSource, const PixelFormat& inDest, RasterOp inOp)
    : mSourceBits(inSource.bitCount), mDestBits(inDest.bitCount),
      mInvert(inOp == RasterOp::NotCopy ? RawMask(inDest.bitCount) : 0) {
    bool theSourceIndexed = inSource.bitCount <= 8;
    bool theDestIndexed = inDest.bitCount <= 8;
    if (theSourceIndexed) {
        mMode = Mode::Table;
        uint32_t theEntries = 1u << inSource.bitCount;
        bool theSameTable = theDestIndexed && inSource.bitCount == inDest.bitCount && SameTable(inSource, inDest);
        std::unique_ptr<ColorMatcher> theMatcher;
        if (theDestIndexed && !theSameTable)
            theMatcher = std::make_unique<ColorMatcher>(inDest.colors, inDest.colorCount);
        for (uint32_t i = 0; i < theEntries; ++i) {
            // A source index past the end of its colour table counts as black, so each index the
            // depth can hold gets an entry.
            uint32_t theColor = i < inSource.colorCount ? QuadColor(inSource.colors[i]) : 0;
            uint32_t theValue = theSameTable ? i
                                : theMatcher ? theMatcher->Nearest(theColor)
                                             : DirectValue(theColor, mDestBits);
            // For an indexed destination this inverts the index, not the colour: at 4 bits the
            // mask is 15, so index 3 becomes 12.
            mTable[i] = theValue ^ mInvert;
        }
        mIdentity = theSameTable && mInvert == 0;
    } else if (theDestIndexed) {
        mMode = Mode::Match;
        mMatcher = std::make_unique<ColorMatcher>(inDest.colors, inDest.colorCount);
    } else {
        mMode = Mode::Direct;
        mIdentity = mSourceBits == mDestBits && mInvert == 0;
    }
}

void PixelConverter::ConvertRow(uint32_t* ioValues, int32_t inCount) {
    switch (mMode) {
    case Mode::Table:
        for (int32_t i = 0; i < inCount; ++i) ioValues[i] = mTable[ioValues[i] & 0xFF];
        return;
    case Mode::Match:
        if (mSourceBits == 16) {
            for (int32_t i = 0; i < inCount; ++i) ioValues[i] = mMatcher->Nearest(Widen555(ioValues[i])) ^ mInvert;
        } else {
            // The X byte of a 32-bit source is masked off, as it is no part of the colour to
            // match.
            for (int32_t i = 0; i < inCount; ++i) ioValues[i] = mMatcher->Nearest(ioValues[i] & 0xFFFFFF) ^ mInvert;
        }
        return;
    case Mode::Direct: break;
    }
    // Equal depths skip any widening or masking, so at 32 bits the X byte is kept, or inverted
    // with the rest.
    if (mSourceBits == mDestBits) {
        if (mInvert != 0)
            for (int32_t i = 0; i < inCount; ++i) ioValues[i] ^= mInvert;
    } else if (mSourceBits == 16) {  // to 24 or 32 bits
        for (int32_t i = 0; i < inCount; ++i) ioValues[i] = Widen555(ioValues[i]) ^ mInvert;
    } else if (mDestBits == 16) {  // from 24 or 32 bits
        for (int32_t i = 0; i < inCount; ++i) ioValues[i] = Narrow555(ioValues[i]) ^ mInvert;
    } else {  // between 24 and 32 bits: the X byte is 0 either way
        for (int32_t i = 0; i < inCount; ++i) ioValues[i] = (ioValues[i] & 0xFFFFFF) ^ mInvert;
    }
}

}  // namespace platform::gdi
