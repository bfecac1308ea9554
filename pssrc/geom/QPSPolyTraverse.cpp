/*
 * Turns whole shapes into the elementary virtual calls, so a consumer that overrides only mto,
 * lto, b2to and b3to also receives polygons, circles, rectangles and flattened cubics. Flattening
 * starts from cur, which none of these methods update, so the consumer must keep it current.
 */
#include "pssrc/geom/QPSPolyTraverse.h"

#include <cmath>
#include <numbers>

#include "pssrc/geom/Bezier3.h"

void QPSPolyTraverse::loop(const QPSPnt* inPts, int inCount) {
    if (inCount < 3) return;
    mto(inPts[0], 1);
    for (int i = 1; i < inCount; ++i) lto(inPts[i]);
    lto(inPts[0]);
}

void QPSPolyTraverse::circ(const QPSMatrix& inM) {
    const double s = std::sin(std::numbers::pi / 4), c = std::cos(std::numbers::pi / 4);
    const double t = std::tan(std::numbers::pi / 8);
    const double k = 4.0 / 3.0 * std::tan(std::numbers::pi / 16);
    QPSPnt p(1, 0), theMapped;
    inM.mul(p, &theMapped);
    mto(theMapped, 1);
    // Each step turns p by 45° on the unit circle and maps the points only afterwards. The
    // quadratic control is where the tangents at both ends meet: from (1, 0) it is (1, 0.414). The
    // cubic controls lie k, about 0.265, along those tangents, forward from p and back from q.
    for (int i = 0; i < 8; ++i) {
        const QPSPnt q(p.x * c - p.y * s, p.x * s + p.y * c);
        QPSPnt theEnd;
        inM.mul(q, &theEnd);
        if (travFlags & kQuadratic) {
            QPSPnt theControl;
            inM.mul(QPSPnt(p.x - p.y * t, p.y + p.x * t), &theControl);
            b2to(theControl, theEnd);
        } else {
            QPSPnt theC1, theC2;
            inM.mul(QPSPnt(p.x - k * p.y, p.y + k * p.x), &theC1);
            inM.mul(QPSPnt(q.x + k * q.y, q.y - k * q.x), &theC2);
            b3to(theC1, theC2, theEnd);
        }
        p = q;
    }
}

void QPSPolyTraverse::rect(const double* inCorner, const double* inSize) {
    const double x = inCorner[0], y = inCorner[1], w = inSize[0], h = inSize[1];
    start(1);
    mto(inCorner, 1);
    const double thePoints[4][2] = {{x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
    for (const auto& theP : thePoints) lto(theP);
}

namespace {

void flattenCubic(QPSPolyTraverse& ioOut, const Bezier3& inCurve, double inTolerance, int inDepth) {
    if (inDepth >= 10 || inCurve.isFlat(inTolerance)) {
        ioOut.lto(inCurve.p3);
        return;
    }
    Bezier3 theFirst(inCurve), theSecond;
    theFirst.splitHalf(&theSecond);
    // Only end points are emitted, so the first half must go before the second to keep the lines
    // in curve order.
    flattenCubic(ioOut, theFirst, inTolerance, inDepth + 1);
    flattenCubic(ioOut, theSecond, inTolerance, inDepth + 1);
}

}  // namespace

void QPSPolyTraverse::evalB3(const double* inC1, const double* inC2, const double* inP, double inTolerance) {
    flattenCubic(*this, Bezier3(cur, inC1, inC2, inP), inTolerance, 0);
}
