/*
 * Paints one host row by a detour through a private raster: the raster's marks are reset, the
 * renderer paints the row's coverage into it, and the painted alpha and components are copied
 * back.
 */
#include "pssrc/host/RenderScanAdapter.h"

#include <algorithm>
#include <cstring>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/PageBuffer8.h"

int RenderScanAdapter::renderalpha(ScanAlClr8* ioRow) const {
    mRaster->resetDirty(nullptr);
    ScanAl8 theCoverage(ioRow->mWidth);
    theCoverage.mY = ioRow->mY;
    theCoverage.mFirst = ioRow->mFirst;
    theCoverage.mLast = ioRow->mLast;
    theCoverage.mData = ioRow->mData;
    mRenderer->renderalpha(&theCoverage);
    // The data still belongs to the host's row, so it is detached before theCoverage is destroyed.
    theCoverage.mData = nullptr;
    const ScanAlClr8* thePainted = mRaster->getclr8(ioRow->mY);
    if (!thePainted) return 1;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min(ioRow->mLast, mRaster->width - 1);
    if (x1 < x0) return 1;
    std::memcpy(ioRow->mData + x0, thePainted->mData + x0, x1 - x0 + 1);
    const int theComps = std::min(mRaster->components(), ioRow->mDef.ncomp());
    for (int p = 0; p < theComps; ++p) std::memcpy(ioRow->mPlane[p] + x0, thePainted->mPlane[p] + x0, x1 - x0 + 1);
    return 1;
}
