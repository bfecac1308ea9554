#include "pssrc/geom/StrokePen.h"

#include <algorithm>
#include <cmath>

StrokePen::StrokePen(const QPSMatrix& inCtm, double inHalfWidth)
    : a(inCtm.a), b(inCtm.b), c(inCtm.c), d(inCtm.d), mHalfWidth(inHalfWidth) {
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d)) a = b = c = d = 0;
    const double theSize = std::hypot(std::hypot(a, b), std::hypot(c, d));
    const double theNudge = 1e-9 * (theSize > 0 ? theSize : 1);
    if (!(std::fabs(a * d - b * c) > theNudge * theSize)) {
        // Singular (of rank one at most): adding a small multiple of the identity or of the quarter
        // turn keeps it invertible, whichever the rank-one part leans towards.
        const double theByIdentity = (a + theNudge) * (d + theNudge) - b * c;
        const double theByTurn = a * d - (b + theNudge) * (c - theNudge);
        if (std::fabs(theByIdentity) >= std::fabs(theByTurn)) {
            a += theNudge;
            d += theNudge;
        } else {
            b += theNudge;
            c -= theNudge;
        }
    }
    if (a * d - b * c < 0) {
        c = -c;
        d = -d;
    }
    const double theDet = a * d - b * c;
    ia = d / theDet;
    ib = -b / theDet;
    ic = -c / theDet;
    id = a / theDet;
}

bool StrokePen::hasWidth() const { return mHalfWidth > 0 && std::isfinite(mHalfWidth); }

QPSPnt StrokePen::toDevice(const QPSPnt& inV) const {
    return {mHalfWidth * (a * inV.x + c * inV.y), mHalfWidth * (b * inV.x + d * inV.y)};
}

QPSPnt StrokePen::toPen(const QPSPnt& inD) const {
    return {(ia * inD.x + ic * inD.y) / mHalfWidth, (ib * inD.x + id * inD.y) / mHalfWidth};
}

int StrokePen::normalOf(const QPSPnt& inD, QPSPnt* outNormal) const {
    // The scale of pen space does not change a direction: the user-space one serves.
    const QPSPnt t(ia * inD.x + ic * inD.y, ib * inD.x + id * inD.y);
    outNormal->set(t.y, -t.x);
    if (outNormal->norm(nullptr)) return 1;
    outNormal->set(0.0, 0.0);
    return 0;
}

QPSPnt StrokePen::planeNormal(const QPSPnt& inK) const {
    // The inverse's transpose: (p − centre) · n = toPen(p − centre) · inK, up to the half width.
    return {ia * inK.x + ib * inK.y, ic * inK.x + id * inK.y};
}

double StrokePen::userLength(const QPSPnt& inD) const {
    return std::hypot(ia * inD.x + ic * inD.y, ib * inD.x + id * inD.y);
}

double StrokePen::stretch() const {
    // The larger singular value of the linear part.
    const double p = a * a + b * b + c * c + d * d, q = a * d - b * c;
    return std::sqrt((p + std::sqrt(std::max(0.0, p * p - 4 * q * q))) / 2);
}

QPSPnt StrokePen::extent() const { return {mHalfWidth * std::hypot(a, c), mHalfWidth * std::hypot(b, d)}; }

QPSMatrix StrokePen::at(const QPSPnt& inAt) const {
    QPSMatrix thePen;
    thePen.set(mHalfWidth * a, mHalfWidth * b, mHalfWidth * c, mHalfWidth * d, inAt.x, inAt.y);
    return thePen;
}
