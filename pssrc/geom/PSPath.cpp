/*
 * Builds the current path operator by operator, keeping the current point and the box in step with
 * it. Segments extend the last subpath, while moveto and closepath append a new one-point subpath
 * for them to extend. Relative and shorthand forms rework their arguments and go through the
 * absolute ones. arc and arct let ArcBuilder append the pieces, then pass the element that was
 * last before them to boxFrom. While mBoxKnown is false, mBox is stale and bbox rebuilds it from
 * root.
 */
#include "pssrc/geom/PSPath.h"

#include <cmath>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/DeviceTolerance.h"

// The subpaths are copied, so edits to the copy leave inOther alone, and the reference count
// starts afresh instead of being taken over.
PSPath::PSPath(const PSPath& inOther)
    : RefCounted(),
      PoolObject(),
      ctx(inOther.ctx),
      root(std::make_unique<SubPath>(*inOther.root)),
      cur(inOther.cur),
      mBox(inOther.mBox),
      mBoxKnown(inOther.mBoxKnown) {}

PathBBox PSPath::bbox() {
    if (!mBoxKnown) {
        mBox = root->bbox();
        mBoxKnown = true;
    }
    return mBox;
}

PathBBox PSPath::markedBBox() {
    SubPath* theLast = last();
    if (!theLast || theLast->holdsSubpaths() || theLast->elems.count != 1 || root->elems.count < 2) return bbox();
    PathBBox theBox;
    for (ListElem* e = root->elems.head; e != theLast; e = e->next) static_cast<PathElem*>(e)->addToBox(&theBox);
    return theBox;
}

void PSPath::boxFrom(ListElem* inBefore) {
    // Points added to a stale box would be lost anyway, since bbox replaces it.
    if (!mBoxKnown) return;
    for (ListElem* e = inBefore ? inBefore->next : last()->elems.head; e; e = e->next) {
        static_cast<PathElem*>(e)->addToBox(&mBox);
    }
}

int PSPath::moveto(const double* inP) {
    cur.set(inP);
    if (SubPath* theLast = last(); theLast && theLast->elems.count == 1) {
        // A lone moveto goes, and its point with it; the start point a closepath left is inside anyway.
        if (!(static_cast<PathElem*>(theLast->elems.head)->flags & kLeftByClose)) mBoxKnown = false;
        // Consecutive movetos thus leave one subpath: (0, 0) then (100, 100) keeps only the
        // second, and the box must be rebuilt because it cannot shrink.
        root->elems.remove(theLast);
    }
    mBox.addPoint(cur);
    auto* theSub = new SubPath(ctx);
    theSub->append(new PathPoint(inP, 0));
    root->append(theSub);
    return 0;
}

int PSPath::lineto(const double* inP) {
    if (!hasCurrentPoint()) return kNoCurrentPoint;
    last()->append(new PathPoint(inP, 0));
    cur.set(inP);
    mBox.addPoint(cur);
    return 0;
}

int PSPath::curveto(const double inPts[6]) {
    if (!hasCurrentPoint()) return kNoCurrentPoint;
    last()->append(new Bezier3(cur, inPts, inPts + 2, inPts + 4));
    // Control points bound the curve without solving for its extremes: (0, 0), (0, 10), (10, 10),
    // (10, 0) peaks at y = 7.5 but the box reaches 10.
    for (int i = 0; i < 6; i += 2) mBox.addPoint(QPSPnt(inPts + i));
    cur.set(inPts + 4);
    return 0;
}

int PSPath::curvetoV(const double inPts[4]) {
    const double thePts[6] = {cur.x, cur.y, inPts[0], inPts[1], inPts[2], inPts[3]};
    return curveto(thePts);
}

int PSPath::curvetoY(const double inPts[4]) {
    const double thePts[6] = {inPts[0], inPts[1], inPts[2], inPts[3], inPts[2], inPts[3]};
    return curveto(thePts);
}

int PSPath::rmoveto(double* ioD) {
    ioD[0] += cur.x;
    ioD[1] += cur.y;
    return moveto(ioD);
}

int PSPath::rlineto(double* ioD) {
    ioD[0] += cur.x;
    ioD[1] += cur.y;
    return lineto(ioD);
}

int PSPath::rcurveto(double* ioPts) {
    for (int i = 0; i < 6; i += 2) {
        ioPts[i] += cur.x;
        ioPts[i + 1] += cur.y;
    }
    return curveto(ioPts);
}

int PSPath::currentpoint(double* outP) const {
    outP[0] = cur.x;
    outP[1] = cur.y;
    return hasCurrentPoint() ? 0 : kNoCurrentPoint;
}

void PSPath::closepath() {
    SubPath* theLast = last();
    if (!theLast) return;
    // A repeated closepath stops here, otherwise each one would stack another one-point subpath.
    if (theLast->elems.count == 1 && (static_cast<PathElem*>(theLast->elems.head)->flags & kLeftByClose)) return;
    if (theLast->elems.count > 0) {
        theLast->flags |= SubPath::kClosed;
        theLast->firstPt(&cur);
    }
    auto* theSub = new SubPath(ctx);
    theSub->append(new PathPoint(cur, kLeftByClose));
    root->append(theSub);
}

void PSPath::reversepath() {
    root->elems.reverse();
    if (SubPath* theFirst = static_cast<SubPath*>(root->elems.head)) theFirst->endPt(&cur);
}

int PSPath::arc(const double* inCentre, const double* inR, const double* inA1, const double* inA2, int inCcw,
                const QPSMatrix& inM) {
    const ArcBuilder theArc(QPSPnt(inCentre), *inR, *inA1, *inA2, inCcw, inM);
    // Without a current point the arc's first point starts a subpath.
    if (!hasCurrentPoint()) root->append(new SubPath(ctx));
    // Null when the subpath was just created, which makes boxFrom take in all its elements.
    ListElem* theBefore = last()->elems.tail;
    cur = theArc.emit(*last());
    boxFrom(theBefore);
    return 0;
}

