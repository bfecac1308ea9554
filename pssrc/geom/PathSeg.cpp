/*
 * Measures, cuts and intersects a straight segment held as two end points in doubles. A parameter
 * t runs from 0 at the first point to 1 at the second; eval turns it into a point for subSeg and
 * addCrossing, while the intercepts and split interpolate inline. The rise and width bits in flags
 * are a cache: methods that move an end set kStale, and extent runs calcExtents before it reads
 * the bits. New code that writes the coordinates must set kStale too.
 */
#include "pssrc/geom/PathSeg.h"

#include <algorithm>
#include <cmath>

#include "pssrc/base/StubReport.h"
#include "pssrc/geom/CrossingElem.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PathBBox.h"

PathSeg::PathSeg(const QPSPnt& inP0, const QPSPnt& inP1, int inDirection)
    : CvLine(kPathSeg, 0), x0(inP0.x), y0(inP0.y), x1(inP1.x), y1(inP1.y) {
    flags = static_cast<uint16_t>(kStale | (inDirection ? kDirection : 0));
}

void PathSeg::reverse() {
    std::swap(x0, x1);
    std::swap(y0, y1);
    flags |= kStale;
}

void PathSeg::transform(const QPSMatrix& inM) {
    double theP[2] = {x0, y0};
    inM.mul(theP, theP);
    x0 = theP[0];
    y0 = theP[1];
    theP[0] = x1;
    theP[1] = y1;
    inM.mul(theP, theP);
    x1 = theP[0];
    y1 = theP[1];
    flags |= kStale;
}

void PathSeg::addToBox(PathBBox* ioBox) {
    ioBox->addPoint(QPSPnt(x0, y0));
    ioBox->addPoint(QPSPnt(x1, y1));
}

void PathSeg::calcExtents() {
    // Only the cached bits are cleared, so kDirection survives. Equal coordinates leave their rise
    // bit clear; extent then picks the second end, which holds the same value.
    flags = static_cast<uint16_t>(flags & ~(kStale | kXRises | kYRises | kWide));
    if (x0 < x1) flags |= kXRises;
    if (y0 < y1) flags |= kYRises;
    if (std::fabs(x0 - x1) > std::fabs(y0 - y1)) flags |= kWide;
}

double PathSeg::extent(int inIndex, int inAxis) {
    if (flags & kStale) calcExtents();
    const bool theRises = flags & (inAxis ? kYRises : kXRises);
    // With x0 = 5 and x1 = 2 the rise bit is clear, so index 0 selects end 1 and answers 2, and
    // index 1 selects end 0 and answers 5.
    const int theEnd = (inIndex == 0) == theRises ? 0 : 1;
    return coord(theEnd, inAxis);
}

void PathSeg::flattenTo(PointSink* inSink) {
    inSink->firstPoint(QPSPnt(x0, y0));
    inSink->endPoint(QPSPnt(x1, y1));
}

void PathSeg::print(const char* inLabel) { std::printf("%s: %g, %g - %g, %g\n", inLabel, x0, y0, x1, y1); }

double PathSeg::xIntercept(double inY, double* outT) {
    const bool theFirstIsTop = y0 < y1;
    const double xa = theFirstIsTop ? x0 : x1, ya = theFirstIsTop ? y0 : y1;
    const double xb = theFirstIsTop ? x1 : x0, yb = theFirstIsTop ? y1 : y0;
    if (!(yb - ya > deviceTolerance())) {
        if (outT) *outT = theFirstIsTop ? 0 : 1;
        return xa;
    }
    // t counts from the first point, x from the smaller y: on (10, 4)-(0, 0) at y = 1, t is 0.75
    // and x is 2.5. inY is not checked, so a value beyond the ends extrapolates.
    if (outT) *outT = (inY - y0) / (y1 - y0);
    return xa + (inY - ya) * (xb - xa) / (yb - ya);
}

double PathSeg::yIntercept(double inX, double* outT) {
    // Outside the segment the answer is 0 and outT stays unwritten, so callers need inX within the
    // x range.
    if (inX < std::min(x0, x1) || inX > std::max(x0, x1)) {
        psMessagef("x: %g SEG: %g, %g - %g, %g\n", inX, x0, y0, x1, y1);
        return 0;
    }
    if (!(std::fabs(x1 - x0) > deviceTolerance())) {
        if (outT) *outT = 0;
        return y0;
    }
    const double theT = (inX - x0) / (x1 - x0);
    if (outT) *outT = theT;
    return y0 + theT * (y1 - y0);
}

int PathSeg::eval(double inT, double outP[2]) const {
    outP[0] = x0 + inT * (x1 - x0);
    outP[1] = y0 + inT * (y1 - y0);
    return 0;
}

// Swapped parameters give the same piece, which runs in this segment's direction. They are not
// clamped: values outside 0 to 1 extend the line. The caller receives the new element.
PathSeg* PathSeg::subSeg(double inA, double inB) {
    double theA[2], theB[2];
    eval(std::min(inA, inB), theA);
    eval(std::max(inA, inB), theB);
    PathSeg* thePiece = new PathSeg(*this);
    thePiece->x0 = theA[0];
    thePiece->y0 = theA[1];
    thePiece->x1 = theB[0];
    thePiece->y1 = theB[1];
    thePiece->flags |= kStale;
    return thePiece;
}

