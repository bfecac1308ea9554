// Operations on the bits x0..x1 (inclusive) of a one-bit row, most significant bit first: the
// first and last bytes are masked, the bytes between are filled whole. The caller gives x0 <= x1,
// both within the row.
#pragma once

#include <cstdint>

namespace bitspan {

inline uint8_t startMask(int inX0) { return static_cast<uint8_t>(0xFF >> (inX0 & 7)); }
inline uint8_t endMask(int inX1) { return static_cast<uint8_t>(0xFF << (7 - (inX1 & 7))); }

}  // namespace bitspan

// Bit x of a row, and setting it.
inline bool bitAt(const uint8_t* inRow, int inX) { return (inRow[inX >> 3] & (0x80 >> (inX & 7))) != 0; }
inline void setBit(uint8_t* ioRow, int inX) { ioRow[inX >> 3] |= static_cast<uint8_t>(0x80 >> (inX & 7)); }

void setSpanBits(int inX0, int inX1, uint8_t* ioRow);
void clearSpanBits(int inX0, int inX1, uint8_t* ioRow);
// The span's bytes become the source's; bits of the first and last bytes outside the span become 0.
void copySpanBits(int inX0, int inX1, uint8_t* outRow, const uint8_t* inSource);
void orSpanBits(int inX0, int inX1, uint8_t* ioRow, const uint8_t* inSource);
// Bits of the first and last bytes outside the span become 0.
void andSpanBits(int inX0, int inX1, uint8_t* ioRow, const uint8_t* inSource);
// The first and last set bit within x0..x1 of a row; false when none is set.
bool setBitRange(const uint8_t* inRow, int inX0, int inX1, int* outFirst, int* outLast);
