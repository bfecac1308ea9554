// A logical palette object, and the entries of the two palettes the layer makes itself.
//
// The entries never change after creation. mSelectedCount is guarded by GdiLock().
#pragma once

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>
#include <vector>

namespace platform::gdi {

class GdiPalette : public GdiObject {
public:
    GdiPalette(std::vector<PALETTEENTRY> inEntries, Stock inStock)
        : GdiObject(ObjectKind::Palette, inStock), mEntries(std::move(inEntries)) {}

    const std::vector<PALETTEENTRY>& Entries() const { return mEntries; }

    uint32_t mSelectedCount = 0;  // contexts it is selected into; guarded by GdiLock()

private:
    const std::vector<PALETTEENTRY> mEntries;
};

// The 20 static colours: the default palette of every context.
std::vector<PALETTEENTRY> DefaultPaletteEntries();
// 256 entries: static colours 0-9, the 6 x 6 x 6 cube (blue fastest, levels 0, 51 .. 255), 20 grays
// (i x 255 / 21 rounded, i = 1 .. 20), static colours 10-19.
std::vector<PALETTEENTRY> HalftonePaletteEntries();

}  // namespace platform::gdi