namespace {

QPSPnt unit(QPSPnt inV) {
    inV.norm(nullptr);
    return inV;
}

}  // namespace

int PSPath::arct(QPSPnt* ioP1, QPSPnt* ioP2, double inR, const QPSMatrix& inM) {
    if (!hasCurrentPoint()) return kNoCurrentPoint;
    QPSPnt theCur = cur;
    // The two corner points are in user space, so the current point has to be brought back there
    // before directions are compared.
    inM.ivmul(cur, &theCur);
    const QPSPnt d1 = unit({ioP1->x - theCur.x, ioP1->y - theCur.y});
    const QPSPnt d2 = unit({ioP2->x - ioP1->x, ioP2->y - ioP1->y});
    QPSPnt u1(-d1.y, d1.x), u2(-d2.y, d2.x);
    const double w = u2.x * u1.y - u2.y * u1.x;
    const double theEps = deviceTolerance();
    // The negated comparison also catches NaN, and w == 0 catches parallel segments while the
    // tolerance is still 0.
    if (!(std::fabs(w) >= theEps) || w == 0) return 0;
    // The sign of r carries the side of the turn. From (0, 0) by (10, 0) to (10, 10) with radius
    // 2, w = −1 makes r = −2 and D about −2.83, so the centre is (8, 2), the arc runs
    // counterclockwise and the tangent points are (8, 0) and (10, 2).
    double r = w < -theEps ? -inR : inR;
    const QPSPnt b = unit({u1.x + u2.x, u1.y + u2.y});
    const double D = r / b.dot(u2);
    const QPSPnt theCentre(ioP1->x - D * b.x, ioP1->y - D * b.y);
    if (r < 0) {
        u1.neg();
        u2.neg();
    }
    r = std::fabs(r);
    const ArcBuilder theArc(theCentre, r, u1.angl(), u2.angl(), D <= 0 ? 1 : 0, inM);
    ListElem* theBefore = last()->elems.tail;
    cur = theArc.emit(*last());
    boxFrom(theBefore);
    ioP1->set(theCentre.x + r * u1.x, theCentre.y + r * u1.y);
    ioP2->set(theCentre.x + r * u2.x, theCentre.y + r * u2.y);
    return 0;
}

ArcBuilder::ArcBuilder(const QPSPnt& inCentre, double inR, double inA1, double inA2, int inCcw, const QPSMatrix& inM)
    : a1(inA1), a2(inA2), m(inM), ccw(inCcw) {
    m.translate(inCentre.x, inCentre.y);
    m.scale(inR, inR);
}

QPSPnt ArcBuilder::emit(SubPath& ioPath) const {
    constexpr double kTwoPi = 2 * 3.14159265358979323846;
    double theA1 = a1, theA2 = a2;
    // The sweep is always measured counterclockwise; a clockwise arc swaps its angles here and
    // negates the step and k below, so it still starts at a1.
    if (!ccw) std::swap(theA1, theA2);
    // Finite angles only: a sweep that never closes would loop, one beyond any page paints nothing.
    if (!std::isfinite(theA1) || !std::isfinite(theA2)) theA1 = theA2 = 0;
    // The end is raised by whole turns until it is not below the start. Computed on the difference:
    // adding turns to a huge angle changes nothing and would never get there.
    double theSweep = theA2 - theA1;
    // Two finite angles can still differ by more than a double holds.
    if (!std::isfinite(theSweep)) {
        theSweep = 0;  // angles too far apart for their turns to be told
    } else if (theSweep < 0) {
        // A sweep of −630 degrees leaves −270, and one more turn makes it 90.
        theSweep = std::fmod(theSweep, kTwoPi);
        if (theSweep < 0) theSweep += kTwoPi;
    }
    // More than two turns paints what one turn plus the rest does, with a bounded number of pieces.
    if (theSweep > 2 * kTwoPi) theSweep = kTwoPi + std::fmod(theSweep, kTwoPi);
    // A quarter turn times the factor is 1, so this rounds to the nearest count of quarters: 270
    // degrees gives 3 pieces, 100 degrees gives 1, and a zero sweep still gives 1.
    const int n = std::max(1, static_cast<int>(theSweep * 0.6366197723675814 + 0.5));
    double theStep = theSweep / n;
    // Length of the control arms along the tangents of the unit circle, about 0.5523 for a quarter
    // turn.
    double k = 4.0 / 3.0 * std::tan(theStep / 4);
    const double theStart = ccw ? theA1 : theA2;
    if (!ccw) {
        theStep = -theStep;
        k = -k;
    }
    QPSPnt p(std::cos(theStart), std::sin(theStart)), theMapped;
    m.mul(p, &theMapped);
    ioPath.append(new PathPoint(theMapped, 0));
    const double c = std::cos(theStep), s = std::sin(theStep);
    for (int i = 0; i < n; ++i) {
        // Rotates p by one step, so sine and cosine are computed once for all pieces. From (1, 0)
        // a quarter turn gives controls (1, 0.5523) and (0.5523, 1).
        const QPSPnt q(p.x * c - p.y * s, p.y * c + p.x * s);
        auto* thePiece = new Bezier3(p, QPSPnt(p.x - k * p.y, p.y + k * p.x), QPSPnt(q.x + k * q.y, q.y - k * q.x), q);
        thePiece->transform(m);
        ioPath.append(thePiece);
        // Taking the end from the transformed piece makes the returned current point identical to
        // the curve's last point.
        theMapped = thePiece->p3;
        p = q;
    }
    return theMapped;
}
