// The pen of a wide line in device space. A line is stroked with a circle of half the line width in
// user space, so in device space the pen is that circle mapped by the current matrix's linear part: an
// ellipse, turned and stretched as the matrix turns and stretches the page.
//
// Pen space is user space scaled so that the pen is the unit circle. Where the matrix turns the plane
// over, pen space is user space reflected (the circle does not change), so that a figure built in pen
// space keeps its turning direction in device space. A singular or non-finite matrix is replaced by
// one a billionth away that can be inverted. A plain value.
#pragma once

#include "pssrc/geom/QPSMatrix.h"

class StrokePen {
public:
    // The circle of radius 0.5 in device space.
    StrokePen() = default;
    // The circle of radius inHalfWidth in the space inCtm maps from.
    StrokePen(const QPSMatrix& inCtm, double inHalfWidth);
    // A circle of radius inRadius device pixels, its user space the device's.
    static StrokePen circle(double inRadius) { return StrokePen(QPSMatrix(MATINIT_Ident), inRadius); }

    // Whether the pen paints anything: a positive, finite half width.
    bool hasWidth() const;
    // The device offset of a pen-space vector, and the pen-space vector of a device offset.
    QPSPnt toDevice(const QPSPnt& inV) const;
    QPSPnt toPen(const QPSPnt& inD) const;
    // The unit pen-space normal of a segment running along device offset inD: its pen-space direction
    // t turned to (t.y, −t.x). Answers 0 (and a zero normal) for an offset of no length.
    int normalOf(const QPSPnt& inD, QPSPnt* outNormal) const;
    // The device normal of the pen-space half plane v · inK ≥ 0.
    QPSPnt planeNormal(const QPSPnt& inK) const;
    // The user-space length of a device offset (for dash patterns).
    double userLength(const QPSPnt& inD) const;
    // The greatest device length of a unit of user space.
    double stretch() const;
    // The pen's half extents along device x and y.
    QPSPnt extent() const;
    // The pen centred at inAt: the matrix mapping the unit circle onto it.
    QPSMatrix at(const QPSPnt& inAt) const;

private:
    double a = 1, b = 0, c = 0, d = 1;      // user to device, QPSMatrix's order: (a·x + c·y, b·x + d·y)
    double ia = 1, ib = 0, ic = 0, id = 1;  // its inverse
    double mHalfWidth = 0.5;
};
