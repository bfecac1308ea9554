// The shading pattern's paint: a smooth shading painted under the coverage of each paint, placed by
// the pattern's matrix (the shading's user matrix).
//
// Counted and allocated from the pool as every paint source; one paint at a time.
#pragma once

#include "pssrc/device/RefHolders.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/raster/PaintSource.h"

class ShadPatExec : public PaintSource {
public:
    explicit ShadPatExec(ShadingRef inShading) : mShading(std::move(inShading)) {}

    void setmatrix(const QPSMatrix& inDeviceToRaster) override {
        mShading->setmatrix(QPSMatrix(mShading->userMatrix, inDeviceToRaster));
    }
    void setblend(const ClrBlend* inBlend) override { mShading->setblend(inBlend); }
    void renderspans(const SpanBatch* inBatch, RenProc* inNext) override { mShading->renderspans(inBatch, inNext); }
    void renderbwal(const ScanAlBW* inRow, RenProc* inNext) override { mShading->renderbwal(inRow, inNext); }
    void renderalpha(const ScanAl8* inRow, RenProc* inNext) override { mShading->renderalpha(inRow, inNext); }
    void renderalpha(const ScanAlD* inRow, RenProc* inNext) override { mShading->renderalpha(inRow, inNext); }

private:
    ShadingRef mShading;
};
