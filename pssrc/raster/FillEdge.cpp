/*
 * Turns straight segments and monotonic cubic pieces into edges for a row sweep: each constructor
 * cuts its input to the window's rows, clamps the x extent and records direction and clipping in
 * flags. An edge that reaches a sample row answers crossings, a line from its slope and a curve
 * from a block of cached rows; one lying between two rows is flat and answers a horizontal span
 * instead. Test kEmpty before using an edge's rows.
 */
#include "pssrc/raster/FillEdge.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN becomes 0 and values beyond int saturate, because casting either would be undefined.
int toRow(double inV) { return inV == inV ? static_cast<int>(std::clamp(inV, -2147483648.0, 2147483647.0)) : 0; }

}  // namespace

void FillEdge::clampX(double* ioLeft, double* ioRight) {
    // The beyond flags need the unclamped extent, so they are set before the clamping below. With
    // x1 = 100, an edge starting at 100.5 is clipped but not beyond.
    const double theMargin = 1 + 1e-9 * std::max(std::fabs(*ioLeft), std::fabs(*ioRight));
    if (*ioLeft > x1 + theMargin) flags |= kBeyondRight;
    if (*ioRight < x0 - theMargin) flags |= kBeyondLeft;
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

LineEdge::LineEdge(double inXa, double inYa, double inXb, double inYb, const double inBounds[4]) : FillEdge(inBounds) {
    PathSeg theSeg(QPSPnt(inXa, inYa), QPSPnt(inXb, inYb));
    if (inYa == inYb) flags = kFlat;
    if (!theSeg.clipRange(y0, y1, 1)) {
        flags |= kEmpty;
        return;
    }
    double theLeft = std::min(theSeg.x0, theSeg.x1), theRight = std::max(theSeg.x0, theSeg.x1);
    const double theTop = std::ceil(std::min(theSeg.y0, theSeg.y1));
    const double theBottom = std::floor(std::max(theSeg.y0, theSeg.y1));
    clampX(&theLeft, &theRight);
    firstRow = toRow(theTop);
    lastRow = toRow(theBottom);
    xmin = toRow(theLeft);
    xmax = toRow(theRight);
    // From y 3.2 to 3.7 the ceiling is 4 and the floor 3, so no row is crossed; the swap below
    // then gives rows 3 to 4 in ascending order.
    if (theTop > theBottom) {
        flags |= kFlat;
        if (theTop < y0 || theBottom > y1) {
            flags |= kEmpty;
            return;
        }
        mSpan[0] = theLeft;
        mSpan[1] = theRight;
        std::swap(firstRow, lastRow);
        return;
    }
    if (inYa >= inYb) flags |= kUpward;
    // The crossings are computed from the upper point down.
    if (theSeg.y0 > theSeg.y1) theSeg.reverse();
    mXa = theSeg.x0;
    mYa = theSeg.y0;
    mSlope = (theSeg.x1 - theSeg.x0) / (theSeg.y1 - theSeg.y0);
}

bool LineEdge::horizontalSpan(int inRow, Span* outSpan) {
    *outSpan = {inRow, kSpanFlatEdge, mSpan[0], mSpan[1]};
    return true;
}

CurveEdge::CurveEdge(const Bezier3& inPiece, const double inBounds[4]) : FillEdge(inBounds), mCurve(inPiece) {
    flags = kCurve;
    // The trims below rely on p0 being the upper end; kUpward keeps the direction for the winding.
    if (mCurve.p3.y < mCurve.p0.y) {
        mCurve.reverse();
        flags |= kUpward;
    }
    mCurve.flags &= 0x0F;
    Bezier3 theInside(mCurve);
    if (theInside.p0.y < y0) theInside.trimY(y0, 0);
    if (theInside.p3.y > y1) theInside.trimY(y1, 1);
    if (mCurve.p0.y < y0 - kUncutRows || mCurve.p3.y > y1 + kUncutRows) mCurve = theInside;
    mLeft = theInside.tightExtent(0, 0);
    mRight = theInside.tightExtent(1, 0);
    clampX(&mLeft, &mRight);
    xmin = toRow(mLeft);
    xmax = toRow(mRight);
    const double theMinY = theInside.p0.y, theMaxY = theInside.p3.y;
    firstRow = toRow(std::ceil(theMinY));
    lastRow = toRow(std::floor(theMaxY));
    if (lastRow < firstRow) {
        flags |= kFlat;
        firstRow = toRow(std::floor(theMaxY));
        lastRow = toRow(std::ceil(theMinY));
        return;
    }
    // Saturated rows could overflow an int subtraction, hence the 64 bits.
    mCacheSize = static_cast<int>(std::min<int64_t>(int64_t{lastRow} - firstRow + 1, kCacheRows));
    mCache = mCacheSize <= kInlineRows
                 ? mInlineCache
                 : reinterpret_cast<double*>(MemoryPool::allocMem(size_t(mCacheSize) * sizeof(double), nullptr));
}

CurveEdge::~CurveEdge() {
    if (mCache != mInlineCache) MemoryPool::freeMem(mCache);
}

// Shifts the curve so that inRow lies at y 0 and cache index 0. For rows 10 to 1000, a call at 10
// asks for 10 to 309, and row 310 needs a refill.
int CurveEdge::computeRows(int inRow) {
    Bezier3 theShifted(mCurve);
    theShifted.p0.y -= inRow;
    theShifted.p1.y -= inRow;
    theShifted.p2.y -= inRow;
    theShifted.p3.y -= inRow;
    const int theRows = static_cast<int>(std::min<int64_t>(mCacheSize, int64_t{lastRow} - inRow + 1));
    if (theRows <= 0) return 0;
    int theLast = -1;
    theShifted.rowCrossings(mCache, theRows, &theLast);
    mCacheRow = inRow;
    mCacheCount = theLast + 1;
    if (mCacheCount > 0) flags |= kCacheValid;
    return mCacheCount;
}

bool CurveEdge::horizontalSpan(int inRow, Span* outSpan) {
    double theLeft = mLeft, theRight = mRight;
    // An extent wholly left of the window was clamped to the point x0, which this test recognises;
    // the next does the same at x1.
    if ((flags & kClippedLeft) && theRight <= x0) return false;
    if ((flags & kClippedRight) && theLeft >= x1) return false;
    *outSpan = {inRow, kSpanFlatEdge, theLeft, theRight};
    return true;
}
