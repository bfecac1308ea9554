// Gdi.h: BitBlt and StretchBlt.
#include "platform/gdi/Gdi.h"

#include "platform/gdi/Blit.h"
#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"

#include <array>

namespace platform::gdi {
namespace {

// One side of a copy as read from its context under GdiLock(): the bitmap is held and its colour
// table copied, so the copy itself runs outside the lock.
struct CopySide {
    std::shared_ptr<GdiBitmap> bitmap;
    std::array<RGBQUAD, 256> colors;
    BlitSide side;

    // Call with GdiLock() held, on a context that has a bitmap selected. The object must stay
    // where it is afterwards, because side.format points into its own colors array.
    bool Read(HDC inDC, const BlitRect& inRect) {
        std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
        if (!theDC) return false;
        bitmap = theDC->mBitmap;
        colors = bitmap->Colors();
        side.view = bitmap->View();
        // Points at the copied table, not the bitmap's, so a later change to the bitmap's colours
        // cannot reach a running copy.
        side.format = PixelFormat{bitmap->BitCount(), colors.data(), bitmap->ColorCount()};
        side.transform = theDC->mState.ToDevice();
        side.rect = inRect;
        return true;
    }
};

}  // namespace

bool StretchBlt(HDC inDest, int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, HDC inSource,
                int32_t inSrcX, int32_t inSrcY, int32_t inSrcWidth, int32_t inSrcHeight, uint32_t inRop) {
    if (inRop != SRCCOPY && inRop != NOTSRCCOPY) {
        SetLastGdiError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return GuardedCall(false, [&] {
        CopySide theDest, theSource;
        {
            // One lock spans both reads, so the two contexts are seen at the same moment. It is
            // released before Blit, and the shared pointers keep both bitmaps' pixels mapped
            // meanwhile.
            std::lock_guard theGuard(GdiLock());
            if (!theDest.Read(inDest, {inX, inY, inWidth, inHeight}) ||
                !theSource.Read(inSource, {inSrcX, inSrcY, inSrcWidth, inSrcHeight}))
                return false;
        }
        // Identity is tested first because SharesPixelsWith also answers true for the same bitmap,
        // which would then be reported as Overlapping.
        PixelSharing theSharing = theDest.bitmap == theSource.bitmap ? PixelSharing::SameBitmap
                                  : theDest.bitmap->SharesPixelsWith(*theSource.bitmap) ? PixelSharing::Overlapping
                                                                                        : PixelSharing::Apart;
        uint32_t theError =
            Blit(theDest.side, theSource.side, inRop == SRCCOPY ? RasterOp::Copy : RasterOp::NotCopy, theSharing);
        // Set only on failure, so a successful copy leaves the thread's last error alone.
        if (theError != 0) SetLastGdiError(theError);
        return theError == 0;
    });
}

bool BitBlt(HDC inDest, int32_t inX, int32_t inY, int32_t inWidth, int32_t inHeight, HDC inSource, int32_t inSrcX,
            int32_t inSrcY, uint32_t inRop) {
    // The size is repeated in logical units, so contexts with different transforms can still scale
    // the copy.
    return StretchBlt(inDest, inX, inY, inWidth, inHeight, inSource, inSrcX, inSrcY, inWidth, inHeight, inRop);
}

}  // namespace platform::gdi
