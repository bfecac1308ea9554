/*
 * Measures, cuts, crosses and flattens one cubic segment held as four points. Cuts are made by
 * repeated interpolation between the points, while crossings and extremes come from the Bernstein
 * helpers applied to one coordinate at a time. extent and tightExtent share one cache whose
 * meaning the flag bits tell, so the methods that cut, transform or clamp the curve drop those
 * bits afterwards. Flattening recurses by halving until isFlat agrees or a depth bound ends it;
 * rowCrossings halves on a stack of its own without creating elements.
 */
#include "pssrc/geom/Bezier3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pssrc/base/CpuClones.h"
#include "pssrc/geom/Bernstein.h"
#include "pssrc/geom/CrossingElem.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PathBBox.h"
#include "pssrc/geom/QPSPolyTraverse.h"

namespace {

// Halving deeper than this gives pieces below any device's resolution; it bounds the work that a
// curve with huge or non-finite coordinates (which never become flat) can cause.
constexpr int kMaxHalvingDepth = 16;

QPSPnt mid(const QPSPnt& inA, const QPSPnt& inB) { return QPSPnt((inA.x + inB.x) / 2, (inA.y + inB.y) / 2); }

// The four points alone: the row crossings halve curves thousands of times per glyph, and a bare
// copy costs a fraction of an element's.
struct Cubic {
    QPSPnt p[4];
};

// ioFirst keeps parameters 0..0.5, outSecond receives 0.5..1.
void halve(Cubic& ioFirst, Cubic& outSecond) {
    const QPSPnt m01 = mid(ioFirst.p[0], ioFirst.p[1]), m12 = mid(ioFirst.p[1], ioFirst.p[2]),
                 m23 = mid(ioFirst.p[2], ioFirst.p[3]);
    const QPSPnt m012 = mid(m01, m12), m123 = mid(m12, m23);
    const QPSPnt m = mid(m012, m123);
    outSecond.p[0] = m;
    outSecond.p[1] = m123;
    outSecond.p[2] = m23;
    outSecond.p[3] = ioFirst.p[3];
    ioFirst.p[1] = m01;
    ioFirst.p[2] = m012;
    ioFirst.p[3] = m;
}

}  // namespace

Bezier3* Bezier3::dup() {
    Bezier3* theCopy = new Bezier3(*this);
    // With no cache bit set the four numbers mean nothing, so the copy gets zeros instead of
    // leftovers. The caller owns the copy.
    if (!(flags & kCacheBits)) std::fill(theCopy->cache, theCopy->cache + 4, 0.0);
    return theCopy;
}

void Bezier3::reverse() {
    // Running the curve backwards changes neither its hull nor its tight extent, so the cache
    // stays valid.
    std::swap(p0, p3);
    std::swap(p1, p2);
}

void Bezier3::snapEnds() {
    p0.x = snapToGrid(p0.x, 0.25);
    p0.y = snapToGrid(p0.y, 0.25);
    p3.x = snapToGrid(p3.x, 0.25);
    p3.y = snapToGrid(p3.y, 0.25);
}

void Bezier3::transform(const QPSMatrix& inM) {
    inM.mul(p0, &p0);
    inM.mul(p1, &p1);
    inM.mul(p2, &p2);
    inM.mul(p3, &p3);
    clearCache();
}

// The controls are added too, so the box covers the hull and can be larger than the curve itself.
void Bezier3::addToBox(PathBBox* ioBox) {
    ioBox->addPoint(p0);
    ioBox->addPoint(p1);
    ioBox->addPoint(p2);
    ioBox->addPoint(p3);
}

void Bezier3::coords(int inAxis, double outC[4]) const {
    outC[0] = p0[inAxis];
    outC[1] = p1[inAxis];
    outC[2] = p2[inAxis];
    outC[3] = p3[inAxis];
}

// inIndex 0 asks for the smallest and 1 for the largest value; extent(1, 1) reads slot 3, the
// largest y.
double Bezier3::extent(int inIndex, int inAxis) {
    const uint16_t theHull = inAxis ? kHullY : kHullX;
    const uint16_t theTight = inAxis ? kTightY : kTightX;
    if (!(flags & theHull)) {
        double theC[4];
        coords(inAxis, theC);
        cache[inAxis] = *std::min_element(theC, theC + 4);
        cache[2 + inAxis] = *std::max_element(theC, theC + 4);
        // Hull and tight extent of an axis occupy the same two slots, so storing one must withdraw
        // the other's bit, or tightExtent would return hull values.
        flags = static_cast<uint16_t>((flags | theHull) & ~theTight);
    }
    return cache[2 * inIndex + inAxis];
}

