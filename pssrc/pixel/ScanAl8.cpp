/*
 * Fills 8-bit rows from blends, colours, 16-bit rows and 1-bit masks, and copies, mirrors and
 * converts them in place. Alpha and components are written separately, by setalpha and
 * setcoloronly, and setcolor runs both. The loops run over mFirst..mLast, so the cover and the
 * planes must be set before a fill.
 */
#include "pssrc/pixel/ScanAl8.h"

#include <cstddef>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowPlanes.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAlBW.h"

using pixelscale::compCount;
using rowspan::Cover;

// --- ScanAl8 ----------------------------------------------------------------------------------

void ScanAl8::setalpha(const ClrBlend& inBlend) {
    rowspan::fill(mData, Cover(mFirst, mLast), static_cast<uint8_t>(inBlend.alpha8()));
}

void ScanAl8::setalpha(const ScanAl16* inSource) {
    // Full alpha maps exactly, 0x8000 >> 8 = 128; the low byte is dropped, so 0x00FF becomes 0.
    rowspan::map(inSource->mAlpha2, mData, Cover(mFirst, mLast),
                 [](uint16_t inAlpha) { return static_cast<uint8_t>(inAlpha >> 8); });
}

void ScanAl8::setalpha(const ScanAlBW* inSource, int inValue) {
    const Cover theCover(mFirst, mLast);
    for (ptrdiff_t x = theCover.mBegin; x < theCover.mEnd; ++x)
        mData[x] = inSource->value(static_cast<int>(x)) ? static_cast<uint8_t>(inValue) : 0;
}

// --- ScanAlClr8 -------------------------------------------------------------------------------

void ScanAlClr8::setcolor(const ClrComp& inColour) {
    mDef = inColour.mDef;
    setalpha(inColour.mBlend);
    setcoloronly(inColour);
}

void ScanAlClr8::setcoloronly(const ClrComp& inColour) {
    rowplanes::fillComponents(*this, inColour, pixelscale::unitTo8);
}

int ScanAlClr8::copy(const ScanAlClr8& inSource) {
    const int theCount = compCount(inSource.mDef);
    // Widened to 64 bits so that mLast + 1 cannot overflow. Every refusal comes before copyCover,
    // which keeps a failed copy from changing the row.
    if (int64_t{mWidth} < int64_t{inSource.mLast} + 1 || inSource.mFirst < 0) return 0;
    if (theCount > compCount(mDef)) return 0;
    for (int i = 0; i < theCount; ++i)
        if (!mPlane[i] || !inSource.mPlane[i]) return 0;
    // Must precede theCover, which is built from the range just taken over.
    copyCover(inSource);
    const Cover theCover(mFirst, mLast);
    if (mData && inSource.mData) rowspan::copy(inSource.mData, mData, theCover);
    for (int i = 0; i < theCount; ++i) rowspan::copy(inSource.mPlane[i], mPlane[i], theCover);
    return 1;
}

void ScanAlClr8::reverse() { rowplanes::reverse(*this); }

void ScanAlClr8::cmyk2rgb() { rowplanes::cmykToRgb(*this, rowplanes::KPlane::Kept); }

void ScanAlClr8::rgb2cmyk() { rowplanes::rgbToCmyk(*this, *this); }
