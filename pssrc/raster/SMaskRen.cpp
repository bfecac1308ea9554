/*
 * Turns a finished group into a soft mask and applies a mask to painted rows. Both makers work in
 * two passes: fillMask gives every pixel the value of an unpainted one, then eachPainted
 * overwrites the group's dirty rectangle. The order matters, since the second pass leaves the rest
 * untouched. SMaskApplyRen later reads the mask row by row, scales a working copy of each incoming
 * row and sends that to next.
 */
#include "pssrc/raster/SMaskRen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "pssrc/pixel/PixelScale.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/SMaskBuffer.h"

namespace {

constexpr int kFull16 = 0x8000;

// NaN fails the comparison and becomes 0.
double unitOf(double inV) { return inV > 0 ? std::min(inV, 1.0) : 0; }

bool usable(const SMaskBuffer& inMask, const PageBuffer16& inGroup) {
    return (inMask.flags & AABuffer::kAllPlanes) && inGroup.valid();
}

uint16_t maskValue(double inV) { return static_cast<uint16_t>(pixelscale::scaleRound(inV, 32768, kFull16)); }

// The luminosity of components 0..1 in a definition.
double luminosity(const ClrDef& inDef, const double* inC) {
    ClrSpace theSpace = inDef.space();
    // An ICC space is weighed as the device space devClrType gives for its number of components.
    if (theSpace == CS_ICCBased) theSpace = ClrDef::devClrType(inDef.ncomp());
    switch (theSpace) {
        case CS_DeviceRGB: return unitOf(0.3 * inC[0] + 0.59 * inC[1] + 0.11 * inC[2]);
        case CS_DeviceCMYK:
            // Black scales the whole sum: no ink but 0.5 black gives (0.3 + 0.59 + 0.11) x 0.5 =
            // 0.5.
            return unitOf((0.3 * (1 - inC[0]) + 0.59 * (1 - inC[1]) + 0.11 * (1 - inC[2])) * (1 - inC[3]));
        default: return unitOf(inC[0]);
    }
}

// Every value of the mask, and its dirty rectangle the whole mask.
void fillMask(SMaskBuffer& ioMask, uint16_t inValue) {
    SMaskBuffer::Row theRow;
    // row answers false past the last line, which ends the loop.
    for (int y = 0; ioMask.row(y, &theRow); ++y) std::fill_n(theRow.values, ioMask.width, inValue);
    ioMask.addDirty(0, 0, ioMask.width - 1, ioMask.height - 1);
}

// Runs inValue(group row, x) over the group's painted rectangle into the mask.
template <class Value>
void eachPainted(SMaskBuffer& ioMask, PageBuffer16& ioGroup, Value inValue) {
    if (ioGroup.dirtyEmpty()) return;
    // The group and the mask may differ in size, so the rectangle is cut to both.
    const int y0 = std::max(ioGroup.dirtyY0, 0), y1 = std::min({ioGroup.dirtyY1, ioGroup.height - 1, ioMask.height - 1});
    const int x0 = std::max(ioGroup.dirtyX0, 0), x1 = std::min({ioGroup.dirtyX1, ioGroup.width - 1, ioMask.width - 1});
    for (int y = y0; y <= y1; ++y) {
        SMaskBuffer::Row theMask;
        const ScanAlClr16* theRow = ioGroup.getclr16(y);
        if (!theRow || !ioMask.row(y, &theMask)) continue;
        for (int x = x0; x <= x1; ++x) theMask.values[x] = maskValue(inValue(*theRow, x));
    }
}

}  // namespace

MaskTransfer::MaskTransfer(std::vector<double> inValues) {
    // The exact size is what keeps every index computed in operator() in range.
    if (inValues.size() == size_t(kSteps) + 1) mValues = std::move(inValues);
}

double MaskTransfer::operator()(double inValue) const {
    const double v = unitOf(inValue);
    if (mValues.empty()) return v;
    // Takes the nearest sample without interpolating: 0.5 reads entry 16384. The input is clamped
    // for the index and the output because a table may hold values outside 0..1.
    return unitOf(mValues[static_cast<size_t>(std::lround(v * kSteps))]);
}

