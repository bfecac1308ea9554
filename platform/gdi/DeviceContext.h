// A memory device context: what is selected into it, the modes that shape a copy into it and the
// drawing state (GdiDraw.h).
//
// Every member is guarded by GdiLock(). The selected objects are held by reference, so a call that has
// read them under the lock may go on using them after the lock is left.
#pragma once

#include "platform/gdi/AffineMap.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiDrawObjects.h"
#include "platform/gdi/GdiDrawRecords.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"
#include "platform/gdi/PathRecord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gdi {

// One part of a clip, in device pixels: a pixel is drawn when it lies inside every part that is not
// excluding and outside every part that is.
struct ClipPart {
    PathRecord path;  // closed figures
    bool evenOdd = false;
    bool exclude = false;
};

// What SaveDC saves: everything drawing reads, but not the bitmap or palette.
struct DrawState {
    uint32_t penId = 0;
    std::shared_ptr<GdiPen> pen;
    uint32_t brushId = 0;
    std::shared_ptr<GdiBrush> brush;
    uint32_t fontId = 0;
    std::shared_ptr<GdiFont> font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int32_t bkMode = OPAQUE;
    int32_t fillMode = ALTERNATE;
    uint32_t textAlign = TA_LEFT | TA_TOP;
    int32_t arcDirection = AD_COUNTERCLOCKWISE;
    float miterLimit = 10.0f;
    int32_t charExtra = 0;
    int32_t graphicsMode = GM_COMPATIBLE;
    int32_t stretchMode = BLACKONWHITE;
    AffineMap world;  // logical to page space
    int32_t mapMode = MM_TEXT;
    POINT windowOrg, viewportOrg;
    SIZE windowExt{1, 1}, viewportExt{1, 1};
    POINT current;  // the current position, logical
    std::vector<ClipPart> clip;
    // The path bracket: open while building, closed after EndPath until used.
    enum class PathState { None, Open, Closed } pathState = PathState::None;
    PathRecord path;

    // Logical to device: the world transform, then the page transform of the map mode.
    AffineMap ToDevice() const;
};

class DeviceContext : public GdiObject {
public:
    DeviceContext() : GdiObject(ObjectKind::MemoryDC, Stock::No) {}

    uint32_t mBitmapId = 0;
    std::shared_ptr<GdiBitmap> mBitmap;
    uint32_t mPaletteId = 0;
    std::shared_ptr<GdiPalette> mPalette;
    DrawState mState;
    std::vector<DrawState> mSaved;  // SaveDC's stack, oldest first
};

}  // namespace platform::gdi
