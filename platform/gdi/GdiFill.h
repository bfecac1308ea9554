// Filling a rectangle of a memory device context's bitmap with one colour (GDI's FillRect with a solid
// brush). Safe on any thread, throws nothing; failures are left as the thread's last error (Gdi.h).
#pragma once

#include "platform/gdi/GdiHandles.h"
#include "platform/gdi/GdiRecords.h"

namespace platform::gdi {

// Paints the pixels whose centres lie inside the rectangle (logical coordinates, through the context's world
// transform) with the colour: a colour-table bitmap takes the nearest entry (least squared distance, the lower index
// on a tie), 16-bit pixels the 5-5-5 value, 32-bit pixels B, G, R and an X byte of 0, as GDI writes them. Pixels
// outside the bitmap are left alone; a rectangle whose right is not beyond its left (or bottom beyond top) paints
// nothing and succeeds. Refused: an invalid context (ERROR_INVALID_HANDLE) and a world transform that rotates or
// skews (ERROR_INVALID_PARAMETER).
bool FillSolidRect(HDC inDC, const RECT& inRect, COLORREF inColor);

}  // namespace platform::gdi
