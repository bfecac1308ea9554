/*
 * Finds where a mapped quadrilateral's sides cross one device row and turns the two crossings into
 * a pixel run with source stepping. setMap prepares the sides; scanSpan then stores the span's
 * ends, source start and step, which spanStart and touchSpan read. A stepper from spanStart is
 * therefore meaningful only for the row that scanSpan last accepted.
 */
#include "pssrc/geom/QuadScan.h"

#include <algorithm>
#include <cmath>

namespace {

// A value in units of 1/4096 sample; NaN is 0.
double toFixed(double inV) {
    const double theScaled = inV * QuadScan::kFixed;
    return theScaled == theScaled ? theScaled : 0;
}

}  // namespace

QuadScan::QuadScan(const ImageMap* inMap, int inStride) {
    if (inMap) setMap(inMap, inStride);
}

void QuadScan::setMap(const ImageMap* inMap, int inStride) {
    mMap = inMap;
    mStride = inStride < 0 ? inMap->width : inStride;
    const QPSPnt* d = inMap->devCorners;
    const QPSPnt* s = inMap->srcCorners;
    mYmin = std::min({d[0].y, d[1].y, d[2].y, d[3].y});
    mYmax = std::max({d[0].y, d[1].y, d[2].y, d[3].y});
    // Device and source sides use the same corner pairs, so a parameter found on a device side
    // also locates the matching source point.
    static constexpr int kSides[4][2] = {{3, 0}, {0, 1}, {1, 2}, {2, 3}};
    for (int i = 0; i < 4; ++i) {
        mDevEdges[i] = PathSeg(d[kSides[i][0]], d[kSides[i][1]]);
        mSrcEdges[i] = PathSeg(s[kSides[i][0]], s[kSides[i][1]]);
    }
}

int QuadScan::scanSpan(int inRow, const int inRange[2], int outRun[2], PixelStepper* outStepper) {
    if (!mMap) return 0;
    double y = inRow + 0.5;
    // Rows whose centres the quadrilateral misses altogether are sampled across its middle when it
    // touches them.
    if (mTouching && std::floor(mYmax - 0.5) < std::ceil(mYmin - 0.5)) {
        // With y from 3.6 to 3.9 no centre is covered, so only row 3 passes and it is sampled at
        // 3.75.
        if (inRow < std::floor(mYmin) || inRow >= std::ceil(mYmax)) return 0;
        y = 0.5 * (mYmin + mYmax);
    }
    if (y > mYmax || y < mYmin) return 0;
    int theKept[2], theCount = 0;
    for (int i = 0; i < 4 && theCount < 2; ++i) {
        const double theLo = std::min(mDevEdges[i].y0, mDevEdges[i].y1);
        const double theHi = std::max(mDevEdges[i].y0, mDevEdges[i].y1);
        // The half-open test lets only one of two sides count where the outline passes through a
        // corner, and horizontal sides never count.
        if (theLo <= y && y < theHi) theKept[theCount++] = i;
    }
    if (theCount < 2) return 0;
    double theT[2], theX[2];
    for (int k = 0; k < 2; ++k) theX[k] = mDevEdges[theKept[k]].xIntercept(y, &theT[k]);
    if (theX[0] > theX[1]) {
        std::swap(theX[0], theX[1]);
        std::swap(theT[0], theT[1]);
        std::swap(theKept[0], theKept[1]);
    }
    double ua[2], ub[2];
    mSrcEdges[theKept[0]].eval(theT[0], ua);
    mSrcEdges[theKept[1]].eval(theT[1], ub);
    mUStart = toFixed(ua[0]);
    mVStart = toFixed(ua[1]);
    const double theWidth = theX[1] - theX[0];
    // Negated so that a NaN width is rejected too, before the divisions below.
    if (!(theWidth > 0)) {
        mDu = mDv = 0;
        return 0;
    }
    mDu = toFixed((ub[0] - ua[0]) / theWidth);
    mDv = toFixed((ub[1] - ua[1]) / theWidth);
    mXa = theX[0];
    mXb = theX[1];
    double x0 = inRange[0], x1 = inRange[1];
    // A left edge at 2.7 moves a start of 0 to 3, and a right edge at 6.2 moves an end of 9 to 5.
    // A centre exactly on an edge stays in.
    if (mXa - (x0 + 0.5) > 0) x0 += std::ceil(mXa - (x0 + 0.5));
    if ((x1 + 0.5) - mXb > 0) x1 -= std::ceil((x1 + 0.5) - mXb);
    if (x1 < x0) return mTouching ? touchSpan(inRange, outRun, outStepper) : 0;
    outRun[0] = static_cast<int>(x0);
    outRun[1] = static_cast<int>(x1);
    spanStart(outRun, outStepper);
    return 1;
}

int QuadScan::touchSpan(const int inRange[2], int outRun[2], PixelStepper* outStepper) const {
    const double theFirst = std::max(std::floor(mXa), double(inRange[0]));
    // A span from 4.6 to 5.3 takes pixels 4 and 5; one ending exactly at 5 stops at pixel 4.
    const double theLast = std::min(std::max(std::ceil(mXb) - 1, std::floor(mXa)), double(inRange[1]));
    if (theLast < theFirst) return 0;
    outRun[0] = static_cast<int>(theFirst);
    outRun[1] = static_cast<int>(theLast);
    // Every pixel of the run takes the sample at the middle of the span.
    const double theMiddle = 0.5 * (mXb - mXa);
    outStepper->du = outStepper->dv = 0;
    outStepper->u = theMiddle * mDu + mUStart;
    outStepper->v = theMiddle * mDv + mVStart;
    outStepper->count = outRun[1] - outRun[0] + 1;
    return 1;
}

void QuadScan::spanStart(const int inRun[2], PixelStepper* outStepper) const {
    // mUStart and mVStart belong to the span's left edge, not to a pixel centre: with the edge at
    // 2.7 and first pixel 3, d is 0.8.
    const double d = inRun[0] + 0.5 - mXa;
    outStepper->du = mDu;
    outStepper->dv = mDv;
    outStepper->u = d * mDu + mUStart;
    outStepper->v = d * mDv + mVStart;
    outStepper->count = inRun[1] - inRun[0] + 1;
}
