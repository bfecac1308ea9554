/*
 * Fills double rows, scaling every sample to 0..1 on the way in. The source is a flat colour or a
 * row of 8-bit, 16-bit or double samples, and setcolor writes the components before the alpha
 * planes. The plane loops belong to rowplanes and rowspan; the lambdas here supply just the
 * conversion of one sample. No fill allocates and init asks for no block, so the planes must point
 * at memory before a fill.
 */
#include "pssrc/pixel/ScanAlD.h"

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/RowPlanes.h"
#include "pssrc/pixel/RowSpan.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"

using pixelscale::compCount;
using rowspan::Cover;

// --- ScanAlD ----------------------------------------------------------------------------------

void ScanAlD::setalpha(const ClrComp& inColour) {
    const Cover theCover(mFirst, mLast);
    // Shape 0.5 with opacity 0.5 puts 0.25 in both alpha planes, while the shape plane keeps 0.5.
    const double theAlpha = inColour.mBlend.mShape * inColour.mBlend.mOpacity;
    rowspan::fill(mShape, theCover, inColour.mBlend.mShape);
    rowspan::fill(mAlpha1, theCover, theAlpha);
    rowspan::fill(mAlpha2, theCover, theAlpha);
}

void ScanAlD::setalpha(const ScanAl8* inSource) {
    // The cover is the source's, not this row's, so these planes must reach inSource's mLast. An
    // alpha of 64 becomes 0.5.
    rowplanes::mapAlpha(*this, *inSource, Cover(inSource->mFirst, inSource->mLast),
                        [](uint8_t inAlpha) { return inAlpha / 128.0; });
}

void ScanAlD::setalpha(const ScanAl16* inSource) {
    rowplanes::mapAlpha(*this, *inSource, Cover(mFirst, mLast), [](uint16_t inAlpha) { return inAlpha / 32768.0; });
}

void ScanAlD::setalpha(const ScanAlD* inSource) {
    rowplanes::mapAlpha(*this, *inSource, Cover(mFirst, mLast), [](double inAlpha) { return inAlpha; });
}

// --- ScanAlClrD -------------------------------------------------------------------------------

void ScanAlClrD::init(const ClrDef& inDef, int inWidth) { ScanAlClrOf::init(inDef, inWidth, RowAlloc::No); }

size_t ScanAlClrD::reqbytes(int inCount, int inWidth) {
    // Widening before the multiplication keeps the product out of int range. Width 100 with 4
    // components needs 100 x 7 x 8 = 5600 bytes.
    return inWidth > 0 ? static_cast<size_t>(inWidth) * (compCount(inCount) + 3) * 8 : 0;
}

void ScanAlClrD::setcolor(const ClrComp& inColour) {
    setcoloronly(inColour);
    setalpha(inColour);
}

void ScanAlClrD::setcolor(const ScanAlClr8* inSource) {
    rowplanes::mapComponents(*this, *inSource, [](uint8_t inValue) { return inValue * 0.00392156862745098; });
    setalpha(static_cast<const ScanAl8*>(inSource));
}

void ScanAlClrD::setcolor(const ScanAlClr16* inSource) {
    setcoloronly(inSource);
    setalpha(static_cast<const ScanAl16*>(inSource));
}

void ScanAlClrD::setcolor(const ScanAlClrD* inSource) {
    setcoloronly(inSource);
    setalpha(static_cast<const ScanAlD*>(inSource));
}

void ScanAlClrD::setcoloronly(const ClrComp& inColour) {
    rowplanes::fillComponents(*this, inColour, [](double inValue) { return inValue; });
}

void ScanAlClrD::setcoloronly(const ScanAlClr16* inSource) {
    // The factor is 1 / 65535, so components are full at 65535 although 16-bit alpha is full at
    // 32768.
    rowplanes::mapComponents(*this, *inSource, [](uint16_t inValue) { return inValue * 0.000015259021896696422; });
}

void ScanAlClrD::setcoloronly(const ScanAlClrD* inSource) {
    rowplanes::mapComponents(*this, *inSource, [](double inValue) { return inValue; });
}

void ScanAlClrD::invertclr() { rowplanes::invertComponents(*this, *this); }

void ScanAlClrD::cmyk2rgb() { rowplanes::cmykToRgb(*this, rowplanes::KPlane::Cleared); }
