// A 2-D affine map in double precision, the form a world transform (XFORM) takes inside the layer:
// x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
#pragma once

#include "platform/gdi/GdiRecords.h"

namespace platform::gdi {

struct AffineMap {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

    static AffineMap From(const XFORM& inForm) {
        return {inForm.eM11, inForm.eM12, inForm.eM21, inForm.eM22, inForm.eDx, inForm.eDy};
    }
    XFORM ToXForm() const {
        return {float(m11), float(m12), float(m21), float(m22), float(dx), float(dy)};
    }

    bool IsIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }
    // No rotation or skew: each axis maps onto itself.
    bool IsAxisAligned() const { return m12 == 0 && m21 == 0; }
    double Determinant() const { return m11 * m22 - m12 * m21; }

    double MapX(double inX, double inY) const { return inX * m11 + inY * m21 + dx; }
    double MapY(double inX, double inY) const { return inX * m12 + inY * m22 + dy; }

    // The inverse map; only for a map whose determinant is not 0.
    AffineMap Inverse() const {
        double theDet = Determinant();
        AffineMap theInv{m22 / theDet, -m12 / theDet, -m21 / theDet, m11 / theDet, 0, 0};
        theInv.dx = -(dx * theInv.m11 + dy * theInv.m21);
        theInv.dy = -(dx * theInv.m12 + dy * theInv.m22);
        return theInv;
    }
};

}  // namespace platform::gdi
