// Where red, green and blue sit in a 16- or 32-bit DIB pixel: the DIB's bit-field masks when it has
// them, else GDI's defaults (5-5-5 for 16 bits, 8-8-8 for 32 bits).
#pragma once

#include "platform/gdi/GdiRecords.h"

#include <bit>
#include <cstdint>

struct ChannelMask {
    uint32_t mask = 0;
    int32_t shift = -1;  // the lowest set bit; -1 for an empty mask
    int32_t bits = 0;    // the number of set bits

    static ChannelMask Of(uint32_t inMask) {
        if (inMask == 0) return {};
        return {inMask, std::countr_zero(inMask), std::popcount(inMask)};
    }
    // The channel as it stands in the pixel (the low 8 bits of it); 0 for an empty mask.
    uint8_t Shifted(uint32_t inPixel) const { return shift < 0 ? 0 : uint8_t((inPixel & mask) >> shift); }
    // The channel scaled to 8 bits by shifting it up (or down) by 8 minus its width.
    uint8_t Widened(uint32_t inPixel) const {
        if (shift < 0) return 0;
        uint32_t theValue = (inPixel & mask) >> shift;
        return uint8_t(bits <= 8 ? theValue << (8 - bits) : theValue >> (bits - 8));
    }
};

struct PixelChannels {
    ChannelMask red, green, blue;

    static PixelChannels Of(const platform::gdi::DIBSECTION& inDib, int32_t inBitsPerPixel) {
        if (inDib.dsBmih.biCompression == platform::gdi::BI_BITFIELDS)
            return {ChannelMask::Of(inDib.dsBitfields[0]), ChannelMask::Of(inDib.dsBitfields[1]),
                    ChannelMask::Of(inDib.dsBitfields[2])};
        if (inBitsPerPixel == 16)
            return {ChannelMask::Of(0x7C00), ChannelMask::Of(0x03E0), ChannelMask::Of(0x001F)};
        return {ChannelMask::Of(0xFF0000), ChannelMask::Of(0x00FF00), ChannelMask::Of(0x0000FF)};
    }
};
