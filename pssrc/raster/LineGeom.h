// An ellipse given as the unit circle mapped through a matrix: its x and y ranges and the span it
// covers on any horizontal line. The scan converters fill circles under a transformation with it.
#pragma once

#include "pssrc/geom/QPSMatrix.h"

class LineGeom {
public:
    // The matrix plus an optional offset to its translation; 0 when the matrix cannot be inverted or
    // is not finite (an ellipse that then covers nothing).
    int set(const QPSMatrix& inM, const double* inOffset = nullptr);
    void xRange(double outRange[2]) const;
    void yRange(double outRange[2]) const;
    // The x interval of the ellipse on row inY; false when the row misses it.
    bool intersect(double inY, double outX[2]) const;

private:
    QPSMatrix mM, mI;
    double mDx = 0, mDy = 0;  // unit vector along (I.a, I.b)
    double mHalf = 0;         // the half width
    double mStart = 0;        // M.e − 2·half
    bool mValid = false;
};
