// Reading and writing raw pixel values in a row, one depth per instantiation, so a copy chooses the
// depth once and then works on whole rows.
//
// A raw value is what the pixel holds: the index for 1, 4 and 8 bits, the 5-5-5 value for 16 bits,
// B | G << 8 | R << 16 for 24 bits and the whole little-endian word (B, G, R, X) for 32 bits.
// Bits of 1- and 4-bit pixels run from the most significant end of each byte.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::gdi {

static_assert(std::endian::native == std::endian::little, "pixel words are read little-endian");

template <uint32_t Bits>
inline uint32_t ReadRaw(const uint8_t* inRow, int32_t inX) {
    if constexpr (Bits == 1) {
        return (inRow[inX >> 3] >> (7 - (inX & 7))) & 1u;
    } else if constexpr (Bits == 4) {
        return (inRow[inX >> 1] >> ((inX & 1) ? 0 : 4)) & 15u;
    } else if constexpr (Bits == 8) {
        return inRow[inX];
    } else if constexpr (Bits == 16) {
        uint16_t theValue;
        std::memcpy(&theValue, inRow + 2 * size_t(inX), 2);
        return theValue & 0x7FFFu;
    } else if constexpr (Bits == 24) {
        const uint8_t* p = inRow + 3 * size_t(inX);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    } else {
        static_assert(Bits == 32);
        uint32_t theValue;
        std::memcpy(&theValue, inRow + 4 * size_t(inX), 4);
        return theValue;
    }
}

template <uint32_t Bits>
inline void WriteRaw(uint8_t* inRow, int32_t inX, uint32_t inValue) {
    if constexpr (Bits == 1) {
        uint8_t theMask = uint8_t(0x80u >> (inX & 7));
        uint8_t& theByte = inRow[inX >> 3];
        theByte = uint8_t(inValue & 1u ? theByte | theMask : theByte & ~theMask);
    } else if constexpr (Bits == 4) {
        uint8_t& theByte = inRow[inX >> 1];
        theByte = (inX & 1) ? uint8_t((theByte & 0xF0u) | (inValue & 15u))
                            : uint8_t((theByte & 0x0Fu) | (inValue & 15u) << 4);
    } else if constexpr (Bits == 8) {
        inRow[inX] = uint8_t(inValue);
    } else if constexpr (Bits == 16) {
        uint16_t theValue = uint16_t(inValue);
        std::memcpy(inRow + 2 * size_t(inX), &theValue, 2);
    } else if constexpr (Bits == 24) {
        uint8_t* p = inRow + 3 * size_t(inX);
        p[0] = uint8_t(inValue);
        p[1] = uint8_t(inValue >> 8);
        p[2] = uint8_t(inValue >> 16);
    } else {
        static_assert(Bits == 32);
        std::memcpy(inRow + 4 * size_t(inX), &inValue, 4);
    }
}

// The bits a raw value of the depth may hold (every bit a raster operation may invert).
constexpr uint32_t RawMask(uint32_t inBits) {
    switch (inBits) {
    case 16: return 0x7FFFu;
    case 32: return 0xFFFFFFFFu;
    default: return (1u << inBits) - 1;
    }
}

}  // namespace platform::gdi
