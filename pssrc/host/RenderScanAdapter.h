// A QPSRenderScan over a paint renderer whose chain ends in the callback device's private 8-bit
// raster: each row's coverage is painted through the renderer into the raster and the result copied
// back into the host's row. Lives on the interpreter's stack for one painting call.
#pragma once

#include "pssrc/host/QPSRenderScan.h"

class PageBuffer8;
class RenProc;

class RenderScanAdapter : public QPSRenderScan {
public:
    RenderScanAdapter(RenProc* inRenderer, PageBuffer8* inRaster) : mRenderer(inRenderer), mRaster(inRaster) {}

    int renderalpha(ScanAlClr8* ioRow) const override;

private:
    RenProc* mRenderer;
    PageBuffer8* mRaster;
};