double Bezier3::tightExtent(int inIndex, int inAxis) {
    const uint16_t theHull = inAxis ? kHullY : kHullX;
    const uint16_t theTight = inAxis ? kTightY : kTightX;
    if (!(flags & theTight)) {
        double theC[4];
        coords(inAxis, theC);
        // The extremes lie at the ends or where the derivative is zero. For y values 0, 3, 3, 0
        // the derivative 3, 0, -3 has its root at 0.5, where y is 2.25: the tight maximum is 2.25,
        // the hull's 3.
        double theLo = std::min(theC[0], theC[3]), theHi = std::max(theC[0], theC[3]);
        const double theDerivative[3] = {theC[1] - theC[0], theC[2] - theC[1], theC[3] - theC[2]};
        double theRoots[3];
        const int theCount = bernsteinRoots(theDerivative, 2, theRoots);
        for (int i = 0; i < theCount; ++i) {
            const double theV = bernsteinEval(theRoots[i], theC, 3);
            theLo = std::min(theLo, theV);
            theHi = std::max(theHi, theV);
        }
        cache[inAxis] = theLo;
        cache[2 + inAxis] = theHi;
        flags = static_cast<uint16_t>((flags | theTight) & ~theHull);
    }
    return cache[2 * inIndex + inAxis];
}

void Bezier3::flattenTo(PointSink* inSink) { flattenTo(inSink, 0); }

void Bezier3::flattenTo(PointSink* inSink, int inDepth) const {
    // The first half is walked before the second, so pieces reach the sink in curve order;
    // neighbouring pieces both send the point they share.
    if (inDepth >= kMaxHalvingDepth || isFlat(1.0)) {
        inSink->firstPoint(p0);
        inSink->endPoint(p3);
        return;
    }
    Bezier3 theFirst(*this), theSecond;
    theFirst.splitHalf(&theSecond);
    theFirst.flattenTo(inSink, inDepth + 1);
    theSecond.flattenTo(inSink, inDepth + 1);
}

