// A smooth shading as the device paints it: a colour source driven by coverage. The device gives it
// the matrix from shading space to its raster, asks for the rectangle it can paint, and fills that
// rectangle through the clip with a ShadeSpanProc in front of its renderer; the shading answers each
// piece of coverage with a colour row of its own (rendercolor) on the renderer it is handed.
//
// Counted (ShadingRef) and allocated from the pool; built by makeShading; used by one thread.
#pragma once

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/RefCounted.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/raster/RenProc.h"

class AAShade : public RefCounted, public PoolObject {
public:
    // The CTM the shading was painted under: user space to page pixels.
    QPSMatrix userMatrix{MATINIT_Ident};
    // Painting for a shading pattern, which fills with the Background colour where the shading
    // defines none (sh ignores Background).
    bool servesPattern = false;
    // Raster pixels per device pixel along each axis (4 on a supersampled page), set before setmatrix.
    // Meshes paint whole device pixels: anti-aliasing leaves a shading's own edges hard.
    int rasterScale = 1;

    ~AAShade() override = default;

    virtual void setblend(const ClrBlend*) {}
    // Shading (user) space to the raster the coverage comes in.
    virtual void setmatrix(const QPSMatrix& inToDevice) = 0;
    virtual void setrange(int, int) {}
    // Gives back the buffers painting sized (the next painting sizes them again).
    virtual void dropPaintBuffers() {}
    // The raster rectangle the shading can paint, inclusive (x0, x1, y0, y1); 0 when empty.
    virtual int extents(int outBox[4]) = 0;
    virtual void renderspans(const SpanBatch* inBatch, RenProc* inTarget) = 0;
    virtual void renderbwal(const ScanAlBW* inRow, RenProc* inTarget) = 0;
    virtual void renderalpha(const ScanAl8* inRow, RenProc* inTarget) = 0;
    virtual void renderalpha(const ScanAlD* inRow, RenProc* inTarget) = 0;
};

// The render procedure in front of a device renderer during a shading fill: coverage goes to the
// shading, which sends colour rows on to next; the blend and row range reach the shading, the rest
// passes to next.
class ShadeSpanProc : public RenProc {
public:
    ShadeSpanProc(AAShade* inShading, RenProc* inNext) : RenProc(inNext), mShading(inShading) {}

    void setblend(const ClrBlend* inBlend) override { mShading->setblend(inBlend); }
    void setrange(int inY0, int inY1) override { mShading->setrange(inY0, inY1); }
    void renderspans(const SpanBatch* inBatch) override { mShading->renderspans(inBatch, next); }
    void renderbwal(const ScanAlBW* inRow) override { mShading->renderbwal(inRow, next); }
    void renderalpha(const ScanAl8* inRow) override { mShading->renderalpha(inRow, next); }
    void renderalpha(const ScanAlD* inRow) override { mShading->renderalpha(inRow, next); }

private:
    AAShade* mShading;
};
