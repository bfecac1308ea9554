// A memory device context: what is selected into it and the modes that shape a copy into it.
//
// Every member is guarded by GdiLock(). The selected objects are held by reference, so a copy that
// has read them under the lock may go on using them after the lock is left.
#pragma once

#include "platform/gdi/AffineMap.h"
#include "platform/gdi/GdiBitmap.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiPalette.h"

#include <cstdint>
#include <memory>

namespace platform::gdi {

class DeviceContext : public GdiObject {
public:
    DeviceContext() : GdiObject(ObjectKind::MemoryDC, Stock::No) {}

    uint32_t mBitmapId = 0;
    std::shared_ptr<GdiBitmap> mBitmap;
    uint32_t mPaletteId = 0;
    std::shared_ptr<GdiPalette> mPalette;
    int32_t mGraphicsMode = GM_COMPATIBLE;
    int32_t mStretchMode = BLACKONWHITE;
    AffineMap mTransform;  // logical to device
};

}  // namespace platform::gdi
