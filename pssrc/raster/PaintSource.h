// A paint that is not one colour (a pattern): coverage handed to it comes back as colour rows of its
// own, or for an uncoloured pattern as coverage in the colour the next renderer holds. A device puts
// the source's PaintRen in front of its renderer for each paint made with it.
//
// Counted: the graphics states whose colour it is and the pattern's instance keep it; allocated from
// the pool. Used by the thread of its context, one paint at a time.
#pragma once

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/raster/RenProc.h"

class PaintSource;
class QPSMatrix;

// The render procedure in front of a device renderer during a paint with a source: coverage goes to
// the source, which paints into next; a colour row counts for its coverage only.
class PaintRen : public RenProc {
public:
    explicit PaintRen(PaintSource& inSource) : mSource(inSource) {}

    void setblend(const ClrBlend* inBlend) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;

private:
    PaintSource& mSource;
};

class PaintSource : public RefCounted, public PoolObject {
public:
    PaintSource() : mRen(*this) {}
    ~PaintSource() override = default;

    // The source's render procedure put in front of inNext, for a raster whose matrix from device
    // space is inDeviceToRaster; valid until the next call.
    RenProc* bind(RenProc* inNext, const QPSMatrix& inDeviceToRaster) {
        setmatrix(inDeviceToRaster);
        mRen.setnext(inNext);
        return &mRen;
    }

    virtual void setmatrix(const QPSMatrix& inDeviceToRaster) = 0;
    virtual void setblend(const ClrBlend*) {}
    virtual void renderspans(const SpanBatch* inBatch, RenProc* inNext) = 0;
    virtual void renderbwal(const ScanAlBW* inRow, RenProc* inNext) = 0;
    virtual void renderalpha(const ScanAl8* inRow, RenProc* inNext) = 0;
    virtual void renderalpha(const ScanAlD* inRow, RenProc* inNext) = 0;

private:
    PaintRen mRen;
};
