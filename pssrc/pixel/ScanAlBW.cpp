/*
 * Keeps 1-bit rows, packed eight columns to a byte, and reads, inverts and copies them. The bytes
 * per plane are derived from the width whenever it is set, and plane sizes and the capacity check
 * in copy rest on them. Inverting respects the cover bit by bit, while copying moves whole bytes.
 */
#include "pssrc/pixel/ScanAlBW.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/PixelScale.h"

using pixelscale::compCount;

namespace {

// The sum is done in 64 bits so that a width near the int maximum cannot overflow; width 9 gives 2
// bytes.
int32_t bytesFor(int inWidth) { return inWidth > 0 ? static_cast<int32_t>((int64_t{inWidth} + 7) / 8) : 0; }

// Inverts the bits of columns inFirst..inLast of a 1-bit plane.
void invertBits(uint8_t* inPlane, int64_t inFirst, int64_t inLast) {
    inFirst = std::max<int64_t>(inFirst, 0);
    if (inLast < inFirst) return;
    const int64_t theFirstByte = inFirst >> 3;
    const int64_t theLastByte = inLast >> 3;
    // The masks keep the columns outside the range unchanged: for 3..9 the first byte uses 0x1F
    // and the second 0xC0.
    const uint8_t theFirstMask = static_cast<uint8_t>(0xFF >> (inFirst & 7));
    const uint8_t theLastMask = static_cast<uint8_t>(0xFF << (7 - (inLast & 7)));
    // Within one byte only the bits in both masks may flip: columns 2..4 give 0x3F & 0xF8 = 0x38.
    if (theFirstByte == theLastByte) {
        inPlane[theFirstByte] ^= theFirstMask & theLastMask;
        return;
    }
    inPlane[theFirstByte] ^= theFirstMask;
    for (int64_t i = theFirstByte + 1; i < theLastByte; ++i) inPlane[i] ^= 0xFF;
    inPlane[theLastByte] ^= theLastMask;
}

}  // namespace

// --- ScanAlBW ---------------------------------------------------------------------------------

ScanAlBWLayout::ScanAlBWLayout(int inWidth) : ScanB(inWidth), mBytew(bytesFor(inWidth)), mData(nullptr) {}

void ScanAlBWLayout::setWidth(int inWidth) {
    ScanB::setWidth(inWidth);
    mBytew = bytesFor(inWidth);
}

ScanAlBW::ScanAlBW(uint8_t* inData, int inY, int inFirst, int inLast) : ScanAlOf(0) {
    mData = inData;
    setcover(inFirst, inLast, inY);
}

void ScanAlBW::init(int inWidth) { setWidth(inWidth); }

void ScanAlBW::init(uint8_t* inData, int inY, int inFirst, int inLast) {
    // Comes before mData is replaced, because mData is the start of an owned block.
    releaseUnless(inData);
    setcover(inFirst, inLast, inY);
    mData = inData;
}

// Returns the masked bit itself, not 1: column 10 tests 0x20 in byte 1. Callers should compare
// with zero only.
int ScanAlBW::value(int inX) const { return inX >= 0 ? mData[inX / 8] & (0x80 >> (inX % 8)) : 0; }

// --- ScanAlClrBW ------------------------------------------------------------------------------

int ScanAlClrBW::invertclr() {
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i) invertBits(mPlane[i], mFirst, mLast);
    return 1;
}

int ScanAlClrBW::copy(const ScanAlClrBW& inSource) {
    const int theCount = compCount(inSource.mDef);
    if (theCount > compCount(mDef)) return 0;
    // Two bytes per plane hold columns up to 15. A source whose last column is negative needs no
    // room and skips this test.
    if (inSource.mLast >= 0 && int64_t{mBytew} * 8 < int64_t{inSource.mLast} + 1) return 0;
    for (int i = 0; i < theCount; ++i)
        if (!mPlane[i] || !inSource.mPlane[i]) return 0;
    copyCover(inSource);
    // Bits outside the cover are copied too, up to the smaller plane size. memmove allows for both
    // rows pointing at the same alpha plane, which copy construction of these rows can bring
    // about.
    const size_t theBytes = std::min(planeBytes(), inSource.planeBytes());
    if (mData && inSource.mData) std::memmove(mData, inSource.mData, theBytes);
    for (int i = 0; i < theCount; ++i) std::memmove(mPlane[i], inSource.mPlane[i], theBytes);
    return 1;
}