void PathSeg::setYRange(double inLo, double inHi) {
    // Only y moves, so the slope changes. A horizontal segment takes the second branch.
    if (y0 < y1) {
        y0 = inLo;
        y1 = inHi;
    } else {
        y0 = inHi;
        y1 = inLo;
    }
    flags |= kStale;
}

int PathSeg::crossing(int inAxis) { return coord(1, inAxis) > coord(0, inAxis) ? 1 : -1; }

int PathSeg::sameAs(const PathElem& inOther) {
    if (inOther.kind != kPathSeg) return 0;
    const PathSeg& theOther = static_cast<const PathSeg&>(inOther);
    const double theEps = deviceTolerance();
    return std::fabs(x0 - theOther.x0) <= theEps && std::fabs(y0 - theOther.y0) <= theEps &&
                   std::fabs(x1 - theOther.x1) <= theEps && std::fabs(y1 - theOther.y1) <= theEps
               ? 1
               : 0;
}

PathSeg* PathSeg::split(double inY, double* outT, QPSPnt* outP) {
    // Refusing a horizontal segment here keeps the division below from dividing by zero. A cut
    // exactly at an end is accepted and leaves one piece with no length.
    if (inY < std::min(y0, y1) || inY > std::max(y0, y1) || y0 == y1) return nullptr;
    const double theT = (inY - y0) / (y1 - y0);
    const double theX = x0 + theT * (x1 - x0);
    // The copy must precede the edits below, because it supplies the far end of the other part.
    // Cutting (0, 0)-(10, 10) at 4 leaves (0, 0)-(4, 4) here and (4, 4)-(10, 10) in the copy.
    PathSeg* theOther = new PathSeg(*this);
    if (y0 < y1) {  // this keeps the upper part (y at or below inY)
        theOther->x0 = theX;
        theOther->y0 = inY;
        x1 = theX;
        y1 = inY;
    } else {
        theOther->x1 = theX;
        theOther->y1 = inY;
        x0 = theX;
        y0 = inY;
    }
    flags |= kStale;
    theOther->flags |= kStale;
    if (outT) *outT = theT;
    if (outP) outP->set(theX, inY);
    return theOther;
}

double PathSeg::lineEquation(int inNormalise, double outABC[3]) const {
    const double a = y0 - y1, b = x1 - x0;
    const double theLen = std::hypot(a, b);
    outABC[0] = a;
    outABC[1] = b;
    outABC[2] = -(a * x0 + b * y0);
    // A segment without length has no normal, so its zero coefficients stay undivided. For (0,
    // 0)-(3, 4) the normalised result is −0.8, 0.6, 0 and the answer 5.
    if (inNormalise && theLen > 0) {
        for (int i = 0; i < 3; ++i) outABC[i] /= theLen;
    }
    return theLen;
}

int PathSeg::addCrossing(int inAxis, double inV, ElemList& ioList) const {
    const double theA = coord(0, inAxis), theB = coord(1, inAxis);
    if (inV < std::min(theA, theB) || inV > std::max(theA, theB)) return 0;
    const double theT = theA == theB ? 0 : std::clamp((inV - theA) / (theB - theA), 0.0, 1.0);
    CrossingElem* theCrossing = CrossingElem::appendNew(ioList);
    double theP[2];
    eval(theT, theP);
    // Storing inV itself removes the rounding of eval, so the crossing lies exactly on the
    // requested coordinate.
    theP[inAxis] = inV;
    theCrossing->t = theT;
    theCrossing->x = theP[0];
    theCrossing->y = theP[1];
    return 1;
}

int PathSeg::clipRange(double inA, double inB, int inAxis) {
    double* theC0 = inAxis ? &y0 : &x0;
    double* theC1 = inAxis ? &y1 : &x1;
    double* theO0 = inAxis ? &x0 : &y0;
    double* theO1 = inAxis ? &x1 : &y1;
    const double theLo = std::min(*theC0, *theC1), theHi = std::max(*theC0, *theC1);
    if (theHi < inA || theLo > inB || !(theLo == theLo) || !(theHi == theHi)) return 0;
    // Both ends are interpolated from these saved values, so moving the first cannot bend the line
    // used for the second. Clipping (0, 0)-(10, 20) to x from 2 to 5 gives (2, 4)-(5, 10).
    const double c0 = *theC0, c1 = *theC1, o0 = *theO0, o1 = *theO1;
    auto theAt = [&](double inV) { return c1 == c0 ? o0 : o0 + (inV - c0) * (o1 - o0) / (c1 - c0); };
    if (c0 < inA) { *theO0 = theAt(inA); *theC0 = inA; }
    if (c0 > inB) { *theO0 = theAt(inB); *theC0 = inB; }
    if (c1 < inA) { *theO1 = theAt(inA); *theC1 = inA; }
    if (c1 > inB) { *theO1 = theAt(inB); *theC1 = inB; }
    flags |= kStale;
    return 1;
}
