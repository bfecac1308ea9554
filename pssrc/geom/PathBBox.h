// The bounding box of paths, clips, images, shadings and display-list items: the smallest and the
// largest corner and whether the box holds any point. A plain value.
#pragma once

#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

// A rectangle record with the two x values first: {x0, x1, y0, y1}.
struct RectRecord {
    double x0, x1, y0, y1;
};

class PathBBox {
public:
    double x0 = 0, y0 = 0;  // the smallest corner
    double x1 = 0, y1 = 0;  // the largest corner
    int valid = 0;          // 1 when the box holds at least one point; else the corners mean nothing

    void clear() { x0 = y0 = x1 = y1 = 0; valid = 0; }
    // The corners as given, not ordered.
    void set(const QPSPnt& inLo, const QPSPnt& inHi);
    // The ordered corners of two points.
    void setPoints(const QPSPnt& inA, const QPSPnt& inB);
    void setRect(const RectRecord& inRect);
    void addPoint(const QPSPnt& inP);
    void addBox(const QPSPnt& inLo, const QPSPnt& inHi);
    void addRect(const RectRecord& inRect);
    // This box cut to inOther; not valid when they do not meet or inOther is not valid.
    void intersect(const PathBBox& inOther);
    int get(double* outLo, double* outHi) const;
    int getPnts(QPSPnt* outLo, QPSPnt* outHi) const;
    // {x0, x1, y0, y1}: x0 and y0 truncated toward zero, x1 and y1 as trunc(ceil(v) + 0.5).
    int getIntRect(int outRect[4]) const;
    // (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    void corners(double outCorners[8]) const;
    // The box of the four corners mapped through inM (its linear part when inDistances is nonzero).
    void transform(const QPSMatrix& inM, int inDistances);
};
