// strokepath: a subpath's wide-line outline as closed pieces (one per segment with the caps folded
// into the end pieces, one per join), every piece turning the same way so that the winding rule
// fills their union; dashing first cuts the subpath into its "on" pieces.
#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/StrokeParams.h"
#include "pssrc/geom/StrokePen.h"
#include "pssrc/geom/SubPath.h"

namespace {

// A subpath's points while its outline is built: charged to the job as the outline's segments are, so
// that a huge strokepath stays within the job's memory cap.
using Points = std::vector<QPSPnt, PoolAllocator<QPSPnt>>;

// Pattern changes one strokepath may make before the rest of the path stays undashed.
constexpr long kDashChanges = 20000;

Points pointsOf(const SubPath& inPath) {
    Points thePoints;
    thePoints.reserve(static_cast<size_t>(inPath.elems.count));  // no copies left behind by doubling
    for (ListElem* e = inPath.elems.head; e; e = e->next) {
        pollJobStep();
        QPSPnt p;
        static_cast<PathElem*>(e)->endPt(&p);
        thePoints.push_back(p);
    }
    return thePoints;
}

SubPath* pieceOf(const SubPath& inSource, const Points& inPoints, bool inClosed) {
    auto* thePiece = new SubPath(inSource, SubPath::Empty::Yes);
    thePiece->flags &= static_cast<uint16_t>(~(SubPath::kClosed | SubPath::kOfSubpaths));
    if (inClosed) thePiece->flags |= SubPath::kClosed;
    for (const QPSPnt& p : inPoints) thePiece->append(new PathPoint(p, 0));
    return thePiece;
}

void removeCollinear(Points& ioPts, bool inClosed) {
    if (ioPts.size() < 3) return;
    const double theEps = deviceTolerance();
    Points theKept;
    const size_t n = ioPts.size();
    size_t theFirst = inClosed ? 0 : 1;
    if (!inClosed) theKept.push_back(ioPts[0]);
    for (size_t i = theFirst; i < n; ++i) {
        if (i == n - 1) {
            theKept.push_back(ioPts[i]);
            break;
        }
        const QPSPnt& prev = theKept.empty() ? ioPts[n - 1] : theKept.back();
        const QPSPnt& c = ioPts[i];
        const QPSPnt& next = ioPts[i + 1];
        const double theCross = (next.y - c.y) * (c.x - prev.x) - (next.x - c.x) * (c.y - prev.y);
        if (std::fabs(theCross) >= theEps) theKept.push_back(c);
    }
    ioPts.swap(theKept);
}

void removeDuplicates(Points& ioPts, bool inClosed) {
    if (ioPts.size() < (inClosed ? 3u : 2u)) return;
    const double theEps = deviceTolerance();
    auto theSame = [&](const QPSPnt& a, const QPSPnt& b) {
        return std::fabs(a.x - b.x) <= theEps && std::fabs(a.y - b.y) <= theEps;
    };
    Points theKept{ioPts[0]};
    for (size_t i = 1; i < ioPts.size(); ++i) {
        if (!theSame(ioPts[i], theKept.back())) theKept.push_back(ioPts[i]);
    }
    if (inClosed && theKept.size() > 1 && theSame(theKept.back(), theKept.front())) theKept.pop_back();
    ioPts.swap(theKept);
}

// The outline builder of one leaf subpath.
class Outline {
public:
    Outline(const SubPath& inSource, const StrokePen& inPen, const StrokeParams& inParams)
        : mSource(inSource), mPen(inPen), mParams(inParams) {}