void Bezier3::print(const char* inLabel) {
    std::printf("%s: (%g %g, %g %g, %g %g, %g %g)\n", inLabel, p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

void Bezier3::dump(std::FILE* inFile) {
    if (!inFile) return;
    const uint16_t theHead[2] = {kind, flags};
    std::fwrite(theHead, sizeof theHead, 1, inFile);
    const QPSPnt thePoints[4] = {p0, p1, p2, p3};
    std::fwrite(thePoints, sizeof thePoints, 1, inFile);
    // Only the low 32 bits of the owner's address are written, which keeps the field four bytes
    // wide on 64-bit platforms; it marks the owner but cannot be turned back into a pointer there.
    const uint32_t theOwner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(owner));
    std::fwrite(&theOwner, sizeof theOwner, 1, inFile);
}

int Bezier3::eval(double inT, double outP[2]) const {
    double theC[4];
    coords(0, theC);
    outP[0] = bernsteinEval(inT, theC, 3);
    coords(1, theC);
    outP[1] = bernsteinEval(inT, theC, 3);
    return 0;
}

// Only the end values are tested for a bracket, so the curve should be monotonic in y. With y
// values 0, 3, 3, 0 and inY 1 both ends give -1 and the answer is 0, although the arch passes
// through 1 twice.
int Bezier3::findY(double inY, double* outT) const {
    const double theC[4] = {p0.y - inY, p1.y - inY, p2.y - inY, p3.y - inY};
    return bernsteinBisect(0, 1, theC[0], theC[3], theC, 3, outT);
}

double Bezier3::xIntercept(double inY) {
    if (inY < extent(0, 1) || inY > extent(1, 1)) return 0;
    double theT;
    if (findY(inY, &theT)) {
        double theP[2];
        eval(theT, theP);
        return theP[0];
    }
    // The hull can reach further than the ends, so inY may pass the first test and still find no
    // bracket; the nearer end then stands in.
    return std::fabs(p0.y - inY) < std::fabs(p3.y - inY) ? p0.x : p3.x;
}

double Bezier3::yIntercept(double inX, double* outT) {
    ElemList theCrossings;
    // Roots come in ascending parameter order, so the first crossing appended is the earliest
    // along the curve. Without a crossing the answer is 0 and *outT is left alone.
    if (!addCrossings(0, inX, theCrossings)) return 0;
    const CrossingElem* theFirst = static_cast<const CrossingElem*>(theCrossings.head);
    if (outT) *outT = theFirst->t;
    return theFirst->y;
}

int Bezier3::addCrossings(int inAxis, double inV, ElemList& ioList) {
    double theC[4];
    coords(inAxis, theC);
    for (double& theV : theC) theV -= inV;
    double theRoots[3];
    const int theCount = bernsteinRoots(theC, 3, theRoots);
    for (int i = 0; i < theCount; ++i) {
        CrossingElem* theCrossing = CrossingElem::appendNew(ioList);
        double theP[2];
        eval(theRoots[i], theP);
        // Bisection stops within a tolerance, so the coordinate that was searched for is set to
        // its exact value.
        theP[inAxis] = inV;
        theCrossing->t = theRoots[i];
        theCrossing->x = theP[0];
        theCrossing->y = theP[1];
    }
    return theCount;
}

void Bezier3::splitAt(double inT, Bezier3* outLeft, Bezier3* outRight) const {
    const QPSPnt m01(inT, p0, p1), m12(inT, p1, p2), m23(inT, p2, p3);
    const QPSPnt m012(inT, m01, m12), m123(inT, m12, m23);
    const QPSPnt m(inT, m012, m123);
    // The ends are copied before anything is written, so outLeft or outRight may be this curve
    // itself. The owner is not passed on; callers that need it set it themselves.
    const QPSPnt theP0 = p0, theP3 = p3;
    outLeft->p0 = theP0;
    outLeft->p1 = m01;
    outLeft->p2 = m012;
    outLeft->p3 = m;
    outRight->p0 = m;
    outRight->p1 = m123;
    outRight->p2 = m23;
    outRight->p3 = theP3;
    outLeft->clearCache();
    outRight->clearCache();
}

// Unlike splitAt this passes the owner to the second half, but the low flag bits of outSecond stay
// as they were.
void Bezier3::splitHalf(Bezier3* outSecond) {
    Cubic theFirst{{p0, p1, p2, p3}}, theSecond;
    halve(theFirst, theSecond);
    outSecond->p0 = theSecond.p[0];
    outSecond->p1 = theSecond.p[1];
    outSecond->p2 = theSecond.p[2];
    outSecond->p3 = theSecond.p[3];
    outSecond->owner = owner;
    outSecond->clearCache();
    p1 = theFirst.p[1];
    p2 = theFirst.p[2];
    p3 = theFirst.p[3];
    clearCache();
}

int Bezier3::isFlat(double inTolerance) const {
    const double theEps = deviceTolerance();
    const QPSPnt u(p1.x - p0.x, p1.y - p0.y), v(p3.x - p0.x, p3.y - p0.y), w(p2.x - p0.x, p2.y - p0.y);
    const double theLen = v.len();
    if (theLen <= theEps && u.len() < theEps) return 1;
    const double a1 = u.y * v.x - u.x * v.y;
    const double a2 = v.x * w.y - v.y * w.x;
    const double theLimit = inTolerance * theLen;
    // The strict comparison for a2 matters when p0 and p3 coincide: both products and the limit
    // are 0, and the loop is reported as not flat instead of collapsing to a point. Values that
    // are not numbers fail as well, so recursive callers need their depth bound.
    return -theLimit <= a1 && a1 <= theLimit && -theLimit < a2 && a2 < theLimit ? 1 : 0;
}

int Bezier3::monotonicPieces(int inAxis, Bezier3 outPieces[kMaxMonotonicPieces]) const {
    double theC[4];
    coords(inAxis, theC);
    const double theDerivative[3] = {theC[1] - theC[0], theC[2] - theC[1], theC[3] - theC[2]};
    double theRoots[3];
    const int theCount = bernsteinRoots(theDerivative, 2, theRoots);
    const uint16_t theHull = inAxis ? kHullY : kHullX;
    int thePieces = 0;
    auto theAppend = [&](Bezier3& ioPiece) {
        ioPiece.owner = owner;
        // A monotonic piece has its extremes at its ends, so the cache is filled from them at
        // once. The bits of the other axis are dropped, since they described the whole curve.
        ioPiece.flags = static_cast<uint16_t>((flags & 0x0F) | theHull);
        ioPiece.cache[inAxis] = std::min(ioPiece.p0[inAxis], ioPiece.p3[inAxis]);
        ioPiece.cache[2 + inAxis] = std::max(ioPiece.p0[inAxis], ioPiece.p3[inAxis]);
        ++thePieces;
    };
    Bezier3 theRest(*this);
    double thePrevious = 0;
    for (int i = 0; i < theCount && thePieces < kMaxMonotonicPieces - 1; ++i) {
        const double theT = theRoots[i];
        // A root at 0, at 1 or equal to the one before would cut off an empty piece.
        if (!(theT > thePrevious && theT < 1)) continue;
        Bezier3 theRight;
        // theT counts along the whole curve but theRest starts at thePrevious, so it is rescaled.
        // Roots 0.25 and 0.75 cut first at 0.25, then at 0.5 / 0.75 = 2/3 of the rest.
        theRest.splitAt((theT - thePrevious) / (1 - thePrevious), &outPieces[thePieces], &theRight);
        theAppend(outPieces[thePieces]);
        theRest.p0 = theRight.p0;
        theRest.p1 = theRight.p1;
        theRest.p2 = theRight.p2;
        theRest.p3 = theRight.p3;
        thePrevious = theT;
    }
    outPieces[thePieces] = theRest;
    theAppend(outPieces[thePieces]);
    return thePieces;
}

void Bezier3::trimY(double inY, int inKeepLower) {
    double theT;
    if (!findY(inY, &theT)) return;
    Bezier3 theLeft, theRight;
    splitAt(theT, &theLeft, &theRight);
    // Both parts get the exact y, so the cut does not carry the bisection's remaining error.
    theLeft.p3.y = inY;
    theRight.p0.y = inY;
    const bool theRising = crossing(1) > 0;
    // A rising curve has its lower part on the left, a falling one on the right. For y going from
    // 10 to 0, cut at 4 with inKeepLower 1, the two sides differ and the right part, 4 to 0, is
    // kept.
    const Bezier3& theKept = (theRising == (inKeepLower != 0)) ? theLeft : theRight;
    p0 = theKept.p0;
    p1 = theKept.p1;
    p2 = theKept.p2;
    p3 = theKept.p3;
    clearCache();
}

// This curve keeps the part below inY and the caller receives the part above as a new element it
// owns, whichever way the curve runs. When inY is not reached the answer is null, and the curve
// and both outputs stay untouched.
Bezier3* Bezier3::split(double inY, double* outT, QPSPnt* outP) {
    double theT;
    if (!findY(inY, &theT)) return nullptr;
    Bezier3 theLeft, theRight;
    splitAt(theT, &theLeft, &theRight);
    theLeft.p3.y = inY;
    theRight.p0.y = inY;
    // The direction must be read before p0 and p3 are overwritten below.
    const bool theRising = crossing(1) > 0;
    Bezier3* theOther = new Bezier3(theRising ? theRight : theLeft);
    theOther->owner = owner;
    theOther->flags = static_cast<uint16_t>(flags & 0x0F);
    const Bezier3& theKept = theRising ? theLeft : theRight;
    p0 = theKept.p0;
    p1 = theKept.p1;
    p2 = theKept.p2;
    p3 = theKept.p3;
    clearCache();
    if (outT) *outT = theT;
    if (outP) *outP = theLeft.p3;
    return theOther;
}

Bezier3* Bezier3::subSeg(double inA, double inB) {
    const double theEps = deviceTolerance();
    const double a = std::min(inA, inB), b = std::max(inA, inB);
    Bezier3 thePiece(*this);
    // A range that covers the whole curve within epsilon skips the cuts, so the points are copied
    // without rounding.
    if (a > theEps || 1 - b > theEps) {
        Bezier3 theLeft, theRight;
        splitAt(a, &theLeft, &theRight);
        Bezier3 theMiddle, theTail;
        // The second cut is measured on what remains after a: for 0.25 to 0.75 it is 0.5 / 0.75 =
        // 2/3. At a = 1 nothing remains, and 0 avoids dividing by zero.
        theRight.splitAt(a < 1 ? (b - a) / (1 - a) : 0, &theMiddle, &theTail);
        thePiece.p0 = theMiddle.p0;
        thePiece.p1 = theMiddle.p1;
        thePiece.p2 = theMiddle.p2;
        thePiece.p3 = theMiddle.p3;
    }
    Bezier3* theResult = thePiece.dup();
    // The copy took over this curve's cache bits, which need not fit the shorter piece.
    theResult->clearCache();
    return theResult;
}

// Each control is held back only at the end it is next to: the one beside the top may not exceed
// inHi, the one beside the bottom may not fall below inLo. The x values do not change, and level
// ends count as rising.
void Bezier3::setYRange(double inLo, double inHi) {
    if (p0.y > p3.y) {
        p0.y = inHi;
        p1.y = std::min(p1.y, inHi);
        p2.y = std::max(p2.y, inLo);
        p3.y = inLo;
    } else {
        p3.y = inHi;
        p2.y = std::min(p2.y, inHi);
        p1.y = std::max(p1.y, inLo);
        p0.y = inLo;
    }
    clearCache();
}

int Bezier3::sameAs(const PathElem& inOther) {
    if (inOther.kind != kBezier3) return 0;
    const Bezier3& theOther = static_cast<const Bezier3&>(inOther);
    const double theEps = deviceTolerance();
    const QPSPnt* theMine[4] = {&p0, &p1, &p2, &p3};
    const QPSPnt* theTheirs[4] = {&theOther.p0, &theOther.p1, &theOther.p2, &theOther.p3};
    for (int i = 0; i < 4; ++i) {
        // Written as a negated test so that a coordinate that is not a number makes the curves
        // differ. Points are compared in order, so a reversed curve differs too.
        if (!(std::fabs(theMine[i]->x - theTheirs[i]->x) <= theEps)) return 0;
        if (!(std::fabs(theMine[i]->y - theTheirs[i]->y) <= theEps)) return 0;
    }
    return 1;
}

namespace {

// Bezier3::rowCrossings on the bare points: halves the curve until each piece holds one row (or the
// depth bound is reached) and crosses each such piece's row on its chord. The pieces wait on a stack,
// the next on top: a halved piece leaves its second half in its place and puts its first above it, so
// pieces are crossed in order along the curve (where two share a row, the later one's crossing
// stands) and none is copied. A point's x and y are halved together, as one pair of lanes: the walk
// runs thousands of times per glyph.
MV_AVX2_CLONES
void rowCrossingsOf(const Cubic& inCurve, double* outXs, int inCount, int* ioLast) {
    constexpr int kMaxDepth = 2 * kMaxHalvingDepth;
    using Pair = double __attribute__((vector_size(16)));  // x, y
    struct Piece {
        Pair p[4];
        int depth;
    };
    // An entry at index n has been halved at least n times, and pieces at kMaxDepth are not halved
    // again, so kMaxDepth + 1 entries are enough.
    Piece theStack[kMaxDepth + 1];
    int theTop = 0;
    for (int i = 0; i < 4; ++i) theStack[0].p[i] = Pair{inCurve.p[i].x, inCurve.p[i].y};
    theStack[0].depth = 0;
    const Pair theHalf = {0.5, 0.5};
    for (;;) {
        Piece& thePiece = theStack[theTop];
        const Pair p0 = thePiece.p[0], p3 = thePiece.p[3];
        // b is the first whole row at or after the start, c the last at or before the end. For y
        // 1.2 to 3.7 they are 2 and 3, so the piece is halved; for 1.2 to 2.7 both are 2 and it
        // can be crossed.
        const double b = std::ceil(p0[1]), c = std::floor(p3[1]);
        // Pieces that end before row 0 or hold no row are dropped here, and so are those whose y
        // is not a number.
        if (p3[1] >= 0 && b <= c) {
            if (b < c && thePiece.depth < kMaxDepth) {
                const Pair p1 = thePiece.p[1], p2 = thePiece.p[2];
                const Pair m01 = (p0 + p1) * theHalf, m12 = (p1 + p2) * theHalf, m23 = (p2 + p3) * theHalf;
                const Pair m012 = (m01 + m12) * theHalf, m123 = (m12 + m23) * theHalf;
                const Pair m = (m012 + m123) * theHalf;
                const int theDepth = thePiece.depth + 1;
                // If the second half starts past the last row it is discarded, since y only
                // increases, and the first half overwrites the piece in place; its p[0] is already
                // right.
                Piece* theFirst = &thePiece;
                if (m[1] < inCount) {
                    // The second half stays to be crossed after the first.
                    thePiece.p[0] = m;
                    thePiece.p[1] = m123;
                    thePiece.p[2] = m23;
                    thePiece.depth = theDepth;
                    theFirst = &theStack[++theTop];
                    theFirst->p[0] = p0;
                }
                theFirst->p[1] = m01;
                theFirst->p[2] = m012;
                theFirst->p[3] = m;
                theFirst->depth = theDepth;
                continue;
            }
            // The range is tested before the conversion to int. At the depth bound a piece may
            // still span several rows, and only the first is written.
            if (b >= 0 && b < inCount) {
                const int theRow = static_cast<int>(b);
                const double theDy = p3[1] - p0[1];
                // From (10, 1.5) to (14, 2.5), row 2 is crossed at 10 + 0.5 * 4 / 1 = 12. A level
                // piece lying on the row gives its middle x, as the slope would divide by zero.
                outXs[theRow] = theDy == 0 ? (p0[0] + p3[0]) / 2 : p0[0] + (b - p0[1]) * (p3[0] - p0[0]) / theDy;
                *ioLast = std::max(*ioLast, theRow);
            }
        }
        if (theTop == 0) return;
        --theTop;
    }
}

}  // namespace

void Bezier3::rowCrossings(double* outXs, int inCount, int* ioLast) const {
    rowCrossingsOf(Cubic{{p0, p1, p2, p3}}, outXs, inCount, ioLast);
}

void Bezier3::toQuadratics(QPSPolyTraverse* inOut) const {
    const QPSPnt m01 = mid(p0, p1), m12 = mid(p1, p2), m23 = mid(p2, p3);
    const QPSPnt m012 = mid(m01, m12), m123 = mid(m12, m23);
    auto theAt = [](const QPSPnt& inA, const QPSPnt& inB, double inK) {
        return QPSPnt(inA.x + inK * (inB.x - inA.x), inA.y + inK * (inB.y - inA.y));
    };
    // The four controls lie on lines of the midpoint construction. For evenly spaced x values 0,
    // 1, 2, 3 they are 0.375, 1.125, 1.875 and 2.625.
    const QPSPnt q1 = theAt(p0, m01, 0.75), q2 = theAt(m012, m123, 0.125), q3 = theAt(m012, m123, 0.875),
                 q4 = theAt(m23, p3, 0.25);
    // Each joint is midway between its neighbouring controls, so the pieces meet without a corner:
    // 0.75, 1.5 and 2.25 in that example. e2 is the cubic's own midpoint.
    const QPSPnt e1 = mid(q1, q2), e2 = mid(q2, q3), e3 = mid(q3, q4);
    inOut->b2to(q1, e1);
    inOut->b2to(q2, e2);
    inOut->b2to(q3, e3);
    inOut->b2to(q4, p3);
}

void Bezier3::flattenPoints(double inTolerance, ElemList& ioList) const { flattenPoints(inTolerance, ioList, 1); }

void Bezier3::flattenPoints(double inTolerance, ElemList& ioList, int inDepth) const {
    // Depth starts at 1, so at most eight halvings happen. Just the end of each piece is appended,
    // which keeps shared points from appearing twice.
    if (inDepth > kMaxFlattenDepth || isFlat(inTolerance)) {
        ioList.append(new PathPoint(p3, 0));
        return;
    }
    Bezier3 theFirst(*this), theSecond;
    theFirst.splitHalf(&theSecond);
    theFirst.flattenPoints(inTolerance, ioList, inDepth + 1);
    theSecond.flattenPoints(inTolerance, ioList, inDepth + 1);
}

int chordHalvings(const QPSPnt inP[4], double inFlatness, int inMaxHalvings) {
    const double dx = std::max(std::fabs(inP[0].x - 2 * inP[1].x + inP[2].x), std::fabs(inP[1].x - 2 * inP[2].x + inP[3].x));
    const double dy = std::max(std::fabs(inP[0].y - 2 * inP[1].y + inP[2].y), std::fabs(inP[1].y - 2 * inP[2].y + inP[3].y));
    if (!(dx + dy >= 0)) return 0;
    // The cap keeps the conversion to 1/256 units in range. A flatness that comes out as 0 cannot
    // be divided by, and gets the maximum number of halvings below.
    int64_t theFlat = inFlatness > 0 ? static_cast<int64_t>(std::min(inFlatness, 1e6) * 256) : 0;
    if (std::fabs(inP[3].x - inP[0].x) < 16 && std::fabs(inP[3].y - inP[0].y) < 16) theFlat >>= 1;
    if (theFlat <= 0) return inMaxHalvings;
    const int64_t theFixed = static_cast<int64_t>(std::min((dx + dy) * 256, 1e15));
    // Three quarters of the difference over the flatness, rounded up; each halving then divides by
    // four, again rounding up. With d 32, flatness 1 and distant ends, q is 6144 / 256 = 24, then
    // 6, 2, 1: three halvings.
    int64_t q = (theFixed - (theFixed >> 2) + theFlat - 1) / theFlat;
    int k = 0;
    for (; q > 1 && k < inMaxHalvings; ++k) q = (q + 3) >> 2;
    return k;
}
