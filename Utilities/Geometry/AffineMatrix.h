// The single-precision 2D affine matrix with which placements are composed: a point (x, y) maps to
// (a x + c y + tx, b x + d y + ty). A plain value: copy it freely; safe on any thread.
#pragma once

#include "Utilities/Geometry/IntRect.h"
#include "platform/gdi/GdiRecords.h"

class AffineMatrix {
public:
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;

    void SetIdentity();
    void Copy(const AffineMatrix& inOther) { *this = inOther; }
    bool IsIdentity() const;

    void TransformPoint(int32_t inX, int32_t inY, float& outX, float& outY) const;
    // The mapped point rounded half away from zero (clamped to the 32-bit range).
    void TransformPointRounded(int32_t inX, int32_t inY, int32_t& outX, int32_t& outY) const;
    // The bounding rectangle of the four mapped corners (left, top), (right, top), (left, bottom),
    // (right, bottom), each rounded.
    IntRect TransformRect(int32_t inLeft, int32_t inTop, int32_t inRight, int32_t inBottom) const;
    IntRect TransformRect(const IntRect& inRect) const;

    // This matrix followed by inM.
    void Concat(const AffineMatrix& inM);
    // False, and the matrix unchanged, when it is singular.
    bool Invert();
    void Translate(float inDX, float inDY);
    void ScaleAbout(float inSX, float inSY, float inPX, float inPY);
    void SkewAbout(float inKX, float inKY, float inPX, float inPY);
    void RotateAbout(double inDegrees, float inPX, float inPY);

    // True when each corner of the rectangle maps onto itself after rounding to the nearest pixel.
    bool PreservesRect(const IntRect& inRect) const;

    // The matrix that maps (0,0), (1,0), (0,1) to the three points; false when they are collinear (the
    // matrix is set all the same).
    bool SetFromPoints(float inX0, float inY0, float inX1, float inY1, float inX2, float inY2);
    // The matrix that maps the source triangle onto the destination triangle; false when either is
    // degenerate.
    bool MapTriangle(const FloatPoint inSource[3], const FloatPoint inDest[3]);

    // The same matrix as a world transform: both are single precision, so nothing is rounded.
    platform::gdi::XFORM ToXForm() const { return {a, b, c, d, tx, ty}; }

    friend bool operator==(const AffineMatrix&, const AffineMatrix&) = default;
};
