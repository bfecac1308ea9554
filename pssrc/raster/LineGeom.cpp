/*
 * Finds where a device row crosses an ellipse by carrying the row back into the unit circle's
 * space. set comes first: it stores the matrix, its inverse and the direction a row takes there,
 * which yRange and intersect rely on.
 */
#include "pssrc/raster/LineGeom.h"

#include <cmath>

int LineGeom::set(const QPSMatrix& inM, const double* inOffset) {
    mM = inM;
    if (inOffset) {
        mM.e += inOffset[0];
        mM.f += inOffset[1];
    }
    mM.setFlags();
    mValid = mI.invert(mM) != 0;
    for (int i = 0; i < 6 && mValid; ++i) mValid = std::isfinite(mM[i]) && std::isfinite(mI[i]);
    if (!mValid) return 0;
    const double theLen = std::hypot(mI.a, mI.b);
    mDx = mI.a / theLen;
    mDy = mI.b / theLen;
    // The matrix maps (mDx, mDy) to a horizontal vector of this length, so mHalf turns circle
    // lengths into device x: a = d = 2, b = c = 0 gives 2.
    mHalf = std::fabs(mDx * mM.a + mDy * mM.c);
    mStart = mM.e - 2 * mHalf;
    return 1;
}

// The x reach of the mapped unit circle is hypot(a, c) (the half width of a row through the centre,
// mHalf, is smaller for a skewed ellipse).
void LineGeom::xRange(double outRange[2]) const {
    const double theHalf = std::hypot(mM.a, mM.c);
    outRange[0] = mM.e - theHalf;
    outRange[1] = mM.e + theHalf;
}

void LineGeom::yRange(double outRange[2]) const {
    const double theHalf = std::fabs(mDx * mM.d - mDy * mM.b);
    outRange[0] = mM.f - theHalf;
    outRange[1] = mM.f + theHalf;
}

bool LineGeom::intersect(double inY, double outX[2]) const {
    if (!mValid) return false;
    const double thePoint[2] = {mStart, inY};
    double theUV[2];
    mI.mul(thePoint, theUV);
    const double c = theUV[0] * mDx + theUV[1] * mDy;
    // theD is the squared half chord. With that matrix, e = 10 and f = 0, row 0 starts at x = 6: c
    // = -2, theD = 1, and the span is 8 to 12.
    const double theD = 1 - (theUV[0] * theUV[0] + theUV[1] * theUV[1]) + c * c;
    // Written this way round so that a NaN is refused too.
    if (!(theD >= 0)) return false;
    const double theRoot = mHalf * std::sqrt(theD);
    outX[0] = mStart - c * mHalf - theRoot;
    outX[1] = mStart - c * mHalf + theRoot;
    return true;
}
