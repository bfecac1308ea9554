// A QPSRenderScan over a shading, handed to a host device for a shading fill: each row's coverage goes
// to the shading, and the colours and alpha it paints come back in the host's row (alpha 0 where the
// shading paints nothing). Lives on the interpreter's stack for one painting call.
#pragma once

#include "pssrc/host/QPSRenderScan.h"
#include "pssrc/pixel/ClrDef.h"

class AAShade;

class ShadingScan : public QPSRenderScan {
public:
    ShadingScan(AAShade& ioShading, int inWidth) : mShading(ioShading), mWidth(inWidth) {}

    int renderalpha(ScanAlClr8* ioRow) const override;

private:
    AAShade& mShading;
    int mWidth;  // the page's: the widest row a host hands in
};
