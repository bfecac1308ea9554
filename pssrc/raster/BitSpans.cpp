/*
 * Sets, clears, combines and searches runs of bits in one-bit rows a byte at a time. The three
 * operations that take a source row share eachByte, which hands each byte to a small function
 * together with the mask of the bits that belong to the span.
 */
#include "pssrc/raster/BitSpans.h"

#include <cstring>

using bitspan::endMask;
using bitspan::startMask;

namespace {

// Applies inOp(byte, source byte, mask) over the span's bytes: the first and last masked, the
// inner ones with mask 0xFF.
template <class Op>
void eachByte(int inX0, int inX1, uint8_t* ioRow, const uint8_t* inSource, Op inOp) {
    const int b0 = inX0 >> 3, b1 = inX1 >> 3;
    // A span inside one byte needs both masks at once: bits 2 to 5 give 0x3F & 0xFC = 0x3C. A null
    // source reads as zero bytes.
    if (b0 == b1) {
        inOp(ioRow[b0], inSource ? inSource[b0] : 0, static_cast<uint8_t>(startMask(inX0) & endMask(inX1)));
        return;
    }
    inOp(ioRow[b0], inSource ? inSource[b0] : 0, startMask(inX0));
    for (int b = b0 + 1; b < b1; ++b) inOp(ioRow[b], inSource ? inSource[b] : 0, uint8_t{0xFF});
    inOp(ioRow[b1], inSource ? inSource[b1] : 0, endMask(inX1));
}

}  // namespace

// Bits 3 to 20 fill byte 1 whole, then OR 0x1F into byte 0 and 0xF8 into byte 2.
void setSpanBits(int inX0, int inX1, uint8_t* ioRow) {
    const int b0 = inX0 >> 3, b1 = inX1 >> 3;
    if (b1 - b0 > 1) std::memset(ioRow + b0 + 1, 0xFF, b1 - b0 - 1);
    if (b0 == b1) {
        ioRow[b0] |= startMask(inX0) & endMask(inX1);
        return;
    }
    ioRow[b0] |= startMask(inX0);
    ioRow[b1] |= endMask(inX1);
}

void clearSpanBits(int inX0, int inX1, uint8_t* ioRow) {
    const int b0 = inX0 >> 3, b1 = inX1 >> 3;
    if (b1 - b0 > 1) std::memset(ioRow + b0 + 1, 0, b1 - b0 - 1);
    if (b0 == b1) {
        ioRow[b0] &= static_cast<uint8_t>(~(startMask(inX0) & endMask(inX1)));
        return;
    }
    ioRow[b0] &= static_cast<uint8_t>(~startMask(inX0));
    ioRow[b1] &= static_cast<uint8_t>(~endMask(inX1));
}

void copySpanBits(int inX0, int inX1, uint8_t* outRow, const uint8_t* inSource) {
    eachByte(inX0, inX1, outRow, inSource, [](uint8_t& ioByte, uint8_t inS, uint8_t inMask) {
        ioByte = static_cast<uint8_t>(inS & inMask);
    });
}

void orSpanBits(int inX0, int inX1, uint8_t* ioRow, const uint8_t* inSource) {
    eachByte(inX0, inX1, ioRow, inSource, [](uint8_t& ioByte, uint8_t inS, uint8_t inMask) {
        // Only the source is masked, so row bits outside the span survive.
        ioByte = static_cast<uint8_t>(ioByte | (inS & inMask));
    });
}

void andSpanBits(int inX0, int inX1, uint8_t* ioRow, const uint8_t* inSource) {
    eachByte(inX0, inX1, ioRow, inSource, [](uint8_t& ioByte, uint8_t inS, uint8_t inMask) {
        ioByte = static_cast<uint8_t>(ioByte & inS & inMask);
    });
}

bool setBitRange(const uint8_t* inRow, int inX0, int inX1, int* outFirst, int* outLast) {
    if (inX1 < inX0) return false;
    const int b0 = inX0 >> 3, b1 = inX1 >> 3;
    // Bits outside the span are masked off on reading, so they cannot end either search.
    auto theByte = [&](int b) {
        uint8_t v = inRow[b];
        if (b == b0) v &= startMask(inX0);
        if (b == b1) v &= endMask(inX1);
        return v;
    };
    int b = b0;
    while (b <= b1 && theByte(b) == 0) ++b;
    // Past this test byte b is not zero, which the bit counts require and which also stops the
    // backward search at b at the latest. The byte is widened to 32 bits, hence the 24 taken off:
    // 0x10 in byte 2 has 27 leading zeros, giving bit 3 and column 19.
    if (b > b1) return false;
    *outFirst = b * 8 + __builtin_clz(unsigned{theByte(b)}) - 24;
    int e = b1;
    while (theByte(e) == 0) --e;
    *outLast = e * 8 + 7 - __builtin_ctz(unsigned{theByte(e)});
    return true;
}