    QPSPnt normalOf(const QPSPnt& v, const QPSPnt& w) const {
        QPSPnt n;
        mPen.normalOf(QPSPnt(w.x - v.x, w.y - v.y), &n);
        return n;
    }
    // v moved by inSign times the pen-space offset n.
    QPSPnt offset(const QPSPnt& v, const QPSPnt& n, double inSign) const {
        const QPSPnt o = mPen.toDevice(n);
        return {v.x + inSign * o.x, v.y + inSign * o.y};
    }
    // Appends ioPts and then an elliptic arc of the pen at inCentre from angle inA1 to inA2
    // (counter-clockwise) to the piece ioCurves (made when null); ioPts ends empty.
    void arc(Points& ioPts, SubPath*& ioCurves, const QPSPnt& inCentre, double inA1, double inA2) {
        const QPSMatrix thePen = mPen.at(inCentre);
        if (!ioCurves) ioCurves = pieceOf(mSource, {}, true);
        for (const QPSPnt& p : ioPts) ioCurves->append(new PathPoint(p, 0));
        ioPts.clear();
        ArcBuilder(QPSPnt(0.0, 0.0), 1, inA1, inA2, 1, thePen).emit(*ioCurves);
    }
    // The cap at end point e with neighbour f, appended to the piece.
    void cap(Points& ioPts, SubPath*& ioCurves, const QPSPnt& e, const QPSPnt& f) {
        // Towards f in pen space, and across the line.
        QPSPnt d = mPen.toPen(QPSPnt(f.x - e.x, f.y - e.y));
        d.norm(nullptr);
        const QPSPnt theAcross(-d.y, d.x);
        if (mParams.cap == LineCap::Round) {
            const double a = theAcross.angl();
            arc(ioPts, ioCurves, e, a, a + 3.14159265358979323846);
            return;
        }
        QPSPnt theBase = e;
        if (mParams.cap == LineCap::Square) theBase = offset(e, d, -1);
        const QPSPnt m = mPen.toDevice(theAcross);
        ioPts.push_back({theBase.x + m.x, theBase.y + m.y});
        ioPts.push_back({theBase.x - m.x, theBase.y - m.y});
    }
    SubPath* join(const QPSPnt& v, const QPSPnt& u, const QPSPnt& z) {
        const double s = u.cross(z) < 0 ? -1 : 1;
        Points thePts{v, offset(v, u, s)};
        SubPath* theCurves = nullptr;
        if (mParams.join == LineJoin::Round) {
            QPSPnt su = u, sz = z;
            su *= s;
            sz *= s;
            double a1 = su.angl(), a2 = sz.angl();
            if (s < 0) std::swap(a1, a2);
            thePts.pop_back();
            thePts.push_back(offset(v, s < 0 ? z : u, s));
            arc(thePts, theCurves, v, a1, a2);
            return theCurves;
        }
        if (mParams.join == LineJoin::Miter) {
            QPSPnt m(u.x + z.x, u.y + z.y);
            if (m.norm(nullptr)) {
                const double l = std::fabs(m.dot(z));
                if (l > 1 / mParams.miterLimit) thePts.push_back(offset(v, QPSPnt(m.x / l, m.y / l), s));
            }
        }
        thePts.push_back(offset(v, z, s));
        if (s < 0) std::reverse(thePts.begin(), thePts.end());
        return pieceOf(mSource, thePts, true);
    }

