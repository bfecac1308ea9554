// Turns raw source pixel values (PixelRows.h) into raw destination values for one copy: colour
// tables, depth changes and the raster operation, chosen once and then applied row by row.
#pragma once

#include "platform/gdi/ColorMatcher.h"
#include "platform/gdi/GdiRecords.h"

#include <array>
#include <cstdint>
#include <memory>

namespace platform::gdi {

enum class RasterOp { Copy, NotCopy };

// A bitmap's depth and colour table (colorCount entries of colors, for 8 bits or fewer).
struct PixelFormat {
    uint32_t bitCount = 32;
    const RGBQUAD* colors = nullptr;
    uint32_t colorCount = 0;
};

class PixelConverter {
public:
    // The colour tables are read here and not kept. May throw std::bad_alloc.
    PixelConverter(const PixelFormat& inSource, const PixelFormat& inDest, RasterOp inOp);

    // Raw values pass unchanged: a straight copy of the pixels will do.
    bool IsIdentity() const { return mIdentity; }

    void ConvertRow(uint32_t* ioValues, int32_t inCount);

private:
    enum class Mode { Table, Direct, Match };

    Mode mMode;
    bool mIdentity = false;
    uint32_t mSourceBits;
    uint32_t mDestBits;
    uint32_t mInvert;  // XORed into each destination value
    std::array<uint32_t, 256> mTable{};  // Table mode: destination value of each source index
    std::unique_ptr<ColorMatcher> mMatcher;  // Match mode
};

}  // namespace platform::gdi
