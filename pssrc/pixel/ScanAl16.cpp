#include "pssrc/pixel/ScanAl16.h"

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowPlanes.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"

using pixelscale::compCount;
using rowspan::Cover;

// --- ScanAl16 ---------------------------------------------------------------------------------

void ScanAl16::setalpha(const ClrBlend& inBlend) {
    const Cover theCover(mFirst, mLast);
    const uint16_t theAlpha = static_cast<uint16_t>(inBlend.alpha16());
    rowspan::fill(mShape, theCover, static_cast<uint16_t>(inBlend.shape16()));
    rowspan::fill(mAlpha1, theCover, theAlpha);
    rowspan::fill(mAlpha2, theCover, theAlpha);
}

void ScanAl16::setalpha(const ScanAl8* inSource) {
    rowplanes::mapAlpha(*this, *inSource, Cover(inSource->mFirst, inSource->mLast),
                        [](uint8_t inAlpha) { return static_cast<uint16_t>(inAlpha << 8); });
}

void ScanAl16::setalpha(const ScanAl16* inSource) {
    rowplanes::mapAlpha(*this, *inSource, Cover(mFirst, mLast), [](uint16_t inAlpha) { return inAlpha; });
}

void ScanAl16::setalpha(const ScanAlD* inSource) {
    rowplanes::mapAlpha(*this, *inSource, Cover(mFirst, mLast), pixelscale::alphaTo16);
}

// --- ScanAlClr16 ------------------------------------------------------------------------------

void ScanAlClr16::setcolor(const ClrComp& inColour) {
    mDef = inColour.mDef;
    setalpha(inColour.mBlend);
    setcoloronly(inColour);
}

void ScanAlClr16::setcolor(const ScanAlClr8* inSource) {
    const Cover theCover(mFirst, mLast);
    const int theCount = compCount(mDef);
    for (int i = 0; i < theCount; ++i)
        rowspan::map(inSource->mPlane[i], mPlane[i], theCover,
                     [](uint8_t inValue) { return static_cast<uint16_t>(inValue * 257); });
    setalpha(static_cast<const ScanAl8*>(inSource));
}

void ScanAlClr16::setcolor(const ScanAlClr16* inSource) {
    setalpha(static_cast<const ScanAl16*>(inSource));
    setcoloronly(inSource);
}

void ScanAlClr16::setcolor(const ScanAlClrD* inSource) {
    setalpha(static_cast<const ScanAlD*>(inSource));
    setcoloronly(inSource);
}

// The components as a Clr16 would hold them (rounded and clamped), for every count up to 32.
void ScanAlClr16::setcoloronly(const ClrComp& inColour) {
    rowplanes::fillComponents(*this, inColour, pixelscale::unitTo16Round);
}

void ScanAlClr16::setcoloronly(const ScanAlClr16* inSource) {
    rowplanes::mapComponents(*this, *inSource, [](uint16_t inValue) { return inValue; });
}

void ScanAlClr16::setcoloronly(const ScanAlClrD* inSource) {
    rowplanes::mapComponents(*this, *inSource, pixelscale::unitTo16);
}

void ScanAlClr16::invertclr() { rowplanes::invertComponents(*this, *this); }

void ScanAlClr16::invertclr(ScanAlClr16* outRow) const {
    outRow->setalpha(static_cast<const ScanAl16*>(this));
    outRow->mDef = mDef;
    rowplanes::invertComponents(*this, *outRow);
}

void ScanAlClr16::cmyk2rgb() { rowplanes::cmykToRgb(*this, rowplanes::KPlane::Kept); }

void ScanAlClr16::rgb2cmyk() { rowplanes::rgbToCmyk(*this, *this); }

void ScanAlClr16::rgb2cmyk(ScanAlClr16* outRow) const {
    if (mDef.mSpace != CS_DeviceRGB || !outRow->mPlane[3]) return;
    rowplanes::mapAlpha(*outRow, *this, Cover(mFirst, mLast), [](uint16_t inAlpha) { return inAlpha; });
    rowplanes::rgbToCmyk(*this, *outRow);
}

// Every plane is mirrored, the shape and first alpha planes too: each holds a value per pixel, so leaving
// them in place would pair every mirrored colour with another pixel's shape and group alpha (a row
// drawn mirrored would come out with its coverage the wrong way round).
void ScanAlClr16::reverse() { rowplanes::reverse(*this); }