    // The pieces of the subpath's points into ioResult.
    void build(const Points& P, bool inClosed, ElemList& ioResult) {
        const size_t n = P.size();
        Points thePiece;
        SubPath* theCurves = nullptr;
        auto theComplete = [&]() {
            SubPath* theDone = theCurves ? theCurves : pieceOf(mSource, {}, true);
            for (const QPSPnt& p : thePiece) theDone->append(new PathPoint(p, 0));
            theDone->flags |= SubPath::kClosed;
            ioResult.append(theDone);
            thePiece.clear();
            theCurves = nullptr;
        };
        auto theSegment = [&](size_t i) { return normalOf(P[i % n], P[(i + 1) % n]); };
        bool theOpenPiece = false;
        size_t theFirst = 1, theLast = n - 2;  // the vertices visited (indices into P, modulo n)
        if (!inClosed) {
            cap(thePiece, theCurves, P[0], P[1]);
            theOpenPiece = true;
        } else {
            theFirst = 0;
            theLast = n;
        }
        for (size_t k = theFirst; k <= theLast && n >= 2; ++k) {
            if (!inClosed && k > n - 2) break;
            const QPSPnt& v = P[k % n];
            const QPSPnt u = theSegment(k + n - 1), z = theSegment(k);
            if (theOpenPiece) {
                thePiece.push_back(offset(v, u, 1));
                thePiece.push_back(offset(v, u, -1));
                theComplete();
            }
            ioResult.append(join(v, u, z));
            thePiece = {offset(v, z, -1), offset(v, z, 1)};
            theOpenPiece = true;
        }
        if (inClosed) {
            thePiece.clear();
            return;
        }
        cap(thePiece, theCurves, P[n - 1], P[n - 2]);
        theComplete();
    }

private:
    const SubPath& mSource;
    const StrokePen& mPen;
    const StrokeParams& mParams;
};

}  // namespace

void SubPath::flattenCurves(double inFlatness) {
    ElemList theList;
    while (ListElem* e = elems.head) {
        elems.unlink(e);
        auto* theElem = static_cast<PathElem*>(e);
        if (theElem->kind == kBezier3) {
            QPSPnt theFirst;
            theElem->firstPt(&theFirst);
            if (theList.count == 0) theList.append(new PathPoint(theFirst, 0));
            static_cast<Bezier3*>(theElem)->flattenPoints(inFlatness, theList);
            delete theElem;
        } else {
            theList.append(theElem);
        }
    }
    elems.concat(theList);
    box.valid = 0;
}

void SubPath::flattenpath(double inFlatness) {
    if (!holdsSubpaths()) {
        flattenCurves(inFlatness);
        return;
    }
    for (ListElem* e = elems.head; e; e = e->next) {
        if (static_cast<PathElem*>(e)->kind == kSubPath) static_cast<SubPath*>(e)->flattenpath(inFlatness);
    }
    box.valid = 0;
}

void SubPath::dash(const StrokePen& inPen, const StrokeParams& inParams) {
    if (holdsSubpaths()) {
        for (ListElem* e = elems.head; e; e = e->next) static_cast<SubPath*>(e)->dash(inPen, inParams);
        return;
    }
    Points P = pointsOf(*this);
    if (P.size() < 2) return;
    if (isClosed()) P.push_back(P.front());
    QPSDashInfo thePattern = inParams.dash;
    double theNext = 0;
    int on = thePattern.start(&theNext);
    double thePeriod = 0;
    for (int i = 0; i < thePattern.count; ++i) thePeriod += thePattern.lengths[i];
    // No positive length, or a pattern that repeats within a twentieth of a device pixel: solid.
    if (theNext == HUGE_VAL || thePeriod * inPen.stretch() < 0.05) return;
    ElemList thePieces;
    Points theCurrent;
    bool theInterrupted = false;
    auto theEnd = [&]() {
        if (theCurrent.size() >= 2) thePieces.append(pieceOf(*this, theCurrent, false));
        theCurrent.clear();
    };
    if (on) theCurrent.push_back(P[0]);
    const bool theStartedOn = on;
    double theDone = 0;
    long theBudget = kDashChanges;
    for (size_t i = 0; i + 1 < P.size(); ++i) {
        const double dx = P[i + 1].x - P[i].x, dy = P[i + 1].y - P[i].y;
        const double L = inPen.userLength(QPSPnt(dx, dy));
        const double s0 = theDone;
        theDone += L;
        while (theNext < theDone && std::isfinite(theDone) && --theBudget >= 0) {
            const double t = (theNext - s0) / L;
            QPSPnt q(P[i].x + t * dx, P[i].y + t * dy);
            const double theSegment = std::hypot(dx, dy);
            if (on && i > 0 && t * theSegment <= 2 * deviceTolerance()) {
                // A dash that ends at a vertex keeps its join there, as stroke paints it: the piece
                // ends a hair (twice the tolerance) into the next segment, whose direction the join
                // needs; a piece ending at the vertex itself would lose that point as a duplicate.
                const double theHair = std::min(1.0, 2 * deviceTolerance() / theSegment);
                q = QPSPnt(P[i].x + theHair * dx, P[i].y + theHair * dy);
            }
            if (!on) theEnd();
            theCurrent.push_back(q);
            if (on) theEnd();
            theInterrupted = true;
            on = !on;
            theNext += thePattern.next();
        }
        if (on) theCurrent.push_back(P[i + 1]);
    }
    if (!theInterrupted) {
        thePieces.clear();
        return;  // never interrupted: the subpath stays as it is
    }
    if (isClosed() && on && theStartedOn && thePieces.head && theCurrent.size() >= 2) {
        // The dash running through the first point is one piece, joined there as stroke joins it.
        auto* theFirst = static_cast<SubPath*>(thePieces.head);
        const Points theRest = pointsOf(*theFirst);
        theCurrent.insert(theCurrent.end(), theRest.begin() + 1, theRest.end());
        thePieces.remove(theFirst);
    }
    theEnd();
    elems.clear();
    elems.concat(thePieces);
    flags = static_cast<uint16_t>((flags | kOfSubpaths) & ~kClosed);
    box.valid = 0;
}

