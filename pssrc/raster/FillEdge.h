// The edges of the path filler: a straight segment or a y-monotonic cubic piece, cut to the window's
// rows. A line steps its crossing by a constant slope; a curve caches its x crossings at up to 300
// consecutive sample rows (no more rows than it spans), so an edge costs about a hundred bytes plus
// its cache and a path of millions of short edges stays small. Edges come from the MemoryPool and are
// owned by the filler's edge list they sit in. Coordinates are scaled device space.
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/PathSeg.h"
#include "pssrc/raster/SpanBatch.h"

class FillEdge : public PoolObject {
public:
    static constexpr int kCacheRows = 300;
    // Flags.
    static constexpr int kCacheValid = 0x01;
    static constexpr int kUpward = 0x02;       // counts −1 under the winding rule
    static constexpr int kEmpty = 0x04;        // to be deleted
    static constexpr int kFlat = 0x08;         // crosses no sample row
    static constexpr int kClippedLeft = 0x10;
    static constexpr int kClippedRight = 0x20;
    static constexpr int kCurve = 0x40;  // a CurveEdge, else a LineEdge
    // Wholly beyond a side of the window, by more than rounding can move a crossing: every crossing
    // lies beyond that side.
    static constexpr int kBeyondLeft = 0x80;
    static constexpr int kBeyondRight = 0x100;

    FillEdge* next = nullptr;
    FillEdge* prev = nullptr;
    int xmin = 0, xmax = 0;
    int firstRow = 0, lastRow = 0;
    double x0, x1, y0, y1;  // the window bounds
    int flags = 0;

    explicit FillEdge(const double inBounds[4])
        : x0(inBounds[0]), x1(inBounds[1]), y0(inBounds[2]), y1(inBounds[3]) {}
    virtual ~FillEdge() = default;

    // The x crossing at inRow: true with the value, false when the edge has none there. Chosen by
    // the kind flag rather than a virtual call: the sweep asks every active edge on every row.
    inline bool crossing(int inRow, double* outX);
    // The span of a flat edge on inRow; false when it lies outside the window.
    virtual bool horizontalSpan(int inRow, Span* outSpan) = 0;

protected:
    // Clamps [ioLeft, ioRight] to the window's x bounds, setting the clip and beyond flags.
    void clampX(double* ioLeft, double* ioRight);
};

class LineEdge : public FillEdge {
public:
    // The segment (xa, ya)-(xb, yb) cut to the window's rows; flags kEmpty when nothing is left.
    LineEdge(double inXa, double inYa, double inXb, double inYb, const double inBounds[4]);
    // xa + (row − ya) × slope from the upper point, on the rows ceil(ya)..floor(yb).
    bool crossing(int inRow, double* outX) {
        if (inRow < firstRow || inRow > lastRow) return false;
        *outX = mXa + (inRow - mYa) * mSlope;
        return true;
    }
    bool horizontalSpan(int inRow, Span* outSpan) override;

private:
    double mXa = 0, mYa = 0, mSlope = 0;  // the upper point and dx/dy
    double mSpan[2] = {0, 0};             // a flat edge's x extent
};

class CurveEdge : public FillEdge {
public:
    // A y-monotonic cubic piece that reaches the window's rows. The edge's rows and extent are those of
    // its part within them, but its crossings are those of the whole piece, as long as the piece
    // reaches less than kUncutRows beyond them: a window that cuts it (a band's) crosses each row where
    // a window that holds it whole does. A piece reaching further is cut, so that its crossings keep
    // their precision.
    static constexpr double kUncutRows = 1 << 24;
    CurveEdge(const Bezier3& inPiece, const double inBounds[4]);
    CurveEdge(const CurveEdge&) = delete;
    CurveEdge& operator=(const CurveEdge&) = delete;
    ~CurveEdge() override;
    bool crossing(int inRow, double* outX) {
        if (!(flags & kCacheValid) || inRow < mCacheRow || inRow >= mCacheRow + mCacheCount) {
            if (inRow < firstRow || inRow > lastRow || computeRows(inRow) == 0 || inRow >= mCacheRow + mCacheCount) {
                return false;
            }
        }
        *outX = mCache[inRow - mCacheRow];
        return true;
    }
    bool horizontalSpan(int inRow, Span* outSpan) override;

private:
    // Refills the cache from inRow; answers the number of rows filled (0 when none there).
    int computeRows(int inRow);

    Bezier3 mCurve;
    double mLeft = 0, mRight = 0;
    int mCacheRow = 0;    // the first row held in the cache
    int mCacheCount = 0;
    int mCacheSize = 0;   // rows the cache can hold
    double* mCache = nullptr;
    // The cache of a short curve (most glyph curves) lives in the edge: one allocation less per curve.
    static constexpr int kInlineRows = 24;
    double mInlineCache[kInlineRows];
};

bool FillEdge::crossing(int inRow, double* outX) {
    return (flags & kCurve) ? static_cast<CurveEdge*>(this)->crossing(inRow, outX)
                            : static_cast<LineEdge*>(this)->crossing(inRow, outX);
}
