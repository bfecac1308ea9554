// A QPSRenderScan over a pattern's paint, handed to a host device for a fill or stroke in a Pattern
// colour: each row's coverage goes to the paint source, and the colours and alpha it paints come back
// in the host's row (alpha 0 where it paints nothing; an uncoloured pattern in the given colour).
// Lives on the interpreter's stack for one painting call.
#pragma once

#include "pssrc/host/QPSRenderScan.h"
#include "pssrc/pixel/ClrComp.h"

class PaintSource;

class PaintScan : public QPSRenderScan {
public:
    // inColour: what an uncoloured pattern paints in (the device's colours); inWidth: the page's.
    PaintScan(PaintSource& ioSource, const ClrComp& inColour, int inWidth)
        : mSource(ioSource), mColour(inColour), mWidth(inWidth) {}
    int renderalpha(ScanAlClr8* ioRow) const override;

private:
    PaintSource& mSource;
    ClrComp mColour;
    int mWidth;  // the widest row a host hands in
};
