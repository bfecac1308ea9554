/*
 * Fills a logical rectangle by writing one raw pixel value straight into a context's bitmap.
 * FillSolidRect reads the bitmap, the transform and the colour table under GdiLock, then maps the
 * edges and writes the rows after releasing it. The colour is converted while the lock is held,
 * because SetDIBColorTable can change the table.
 */
#include "platform/gdi/GdiFill.h"

#include "platform/gdi/ColorMatcher.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/PixelRows.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::gdi {
namespace {

// The raw pixel value (PixelRows.h) of a colour in a bitmap of the depth.
uint32_t RawValue(uint32_t inBits, const std::array<RGBQUAD, 256>& inColors, uint32_t inCount, COLORREF inColor) {
    uint32_t r = inColor & 0xFF, g = inColor >> 8 & 0xFF, b = inColor >> 16 & 0xFF;
    switch (inBits) {
    // A COLORREF has red in its low byte, the raw value has it on top. RGB(255, 128, 0) gives 31
    // << 10 | 16 << 5 | 0 = 32256.
    case 16: return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case 24:
    case 32: return r << 16 | g << 8 | b;
    default: return NearestColorIndex(inColors.data(), inCount, int32_t(r), int32_t(g), int32_t(b));
    }
}

// The pixels [first, last) whose centres lie between the device positions inA and inB.
void CoveredPixels(double inA, double inB, int32_t inLimit, int32_t& outFirst, int32_t& outLast) {
    // Pixel n has its centre at n + 0.5, so edges 1.5 and 3.5 give [1, 3), and rectangles sharing
    // an edge never paint a pixel twice. Sorting handles mirrored axes; clamping as double keeps
    // the casts in range.
    double theLow = std::min(inA, inB), theHigh = std::max(inA, inB);
    outFirst = int32_t(std::clamp(std::ceil(theLow - 0.5), 0.0, double(inLimit)));
    outLast = int32_t(std::clamp(std::ceil(theHigh - 0.5), 0.0, double(inLimit)));
}

// The depth is a template parameter, so it is chosen once per fill and not for each pixel.
template <uint32_t Bits>
void FillRows(const PixelView& inView, int32_t inX0, int32_t inX1, int32_t inY0, int32_t inY1, uint32_t inValue) {
    for (int32_t y = inY0; y < inY1; ++y) {
        uint8_t* theRow = inView.Row(y);
        for (int32_t x = inX0; x < inX1; ++x) WriteRaw<Bits>(theRow, x, inValue);
    }
}

}  // namespace

bool FillSolidRect(HDC inDC, const RECT& inRect, COLORREF inColor) {
    std::shared_ptr<GdiBitmap> theBitmap;  // held, so the pixels outlive the lock
    AffineMap theTransform;
    uint32_t theValue = 0;
    {
        std::lock_guard theGuard(GdiLock());
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC) return false;
        theBitmap = theDC->mBitmap;
        theTransform = theDC->mState.ToDevice();
        theValue = RawValue(theBitmap->BitCount(), theBitmap->Colors(), theBitmap->ColorCount(), inColor);
    }
    if (!theTransform.IsAxisAligned()) {
        SetLastGdiError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Tested after the transform, so an empty rectangle under a rotated world still fails.
    if (inRect.right <= inRect.left || inRect.bottom <= inRect.top) return true;  // as GDI: nothing to fill
    PixelView theView = theBitmap->View();
    int32_t x0, x1, y0, y1;
    // Under an axis-aligned map, device x does not depend on logical y, so 0 can stand in for it.
    CoveredPixels(theTransform.MapX(inRect.left, 0), theTransform.MapX(inRect.right, 0), theView.width, x0, x1);
    CoveredPixels(theTransform.MapY(0, inRect.top), theTransform.MapY(0, inRect.bottom), theView.height, y0, y1);
    switch (theView.bitCount) {
    case 1: FillRows<1>(theView, x0, x1, y0, y1, theValue); break;
    case 4: FillRows<4>(theView, x0, x1, y0, y1, theValue); break;
    case 8: FillRows<8>(theView, x0, x1, y0, y1, theValue); break;
    case 16: FillRows<16>(theView, x0, x1, y0, y1, theValue); break;
    case 24: FillRows<24>(theView, x0, x1, y0, y1, theValue); break;
    default: FillRows<32>(theView, x0, x1, y0, y1, theValue); break;
    }
    return true;
}

}  // namespace platform::gdi
