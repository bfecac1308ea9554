/*
 * Composes and applies 2D affine maps in single precision, treating points as row vectors, so a
 * matrix concatenated later acts later. TransformPoint does the mapping for the rounding and
 * rectangle methods. Skewing and rotating build a small matrix and pass it to Concat between two
 * shifts that bring the pivot to the origin and back. MapTriangle chains SetFromPoints, Invert and
 * Concat on local matrices.
 */
#include "Utilities/Geometry/AffineMatrix.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees to radians, as the placement code has always computed it.
constexpr double kRadiansPerDegree = 0.017453292519944444;

}  // namespace

void AffineMatrix::SetIdentity() {
    *this = AffineMatrix{};
}

// An exact comparison: a matrix that returns to the identity with a tiny rounding error, such as a
// = 0.9999999, is not the identity here.
bool AffineMatrix::IsIdentity() const {
    return *this == AffineMatrix{};
}

// Coordinates beyond 2^24 lose their lowest bits in the conversion to float: 16777217 becomes
// 16777216.
void AffineMatrix::TransformPoint(int32_t inX, int32_t inY, float& outX, float& outY) const {
    const float theX = static_cast<float>(inX);
    const float theY = static_cast<float>(inY);
    outX = a * theX + c * theY + tx;
    outY = b * theX + d * theY + ty;
}

void AffineMatrix::TransformPointRounded(int32_t inX, int32_t inY, int32_t& outX, int32_t& outY) const {
    float theX = 0.0f;
    float theY = 0.0f;
    TransformPoint(inX, inY, theX, theY);
    outX = RoundHalfAway(theX);
    outY = RoundHalfAway(theY);
}

IntRect AffineMatrix::TransformRect(int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) const {
    const int32_t theCorners[4][2] = {{inLeft, inTop}, {inRight, inTop}, {inLeft, inBottom}, {inRight, inBottom}};
    IntRect theRect;
    for (int i = 0; i < 4; ++i) {
        int32_t theX = 0;
        int32_t theY = 0;
        TransformPointRounded(theCorners[i][0], theCorners[i][1], theX, theY);
        // The first corner starts the bounds; starting from a zero rectangle would wrongly draw
        // the origin in. For a = 0, b = 1, c = -1, d = 0 the rectangle (0, 0, 10, 20) has the
        // corners (0, 0), (0, 10), (-20, 0), (-20, 10) and gives (-20, 0, 0, 10).
        if (i == 0) {
            theRect = {theX, theY, theX, theY};
        } else {
            theRect.left = std::min(theRect.left, theX);
            theRect.top = std::min(theRect.top, theY);
            theRect.right = std::max(theRect.right, theX);
            theRect.bottom = std::max(theRect.bottom, theY);
        }
    }
    return theRect;
}

IntRect AffineMatrix::TransformRect(const IntRect& inRect) const {
    return TransformRect(inRect.left, inRect.top, inRect.right, inRect.bottom);
}

void AffineMatrix::Concat(const AffineMatrix& inM) {
    // The copy is needed because the fields are overwritten one by one while later lines still
    // need the old values.
    const AffineMatrix theOld = *this;
    a = theOld.a * inM.a + theOld.b * inM.c;
    b = theOld.a * inM.b + theOld.b * inM.d;
    c = theOld.c * inM.a + theOld.d * inM.c;
    d = theOld.c * inM.b + theOld.d * inM.d;
    tx = theOld.tx * inM.a + theOld.ty * inM.c + inM.tx;
    ty = theOld.tx * inM.b + theOld.ty * inM.d + inM.ty;
}

// Only a determinant of exactly 0 is refused, so a nearly singular matrix yields very large
// values. With a = 2, d = 4, tx = 10, ty = 8 the determinant is 8 and the inverse has a = 0.5, d =
// 0.25, tx = -5, ty = -2, which takes (10, 8) back to (0, 0).
bool AffineMatrix::Invert() {
    const float theDet = a * d - b * c;
    if (theDet == 0.0f) return false;
    const AffineMatrix theOld = *this;
    a = theOld.d / theDet;
    b = -theOld.b / theDet;
    c = -theOld.c / theDet;
    d = theOld.a / theDet;
    tx = (theOld.c * theOld.ty - theOld.d * theOld.tx) / theDet;
    ty = (theOld.b * theOld.tx - theOld.a * theOld.ty) / theDet;
    return true;
}

