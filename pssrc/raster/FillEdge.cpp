#include "pssrc/raster/FillEdge.h"

#include <algorithm>
#include <cmath>

namespace {

int toRow(double inV) { return static_cast<int>(std::clamp(inV, -2147483648.0, 2147483647.0)); }

}  // namespace

void FillEdge::clampX(double* ioLeft, double* ioRight) {
    if (*ioLeft < x0) {
        *ioRight = std::max(*ioRight, x0);
        *ioLeft = x0;
        flags |= kClippedLeft;
    }
    if (*ioRight > x1) {
        *ioLeft = std::min(*ioLeft, x1);
        *ioRight = x1;
        flags |= kClippedRight;
    }
}

LineEdge::LineEdge(double inXa, double inYa, double inXb, double inYb, const double inBounds[4])
    : FillEdge(inBounds), mSeg(QPSPnt(inXa, inYa), QPSPnt(inXb, inYb)) {
    if (inYa == inYb) flags = kFlat;
    if (!mSeg.clipRange(y0, y1, 1)) {
        flags |= kEmpty;
        return;
    }
    double theLeft = std::min(mSeg.x0, mSeg.x1), theRight = std::max(mSeg.x0, mSeg.x1);
    const double theTop = std::ceil(std::min(mSeg.y0, mSeg.y1));
    const double theBottom = std::floor(std::max(mSeg.y0, mSeg.y1));
    clampX(&theLeft, &theRight);
    firstRow = toRow(theTop);
    lastRow = toRow(theBottom);
    xmin = toRow(theLeft);
    xmax = toRow(theRight);
    if (theTop > theBottom) {
        flags |= kFlat;
        if (theTop < y0 || theBottom > y1) {
            flags |= kEmpty;
            return;
        }
        cache[0] = theLeft;
        cache[1] = theRight;
        std::swap(firstRow, lastRow);
    } else if (inYa >= inYb) {
        flags |= kUpward;
    }
    // The crossings are computed from the upper point down.
    if (mSeg.y0 > mSeg.y1) mSeg.reverse();
}

int LineEdge::computeRows(int inRow) {
    const double xa = mSeg.x0, ya = mSeg.y0, xb = mSeg.x1, yb = mSeg.y1;
    const double c = std::ceil(ya), d = std::floor(yb);
    if (c > d || inRow < c || inRow > d) return 0;
    const int n = std::min({static_cast<int>(d - inRow) + 1, kCacheRows, lastRow - inRow + 1});
    if (n <= 0) return 0;
    const double m = (xb - xa) / (yb - ya);
    double x = xa + (inRow - ya) * m;
    for (int i = 0; i < n; ++i, x += m) cache[i] = x;
    cacheRow = inRow;
    cacheCount = n;
    flags |= kCacheValid;
    return n;
}

bool LineEdge::horizontalSpan(int inRow, Span* outSpan) {
    *outSpan = {inRow, kSpanFlatEdge, cache[0], cache[1]};
    return true;
}

CurveEdge::CurveEdge(const Bezier3& inPiece, const double inBounds[4]) : FillEdge(inBounds), mCurve(inPiece) {
    if (mCurve.p3.y < mCurve.p0.y) {
        mCurve.reverse();
        flags |= kUpward;
    }
    mCurve.flags &= 0x0F;
    mLeft = mCurve.tightExtent(0, 0);
    mRight = mCurve.tightExtent(1, 0);
    clampX(&mLeft, &mRight);
    xmin = toRow(mLeft);
    xmax = toRow(mRight);
    const double theMinY = mCurve.p0.y, theMaxY = mCurve.p3.y;
    firstRow = toRow(std::ceil(theMinY));
    lastRow = toRow(std::floor(theMaxY));
    if (lastRow < firstRow) {
        flags |= kFlat;
        firstRow = toRow(std::floor(theMaxY));
        lastRow = toRow(std::ceil(theMinY));
    }
}

int CurveEdge::computeRows(int inRow) {
    Bezier3 theShifted(mCurve);
    theShifted.p0.y -= inRow;
    theShifted.p1.y -= inRow;
    theShifted.p2.y -= inRow;
    theShifted.p3.y -= inRow;
    const int theRows = std::min(kCacheRows, lastRow - inRow + 1);
    if (theRows <= 0) return 0;
    int theLast = -1;
    theShifted.rowCrossings(cache, theRows, &theLast);
    cacheRow = inRow;
    cacheCount = theLast + 1;
    if (cacheCount > 0) flags |= kCacheValid;
    return cacheCount;
}

bool CurveEdge::horizontalSpan(int inRow, Span* outSpan) {
    double theLeft = mLeft, theRight = mRight;
    if ((flags & kClippedLeft) && theRight <= x0) return false;
    if ((flags & kClippedRight) && theLeft >= x1) return false;
    *outSpan = {inRow, kSpanFlatEdge, theLeft, theRight};
    return true;
}
