// The thin-line scanner: paints the segments of a path as lines one pixel row at a time, without
// the stroker: an axis-parallel segment as a rectangle of the line width, any other segment as its
// run on each row it crosses (the width ignored). Every piece lands on the row of its top. Spans go
// to the sink in batches of 300. Points are mapped by the scanner's matrix; the window is borrowed.
#pragma once

#include "pssrc/raster/ScanTraverse.h"
#include "pssrc/raster/SpanBatch.h"

class StrokeScan : public ScanTraverse {
public:
    double width = 1;  // the line width in device pixels, set by the user before the walk

    explicit StrokeScan(const DevClipRect* inWindow) : ScanTraverse(inWindow) {}

    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void finish() override;

private:
    void span(int inY, double inX0, double inX1);
    void flush();

    QPSPnt mStart{0.0, 0.0};
    bool mCloseAtEnd = false;
    SpanBatch mBatch;
};