void AffineMatrix::Translate(float inDX, float inDY) {
    tx += inDX;
    ty += inDY;
}

void AffineMatrix::ScaleAbout(float inSX, float inSY, float inPX, float inPY) {
    a *= inSX;
    b *= inSX;
    c *= inSY;
    d *= inSY;
    // The offset's distance from the pivot is scaled: tx = 30 with pivot 10 and factor 2 gives 10
    // + 2 * 20 = 50.
    tx = inPX + inSX * (tx - inPX);
    ty = inPY + inSY * (ty - inPY);
}

// The skew adds inKX * y to x and inKY * x to y, both measured from the pivot, which stays fixed.
// From the identity, inKX = 0.5 about (0, 10) ends with c = 0.5 and tx = -5, so (0, 10) maps to
// itself.
void AffineMatrix::SkewAbout(float inKX, float inKY, float inPX, float inPY) {
    tx -= inPX;
    ty -= inPY;
    AffineMatrix theSkew;
    theSkew.b = inKY;
    theSkew.c = inKX;
    Concat(theSkew);
    tx += inPX;
    ty += inPY;
}

// A positive angle turns the x axis toward the y axis, which looks clockwise where y grows
// downward. Sine and cosine are computed in double and narrowed once.
void AffineMatrix::RotateAbout(double inDegrees, float inPX, float inPY) {
    const double theRadians = inDegrees * kRadiansPerDegree;
    const float theCos = static_cast<float>(std::cos(theRadians));
    const float theSin = static_cast<float>(std::sin(theRadians));
    tx -= inPX;
    ty -= inPY;
    AffineMatrix theRotation;
    theRotation.a = theCos;
    theRotation.b = theSin;
    theRotation.c = -theSin;
    theRotation.d = theCos;
    Concat(theRotation);
    tx += inPX;
    ty += inPY;
}

// Halves round upward here, unlike in TransformPointRounded: -2.5 becomes -2, not -3. A shift of
// 0.4 still preserves a small rectangle, a shift of 0.5 does not.
bool AffineMatrix::PreservesRect(const IntRect& inRect) const {
    const int32_t theCorners[4][2] = {{inRect.left, inRect.top}, {inRect.right, inRect.top},
                                      {inRect.left, inRect.bottom}, {inRect.right, inRect.bottom}};
    for (const auto& theCorner : theCorners) {
        float theX = 0.0f;
        float theY = 0.0f;
        TransformPoint(theCorner[0], theCorner[1], theX, theY);
        // Rounded to the nearest pixel; floor rather than truncation so that negative corners round too.
        if (ClampToInt32(std::floor(double{theX} + 0.5)) != theCorner[0] ||
            ClampToInt32(std::floor(double{theY} + 0.5)) != theCorner[1])
            return false;
    }
    return true;
}

bool AffineMatrix::SetFromPoints(float inX0, float inY0, float inX1, float inY1, float inX2, float inY2) {
    tx = inX0;
    ty = inY0;
    a = inX1 - inX0;
    b = inY1 - inY0;
    c = inX2 - inX0;
    d = inY2 - inY0;
    // The two edge vectors from the first point are parallel, or one is zero, exactly when these
    // products are equal; the comparison has no tolerance.
    return b * c != a * d;
}

// Goes from the source triangle to the unit triangle by the inverse, then on to the destination. A
// degenerate source returns early and leaves this matrix unchanged; a degenerate destination still
// stores the result and answers false.
bool AffineMatrix::MapTriangle(const FloatPoint inSource[3], const FloatPoint inDest[3]) {
    AffineMatrix theSource;
    if (!theSource.SetFromPoints(inSource[0].x, inSource[0].y, inSource[1].x, inSource[1].y, inSource[2].x,
                                 inSource[2].y) ||
        !theSource.Invert())
        return false;
    AffineMatrix theDest;
    const bool theDestSound = theDest.SetFromPoints(inDest[0].x, inDest[0].y, inDest[1].x, inDest[1].y,
                                                    inDest[2].x, inDest[2].y);
    theSource.Concat(theDest);
    *this = theSource;
    return theDestSound;
}