void SubPath::strokeOutline(const StrokePen& inPen, const StrokeParams& inParams) {
    if (holdsSubpaths()) {
        for (ListElem* e = elems.head; e; e = e->next) static_cast<SubPath*>(e)->strokeOutline(inPen, inParams);
        flags &= static_cast<uint16_t>(~kClosed);
        return;
    }
    Points P = pointsOf(*this);
    const bool theClosed = isClosed();
    removeCollinear(P, theClosed);
    removeDuplicates(P, theClosed);
    ElemList theResult;
    if (P.size() >= 2 && inPen.hasWidth()) {
        Outline(*this, inPen, inParams).build(P, theClosed && P.size() >= 3, theResult);
    } else if (P.size() == 1 && inParams.cap == LineCap::Round && inPen.hasWidth()) {
        // A degenerate subpath strokes as a dot with round caps (and as nothing with the others).
        const QPSMatrix thePen = inPen.at(P[0]);
        auto* theDot = pieceOf(*this, {}, true);
        ArcBuilder(QPSPnt(0.0, 0.0), 1, 0, 2 * 3.14159265358979323846, 1, thePen).emit(*theDot);
        theResult.append(theDot);
    }
    elems.clear();
    elems.concat(theResult);
    flags = static_cast<uint16_t>((flags | kOfSubpaths) & ~kClosed);
    box.valid = 0;
}

void SubPath::strokepath(const QPSMatrix& inCtm, const StrokeParams& inParams) {
    const StrokePen theUserPen(inCtm, inParams.lineWidth / 2);
    // The device's minimum line width: a pen no wider than it along x and y becomes its circle (the
    // dash pattern is still measured in user space).
    StrokePen thePen = theUserPen;
    const QPSPnt theExtent = thePen.extent();
    const double theMin = inParams.minLineWidth / 2;
    if (theExtent.x <= theMin && theExtent.y <= theMin) thePen = StrokePen::circle(theMin);
    flattenTree();
    for (ListElem* e = elems.head; e; e = e->next) {
        auto* theChild = static_cast<SubPath*>(e);
        if (theChild->kind != kSubPath) continue;
        theChild->flattenCurves(inParams.flatness);
        if (inParams.dash.count > 0) theChild->dash(theUserPen, inParams);
        theChild->strokeOutline(thePen, inParams);
    }
    flattenTree();
    flags = static_cast<uint16_t>((flags | kOfSubpaths) & ~kClosed);
}
