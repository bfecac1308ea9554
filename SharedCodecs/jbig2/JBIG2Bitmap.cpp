/*
 * Stores the pixels as packed rows in one contiguous vector and combines bitmaps a byte at a time.
 * Compose does the clipping, shifting and masking; ComposeAt and ExtractColumns only work out a
 * position and pass it on. Grow and Truncate change the height at the end of the vector, so the
 * rows that remain keep their contents, but pointers obtained from Row may no longer be valid
 * after Grow.
 */
#include "SharedCodecs/jbig2/JBIG2Bitmap.h"

#include <algorithm>
#include <cstring>

JBIG2Bitmap::JBIG2Bitmap(uint32_t inWidth, uint32_t inHeight)
    : mWidth(inWidth), mHeight(inHeight), mStride((inWidth + 7) / 8),
      mPixels(static_cast<size_t>(mStride) * inHeight, 0) {}

// Filling with 1 also sets the padding bits at the row ends.
void JBIG2Bitmap::Fill(int inValue) { std::fill(mPixels.begin(), mPixels.end(), inValue ? 0xFF : 0x00); }

namespace {

// Eight source bits starting at inBit of a row of inBytes bytes; bits beyond the row are 0.
inline uint8_t Fetch8(const uint8_t* inRow, uint32_t inBytes, int64_t inBit) {
    // A negative inBit works too: -3 gives byte -1 and shift 5, so the result is three 0 bits
    // followed by the first five pixels of the row.
    const int64_t byte = inBit >> 3;
    const int shift = static_cast<int>(inBit & 7);
    uint32_t word = 0;
    if (byte >= 0 && byte < inBytes) word = static_cast<uint32_t>(inRow[byte]) << 8;
    if (shift && byte + 1 >= 0 && byte + 1 < inBytes) word |= inRow[byte + 1];
    return static_cast<uint8_t>(word >> (8 - shift));
}

inline uint8_t Combine(uint8_t inDest, uint8_t inSource, JBIG2Op inOp) {
    switch (inOp) {
    case JBIG2Op::Or: return inDest | inSource;
    case JBIG2Op::And: return inDest & inSource;
    case JBIG2Op::Xor: return inDest ^ inSource;
    case JBIG2Op::Xnor: return static_cast<uint8_t>(~(inDest ^ inSource));
    case JBIG2Op::Replace: return inSource;
    }
    return inDest;
}

}  // namespace

void JBIG2Bitmap::Compose(const JBIG2Bitmap& inSource, int64_t inX, int64_t inY, JBIG2Op inOp) {
    // The operator may be cast straight from stream bits, so values outside the enum can arrive
    // here.
    if (static_cast<int>(inOp) < 0 || static_cast<int>(inOp) > 4) return;
    const int64_t x0 = std::max<int64_t>(inX, 0);
    const int64_t x1 = std::min<int64_t>(inX + inSource.mWidth, mWidth);
    const int64_t y0 = std::max<int64_t>(inY, 0);
    const int64_t y1 = std::min<int64_t>(inY + inSource.mHeight, mHeight);
    // Nothing overlaps; the byte range below needs at least one column.
    if (x0 >= x1 || y0 >= y1) return;
    const int64_t firstByte = x0 >> 3;
    const int64_t lastByte = (x1 - 1) >> 3;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* source = inSource.Row(static_cast<uint32_t>(y - inY));
        uint8_t* dest = Row(static_cast<uint32_t>(y));
        for (int64_t b = firstByte; b <= lastByte; ++b) {
            // Limits the change to columns x0 up to x1. When both ends fall in one byte both masks
            // apply: x0 = 3 and x1 = 6 give 0x1F & 0xFC = 0x1C, which is pixels 3, 4 and 5.
            uint8_t mask = 0xFF;
            if (b == firstByte) mask &= static_cast<uint8_t>(0xFF >> (x0 & 7));
            if (b == lastByte) mask &= static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
            // The source bit under the first pixel of this destination byte; it can be negative in
            // the first byte, where the mask hides the missing pixels.
            const uint8_t bits = Fetch8(source, inSource.mStride, b * 8 - inX);
            dest[b] = static_cast<uint8_t>((dest[b] & ~mask) | (Combine(dest[b], bits, inOp) & mask));
        }
    }
}

void JBIG2Bitmap::ComposeAt(const JBIG2Bitmap& inSource, int64_t inS, int64_t inT, bool inTransposed,
                            JBIG2Corner inCorner, JBIG2Op inOp) {
    int64_t x = inTransposed ? inT : inS;
    int64_t y = inTransposed ? inS : inT;
    const int64_t width = inSource.Width();
    const int64_t height = inSource.Height();
    // The reference point is itself a pixel of the symbol, hence the - 1: a symbol 10 high with
    // its bottom at y = 20 covers rows 11 to 20.
    switch (inCorner) {
    case JBIG2Corner::BottomLeft: y -= height - 1; break;
    case JBIG2Corner::TopLeft: break;
    case JBIG2Corner::BottomRight: x -= width - 1; y -= height - 1; break;
    case JBIG2Corner::TopRight: x -= width - 1; break;
    default: return;
    }
    Compose(inSource, x, y, inOp);
}

void JBIG2Bitmap::CopyRow(uint32_t inTo, uint32_t inFrom) {
    if (mStride != 0) std::memcpy(Row(inTo), Row(inFrom), mStride);  // an empty-width bitmap has no bytes
}

void JBIG2Bitmap::Grow(uint32_t inRows, int inValue) {
    mPixels.resize(mPixels.size() + static_cast<size_t>(inRows) * mStride, inValue ? 0xFF : 0x00);
    mHeight += inRows;
}

void JBIG2Bitmap::Truncate(uint32_t inHeight) {
    if (inHeight >= mHeight) return;
    mHeight = inHeight;
    mPixels.resize(static_cast<size_t>(mStride) * mHeight);
}

// Requires inFirst <= inEnd, as the width is an unsigned difference. Composing at -inFirst moves
// column inFirst to column 0, and columns past this bitmap's width stay 0.
std::unique_ptr<JBIG2Bitmap> JBIG2Bitmap::ExtractColumns(uint32_t inFirst, uint32_t inEnd) const {
    auto part = std::make_unique<JBIG2Bitmap>(inEnd - inFirst, mHeight);
    part->Compose(*this, -static_cast<int64_t>(inFirst), 0, JBIG2Op::Replace);
    return part;
}

// Since outside pixels read as 0, a pixel on the border never matches for inValue 1.
bool JBIG2Bitmap::NeighbourhoodIs(int64_t inX, int64_t inY, int inValue) const {
    for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dx = -1; dx <= 1; ++dx)
            if (Get(inX + dx, inY + dy) != inValue) return false;
    return true;
}
