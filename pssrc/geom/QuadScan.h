// Walks a mapped source rectangle (an ImageMap) row by row: for each device row, the run of pixels
// whose centres lie inside the quadrilateral, with the source position of the run's first pixel and
// the source step per pixel in units of 1/4096 sample (held as doubles, so that long runs do not drift
// off the sample grid). Painters then fetch one source sample per pixel (nearest sample) with a
// PixelStepper. Rows and columns are sampled at pixel centres.
// Built per painting call on a map that outlives it.
#pragma once

#include "pssrc/geom/ImageMap.h"
#include "pssrc/geom/PathSeg.h"

// The stepping state over one run.
struct PixelStepper {
    double u = 0, v = 0, du = 0, dv = 0;
    int count = 0;

    int column() const { return sampleOf(u); }
    int row() const { return sampleOf(v); }
    void step() { u += du; v += dv; }

private:
    // Truncated toward zero, kept within int.
    static int sampleOf(double inFixed) {
        const double theSample = inFixed * (1.0 / 4096);
        return theSample > -2147483648.0 ? (theSample < 2147483647.0 ? static_cast<int>(theSample) : 2147483647) : -2147483647 - 1;
    }
};

class QuadScan {
public:
    static constexpr int kFixed = 4096;

    // With a map, the edges are set from it; a stride below 0 is the map's width.
    explicit QuadScan(const ImageMap* inMap, int inStride = -1);
    void setMap(const ImageMap* inMap, int inStride = -1);
    // Thinner than a pixel: where the quadrilateral covers no pixel centre across a row, or along a
    // column, it takes the pixels it touches there, sampled at its middle (a hairline rule drawn as an
    // image mask is not lost between two centres).
    void setTouching(bool inOn) { mTouching = inOn; }

    // Row inRow: 1 with the run [x0, x1] of the columns inRange that lie inside, and the stepper set
    // for its first pixel; 0 when the row misses the quadrilateral or no column centre lies inside.
    int scanSpan(int inRow, const int inRange[2], int outRun[2], PixelStepper* outStepper);
    // The stepper for a run [x0, x1] of the current row.
    void spanStart(const int inRun[2], PixelStepper* outStepper) const;

    int stride() const { return mStride; }

private:
    // The pixels a span between two centres touches, all sampled at its middle.
    int touchSpan(const int inRange[2], int outRun[2], PixelStepper* outStepper) const;

    const ImageMap* mMap = nullptr;
    int mStride = 0;
    double mYmin = 0, mYmax = 0;
    PathSeg mDevEdges[4] = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
    PathSeg mSrcEdges[4] = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
    double mUStart = 0, mVStart = 0, mDu = 0, mDv = 0;
    double mXa = 0, mXb = 0;
    bool mTouching = false;
};
