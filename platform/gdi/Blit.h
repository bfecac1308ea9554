// The copy engine behind BitBlt and StretchBlt: maps destination pixels back onto the source
// through both contexts' transforms, then converts and writes whole rows.
#pragma once

#include "platform/gdi/AffineMap.h"
#include "platform/gdi/PixelConverter.h"
#include "platform/gdi/PixelView.h"

#include <cstdint>

namespace platform::gdi {

// A rectangle in logical coordinates; a negative width or height runs the other way.
struct BlitRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// One side of a copy: the pixels, their format and the context's world transform (logical to device).
struct BlitSide {
    PixelView view;
    PixelFormat format;
    AffineMap transform;
    BlitRect rect;
};

// Whether the destination's pixels may be the source's.
enum class PixelSharing { Apart, SameBitmap, Overlapping };

// Copies as StretchBlt (Gdi.h) describes. Answers 0, or ERROR_INVALID_PARAMETER for a source
// transform that rotates or skews or a destination transform that cannot be inverted, or
// ERROR_NOT_ENOUGH_MEMORY.
uint32_t Blit(const BlitSide& inDest, const BlitSide& inSource, RasterOp inOp, PixelSharing inSharing);

}  // namespace platform::gdi
