// The base of every scan converter: a path consumer that works in device space scaled by its
// supersampling factors (1 for plain filling, 4 for anti-aliasing), cuts against a device window and
// hands span batches to a render procedure. The window and the sink are borrowed, not owned.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSPolyTraverse.h"

class RenProc;

class ScanTraverse : public QPSPolyTraverse, public PoolObject {
public:
    // State bits.
    static constexpr uint8_t kClipLeft = 0x08;     // spans may extend left of the window
    static constexpr uint8_t kClipRight = 0x10;    // spans may extend right of the window
    static constexpr uint8_t kSubpathOpen = 0x20;

    // The polygon bit that selects the even-odd rule (set by the caller before start).
    static constexpr int kEvenOddBit = 1;

    explicit ScanTraverse(const DevClipRect* inWindow) : window(inWindow) {}

    virtual void setSink(RenProc* inSink) { sink = inSink; }
    virtual void setScale(int inX, int inY);
    // The supersampling factor along x (1 plain, 4 anti-aliased).
    int xScale() const { return ixscale; }
    // A new window; inAux is a render procedure some converters share per window.
    virtual void setWindow(const DevClipRect* inWindow, RenProc* inAux) { window = inWindow; }
    // Copies inM (user space to device space), keeps its translation, then scales it.
    void setMatrix(const QPSMatrix& inM);
    // The window bounds times the scales: {x0, x1, y0, y1}.
    void deviceBounds(double outBounds[4]) const;
    // {width × xscale, 0, height × yscale, 0}.
    void deviceSize(int outSize[4]) const;

protected:
    double xscale = 1, yscale = 1;
    int ixscale = 1, iyscale = 1;
    double tx = 0, ty = 0;
    QPSMatrix matrix{MATINIT_Ident};
    const DevClipRect* window;
    RenProc* sink = nullptr;
    uint8_t state = 0;
};
