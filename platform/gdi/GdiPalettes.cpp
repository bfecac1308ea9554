// Gdi.h: palettes.
#include "platform/gdi/Gdi.h"

#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiObjectTable.h"

#include <algorithm>

namespace platform::gdi {

// Creates, selects and reads palettes kept in the GDI object table, with handles resolved through
// FindDC and FindPalette. Selecting swaps the palette inside a device context under GdiLock.
// Realizing maps no colours: it reports the size of the selected palette.
HPALETTE CreateHalftonePalette(HDC inDC) {
    return GuardedCall(HPALETTE(), [&] {
        if (inDC && !FindDC(inDC.value)) return HPALETTE();
        return HPALETTE(AddObject(std::make_shared<GdiPalette>(HalftonePaletteEntries(), Stock::No)));
    });
}

HPALETTE SelectPalette(HDC inDC, HPALETTE inPalette, bool inForceBackground) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    if (!theDC) return HPALETTE();
    std::shared_ptr<GdiPalette> thePalette = FindPalette(inPalette.value);
    if (!thePalette) return HPALETTE();
    HPALETTE thePrevious(theDC->mPaletteId);
    // Reselecting the current palette must not touch the counts, which follow selections of
    // palettes that are not stock ones.
    if (thePalette == theDC->mPalette) return thePrevious;
    if (!theDC->mPalette->IsStock()) --theDC->mPalette->mSelectedCount;
    if (!thePalette->IsStock()) ++thePalette->mSelectedCount;
    // The id and the pointer change together, so the handle returned by the next selection matches
    // the palette in use.
    theDC->mPaletteId = inPalette.value;
    theDC->mPalette = std::move(thePalette);
    return thePrevious;
}

uint32_t RealizePalette(HDC inDC) {
    std::lock_guard theGuard(GdiLock());
    std::shared_ptr<DeviceContext> theDC = FindDC(inDC.value);
    return theDC ? uint32_t(theDC->mPalette->Entries().size()) : GDI_ERROR;
}

uint32_t GetPaletteEntries(HPALETTE inPalette, uint32_t inStart, uint32_t inCount, PALETTEENTRY* outEntries) {
    std::shared_ptr<GdiPalette> thePalette = FindPalette(inPalette.value);
    if (!thePalette) return 0;
    const std::vector<PALETTEENTRY>& theEntries = thePalette->Entries();
    if (outEntries == nullptr) return uint32_t(theEntries.size());
    // Refusing a start at or past the end keeps the subtraction below from wrapping: with 256
    // entries, a start of 250 leaves at most 6.
    if (inStart >= theEntries.size()) return 0;
    uint32_t theCount = std::min(inCount, uint32_t(theEntries.size()) - inStart);
    std::copy_n(theEntries.begin() + inStart, theCount, outEntries);
    return theCount;
}

}  // namespace platform::gdi