int makeLuminositySMask(SMaskBuffer& ioMask, PageBuffer16& ioGroup, const ClrComp& inBackdrop,
                        const MaskTransfer& inTransfer) {
    if (!usable(ioMask, ioGroup)) return 0;
    // The colour arrays here hold four entries; components the group lacks stay 0.
    const int theComps = std::min(ioGroup.components(), 4);
    double theBack[4] = {};
    for (int p = 0; p < theComps; ++p) theBack[p] = unitOf(inBackdrop.mComp[p]);
    // Unpainted pixels, within the painted rectangle or beyond it, are the backdrop colour alone.
    fillMask(ioMask, maskValue(inTransfer(luminosity(ioGroup.clrdef, theBack))));
    eachPainted(ioMask, ioGroup, [&](const ScanAlClr16& inRow, int x) {
        // The group composited over the backdrop colour by its total alpha.
        const double a = std::min<int>(inRow.mAlpha2[x], kFull16) / 32768.0;
        double c[4] = {};
        // Alpha is full at 0x8000 but colour at 65535. With alpha 16384, colour 65535 and backdrop
        // 0, c is 0.5. At alpha 0 c is the backdrop, so the pixel gets the same value as the fill.
        for (int p = 0; p < theComps; ++p) c[p] = a * inRow.mPlane[p][x] / 65535.0 + (1 - a) * theBack[p];
        return inTransfer(luminosity(ioGroup.clrdef, c));
    });
    return 1;
}

int makeAlphaSMask(SMaskBuffer& ioMask, PageBuffer16& ioGroup, const MaskTransfer& inTransfer) {
    if (!usable(ioMask, ioGroup)) return 0;
    // The transfer of 0 need not be 0: an inverting table makes the unpainted area full.
    fillMask(ioMask, maskValue(inTransfer(0)));
    eachPainted(ioMask, ioGroup, [&](const ScanAlClr16& inRow, int x) {
        return inTransfer(std::min<int>(inRow.mAlpha2[x], kFull16) / 32768.0);
    });
    return 1;
}

void SMaskApplyRen::rendercolor(const ScanAlClrD* inRow) {
    SMaskBuffer::Row theMask;
    // Without a mask the row is dropped, not passed unscaled, so setmask must come before
    // painting.
    if (!next || !mMask || !inRow->mShape || !mMask->row(inRow->mY, &theMask)) return;
    const int x0 = std::max(inRow->mFirst, 0), x1 = std::min({inRow->mLast, inRow->mWidth - 1, mMask->width - 1});
    if (x1 < x0) return;
    // The incoming row is const, so the scaling is done on a copy.
    ScanAlClrD& theLine = mScaled.reserve(inRow->mDef, inRow->mWidth);
    theLine.setcover(x0, x1, inRow->mY);
    theLine.setcolor(inRow);
    const bool theLuminosity = mMask->luminosity();
    for (int x = x0; x <= x1; ++x) {
        const double m = std::min<int>(theMask.values[x], kFull16) / 32768.0;
        // With mask value 8192, m is 0.25 and an alpha of 0.8 becomes 0.2; under an alpha mask the
        // shape stays as it was.
        if (theLuminosity) theLine.mShape[x] *= m;
        theLine.mAlpha1[x] *= m;
        theLine.mAlpha2[x] *= m;
    }
    next->rendercolor(&theLine);
}

// The same steps as for doubles, in integer arithmetic.
void SMaskApplyRen::rendercolor(const ScanAlClr16* inRow) {
    SMaskBuffer::Row theMask;
    if (!next || !mMask || !inRow->mShape || !mMask->row(inRow->mY, &theMask)) return;
    const int x0 = std::max(inRow->mFirst, 0), x1 = std::min({inRow->mLast, inRow->mWidth - 1, mMask->width - 1});
    if (x1 < x0) return;
    ScanAlClr16& theRow = mScaled16.reserve(inRow->mDef, inRow->mWidth);
    theRow.setcover(x0, x1, inRow->mY);
    theRow.setcolor(inRow);
    const bool theLuminosity = mMask->luminosity();
    for (int x = x0; x <= x1; ++x) {
        const uint32_t m = std::min<uint32_t>(theMask.values[x], kFull16);
        // A full mask, 0x8000, returns the value unchanged, and 16384 under 24576 gives 12288. The
        // largest product, 65535 x 32768, still fits 32 bits; fractions are cut off.
        if (theLuminosity) theRow.mShape[x] = static_cast<uint16_t>(theRow.mShape[x] * m >> 15);
        theRow.mAlpha1[x] = static_cast<uint16_t>(theRow.mAlpha1[x] * m >> 15);
        theRow.mAlpha2[x] = static_cast<uint16_t>(theRow.mAlpha2[x] * m >> 15);
    }
    next->rendercolor(&theRow);
}
