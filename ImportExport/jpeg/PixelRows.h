// Plain functions over rows of 32-bit pixels for the JPEG modules: inRows rows of inCount
// pixels, inStride bytes from one row start to the next.
#pragma once

#include <cstddef>
#include <cstdint>

// Every byte of every pixel becomes 255 - value (CMYK data stored inverted).
void InvertPixelRows(uint8_t* ioBytes, int32_t inCount, int32_t inRows, ptrdiff_t inStride);
// Every pixel, as a 32-bit word, is shifted left by 8 bits.
void ShiftPixelRows(uint32_t* ioWords, int32_t inCount, int32_t inRows, ptrdiff_t inStride);
