#include "pssrc/raster/QPSStrokePath.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/raster/FillTraverse.h"

namespace {

// Pattern changes one stroke may make; a pattern far finer than the path (a hostile file's tiny
// lengths on a huge line) strokes the rest solid rather than loop without end.
constexpr int64_t kDashChangesPerStroke = 20000;
constexpr double kMinDevicePeriod = 0.05;

double signedArea(const QPSPnt* inPts, int inCount) {
    double theArea = 0;
    for (int i = 0; i < inCount; ++i) theArea += inPts[i].cross(inPts[(i + 1) % inCount]);
    return theArea;
}

}  // namespace

void QPSStrokePath::init(const QPSMatrix& inM, double inWidth, double inMiterLimit, double inFlatness,
                         const QPSDashInfo& inDash, int inJoin, int inCap) {
    if (!(inWidth > 0.001)) inWidth = 0.001;
    pen = StrokePen(inM, inWidth / 2);
    miterLimit = inMiterLimit;
    flatness = inFlatness;
    join = static_cast<uint8_t>(std::clamp(inJoin, 0, 2));
    cap = static_cast<uint8_t>(std::clamp(inCap, 0, 2));
    dash = inDash;
    double theRemaining = 0;
    QPSDashInfo theProbe = dash;
    double thePeriod = 0;
    for (int i = 0; i < dash.count; ++i) thePeriod += dash.lengths[i];
    // A pattern that repeats within a twentieth of a device pixel cannot be told from a solid line.
    mDashLive = dash.count > 0 && !(theProbe.start(&theRemaining) == 1 && theRemaining == HUGE_VAL) &&
                thePeriod * pen.stretch() >= kMinDevicePeriod;
    mDashBudget = kDashChangesPerStroke;
    mLastCount = 0;
}

void QPSStrokePath::settraverseout(QPSPolyTraverse* inOut) {
    out = inOut;
    mFiller = dynamic_cast<FillTraverse*>(inOut);
}

void QPSStrokePath::start(int inEvenOdd) {
    if (mFigureOpen || !out) return;
    out->setpolybit(1, 0);
    out->start(0);
    mFigureOpen = true;
}

void QPSStrokePath::finish() {
    endSubpath();
    if (mFigureOpen && out) out->finish();
    mFigureOpen = false;
}

void QPSStrokePath::endSubpath() {
    if (mStartCapDue) {
        doThickCap(mFirstPt, mFirstNext, firstNormal, CapSide::Start);
        mStartCapDue = false;
    }
    if (capDue) {
        doThickCap(cur, prevPt, prevNormal, CapSide::End);
        capDue = 0;
    } else if (joinDue) {
        doThickJoin(cur, prevNormal, firstNormal);
        joinDue = 0;
    }
}

void QPSStrokePath::mto(const double* inP, int inClosed) {
    start(0);
    if (dashed()) {
        dashOn = static_cast<uint8_t>(dash.start(&dashNext));
        dashDone = 0;
    }
    moveto(inP, inClosed);
}

void QPSStrokePath::moveto(const double* inP, int inClosed) {
    endSubpath();
    cur.set(inP);
    prevPt.set(inP);
    // No direction yet: a degenerate subpath must not cap along the previous subpath's (or stroke's) last
    // segment, which would make its dot depend on what was stroked before.
    prevNormal = firstNormal = QPSPnt(0.0, 0.0);
    capDue = joinDue = 0;
    mStartCapDue = false;
    firstSeg = 1;
    closed = static_cast<uint8_t>(inClosed ? 1 : 0);
}

void QPSStrokePath::lto(const double* inP) {
    if (dashed()) {
        paintThickSegDash(inP);
    } else {
        paintThickSeg(inP);
    }
}

void QPSStrokePath::b2to(const double* inC, const double* inP) {}

void QPSStrokePath::b3to(const double* inC1, const double* inC2, const double* inP) {
    paintThickCrv(Bezier3(cur, inC1, inC2, inP), 0);
}

int QPSStrokePath::segmentNormal(const double* inP) {
    return pen.normalOf(QPSPnt(inP[0] - cur.x, inP[1] - cur.y), &normal);
}

void QPSStrokePath::paintThickSeg(const double* inP) {
    if (!segmentNormal(inP)) {
        // A subpath of zero-length segments (open or closed) paints its dot at the end, as a cap.
        if (firstSeg) capDue = 1;
        return;
    }
    const QPSPnt p(inP);
    doThickSeg(cur, p, normal);
    if (firstSeg) {
        if (closed) {
            firstNormal = normal;
            joinDue = 1;
        } else {
            doThickCap(cur, p, normal, CapSide::Start);
            capDue = 1;
        }
        firstSeg = 0;
    } else {
        doThickJoin(cur, prevNormal, normal);
    }
    prevNormal = normal;
    prevPt = cur;
    cur = p;
}

void QPSStrokePath::paintThickSegDash(const double* inP) {
    const QPSPnt p(inP);
    const double dx = p.x - cur.x, dy = p.y - cur.y;
    const double L = std::max(pen.userLength(QPSPnt(dx, dy)), minDashStep);
    segmentNormal(inP);
    if (firstSeg) {
        if (closed) {
            firstNormal = normal;
            mFirstOn = dashOn;
            mFirstPt = cur;
            mFirstNext = p;
        } else if (dashOn) {
            // The dash that is on where the subpath begins gets its start cap there.
            doThickCap(cur, p, normal, CapSide::Start);
        }
        firstSeg = 0;
    } else if (dashOn) {
        doThickJoin(cur, prevNormal, normal);
    }
    prevNormal = normal;
    const double s0 = dashDone;
    dashDone += L;
    QPSPnt thePieceStart = cur;
    while (dashNext < dashDone && std::isfinite(dashDone)) {
        if (--mDashBudget < 0) {
            mDashLive = false;
            break;
        }
        const double t = (dashNext - s0) / L;
        const QPSPnt q(cur.x + t * dx, cur.y + t * dy);
        if (dashOn) {
            doThickSeg(thePieceStart, q, normal);
            doThickCap(q, thePieceStart, normal, CapSide::End);
        } else {
            doThickCap(q, p, normal, CapSide::Start);
        }
        thePieceStart = q;
        dashOn = !dashOn;
        dashNext += dash.next();
    }
    if (dashOn) doThickSeg(thePieceStart, p, normal);
    // Where the subpath ends: an open one caps a dash still on; a closed one joins its last dash to
    // a first dash that was on at its start, else caps whichever of the two is on.
    capDue = dashOn && !(closed && mFirstOn);
    joinDue = closed && dashOn && mFirstOn;
    mStartCapDue = closed && !dashOn && mFirstOn;
    prevPt = dashOn ? thePieceStart : cur;
    cur = p;
}

void QPSStrokePath::paintThickCrv(const Bezier3& inCurve, int inDepth) {
    // Flat within the flatness on the grid the output samples: a quarter of it when the output is an
    // anti-aliased filler, whose coverage shows a chord's distance from the curve within a pixel.
    const double theFlatness = mFiller ? flatness / mFiller->xScale() : flatness;
    if (inDepth < 10 && !inCurve.isFlat(theFlatness)) {
        Bezier3 theFirst(inCurve), theSecond;
        theFirst.splitHalf(&theSecond);
        paintThickCrv(theFirst, inDepth + 1);
        paintThickCrv(theSecond, inDepth + 1);
        return;
    }
    lto(inCurve.p3);
}

void QPSStrokePath::piece(QPSPnt* ioPts, int inCount) {
    if (!out) return;
    if (signedArea(ioPts, inCount) < 0) std::reverse(ioPts, ioPts + inCount);
    // A piece equal to the one before adds nothing to the union (dashes far shorter than a pixel
    // repeat their caps at one point).
    if (inCount == mLastCount && std::equal(ioPts, ioPts + inCount, mLast,
                                            [](const QPSPnt& a, const QPSPnt& b) { return a.x == b.x && a.y == b.y; })) {
        return;
    }
    mLastCount = inCount;
    std::copy(ioPts, ioPts + inCount, mLast);
    if (mFiller) {
        mFiller->unionPolygon(ioPts, inCount);
    } else {
        out->loop(ioPts, inCount);
    }
}

void QPSStrokePath::wholePen(const QPSPnt& inAt) {
    if (!out) return;
    if (mLastCount == 1 && mLast[0].x == inAt.x && mLast[0].y == inAt.y) return;
    mLastCount = 1;
    mLast[0] = inAt;
    const QPSMatrix thePen = pen.at(inAt);
    // Into the figure (not the filler's own ellipse painter), so that it joins the union.
    if (mFiller) {
        mFiller->unionEllipse(thePen);
    } else {
        out->QPSPolyTraverse::circ(thePen);
    }
}

void QPSStrokePath::doThickSeg(const QPSPnt& inA, const QPSPnt& inB, const QPSPnt& inNormal) {
    if (inA.x == inB.x && inA.y == inB.y) return;  // no area
    const QPSPnt o = pen.toDevice(inNormal);
    QPSPnt thePts[4] = {{inA.x + o.x, inA.y + o.y}, {inA.x - o.x, inA.y - o.y}, {inB.x - o.x, inB.y - o.y},
                        {inB.x + o.x, inB.y + o.y}};
    piece(thePts, 4);
}

void QPSStrokePath::halfPen(const QPSPnt& inAt, const QPSPnt& inForward) {
    if (!out) return;
    mLastCount = 0;
    const QPSMatrix thePen = pen.at(inAt);
    // The diameter runs along the pen's image of the line's normal; the half kept holds inForward.
    QPSPnt u = pen.toPen(inForward);
    u.norm(nullptr);
    QPSPnt e(-u.y, u.x);
    const QPSPnt h = pen.planeNormal(u);
    if (mFiller) {
        mFiller->unionEllipse(thePen, {&h, 1});
        return;
    }
    // Two quarter arcs from one end of the diameter to the other through the forward point, turning
    // the way every piece turns.
    const auto theMap = [&](double a, double b) {
        const QPSPnt o = pen.toDevice(QPSPnt(a * u.x + b * e.x, a * u.y + b * e.y));
        return QPSPnt(inAt.x + o.x, inAt.y + o.y);
    };
    const QPSPnt p0 = theMap(0, 1), p1 = theMap(1, 0), p2 = theMap(0, -1);
    if (QPSPnt(p1.x - p0.x, p1.y - p0.y).cross(QPSPnt(p2.x - p0.x, p2.y - p0.y)) < 0) e = QPSPnt(-e.x, -e.y);
    const double k = 0.5522847498307936;  // a quarter circle's control distance
    const QPSPnt theStart = theMap(0, 1);
    out->mto(theStart, 1);
    out->b3to(theMap(k, 1), theMap(1, k), theMap(1, 0));
    out->b3to(theMap(1, -k), theMap(k, -1), theMap(0, -1));
    out->lto(theStart);
}

void QPSStrokePath::penSlice(const QPSPnt& inAt, const QPSPnt& inU, const QPSPnt& inV) {
    if (!out) return;
    // In the pen's space (where it is a unit circle) the segments run along (−n.y, n.x) of their
    // normals n: the slice lies beyond the end of the incoming one and behind the start of the
    // outgoing one.
    const QPSPnt theIn(-inU.y, inU.x), theOut(-inV.y, inV.x);
    if (theIn.x == theOut.x && theIn.y == theOut.y) return;  // no turn, nothing outside the segments
    mLastCount = 0;
    const QPSMatrix thePen = pen.at(inAt);
    if (mFiller) {
        const QPSPnt theHalves[2] = {pen.planeNormal(theIn), pen.planeNormal(QPSPnt(-theOut.x, -theOut.y))};
        mFiller->unionEllipse(thePen, theHalves);
        return;
    }
    // The centre, then the arc from one outer edge's end to the other's, turning the way every
    // piece turns, in pieces of at most a quarter turn.
    const double s = inU.cross(inV) < 0 ? -1 : 1;
    double a1 = std::atan2(s * inU.y, s * inU.x), a2 = std::atan2(s * inV.y, s * inV.x);
    double theTurn = std::remainder(a2 - a1, 2 * M_PI);
    if (theTurn < 0) {
        std::swap(a1, a2);
        theTurn = -theTurn;
    }
    if (!(theTurn <= M_PI)) return;  // normals of no direction
    const auto theMap = [&](double a, double r) {
        const QPSPnt o = pen.toDevice(QPSPnt(r * std::cos(a), r * std::sin(a)));
        return QPSPnt(inAt.x + o.x, inAt.y + o.y);
    };
    out->mto(inAt, 1);
    out->lto(theMap(a1, 1));
    const int n = std::max(1, static_cast<int>(std::ceil(theTurn / (M_PI / 2) - 1e-9)));
    const double theStep = theTurn / n, k = 4.0 / 3.0 * std::tan(theStep / 4);
    const double theReach = std::hypot(1.0, k), theLean = std::atan(k);
    for (int i = 0; i < n; ++i) {
        const double a = a1 + i * theStep, b = a + theStep;
        out->b3to(theMap(a + theLean, theReach), theMap(b - theLean, theReach), theMap(b, 1));
    }
    out->lto(inAt);
}

void QPSStrokePath::doThickCap(const QPSPnt& inAt, const QPSPnt& inFrom, const QPSPnt& inNormal, CapSide inSide) {
    if (cap == kButtCap) return;
    QPSPnt d(inAt.x - inFrom.x, inAt.y - inFrom.y);
    if (!d.norm(nullptr)) {
        // A piece of no length (a dash that ends or begins right at a vertex) caps along its segment,
        // whose direction the normal gives; a degenerate subpath has none.
        const double theSign = inSide == CapSide::End ? 1 : -1;
        d = pen.toDevice(QPSPnt(-theSign * inNormal.y, theSign * inNormal.x));
        d.norm(nullptr);
    }
    const bool theDirected = d.x != 0 || d.y != 0;
    if (cap == kRoundCap) {
        // The half of the pen beyond the end: a whole pen would also paint behind a dash that turns
        // a corner right after it begins or right before it ends.
        if (theDirected) {
            halfPen(inAt, d);
        } else {
            wholePen(inAt);
        }
    } else if (theDirected) {
        // Half the line width along the line: the pen's radius in that direction.
        QPSPnt theAlong = pen.toPen(d);
        theAlong.norm(nullptr);
        const QPSPnt theReach = pen.toDevice(theAlong);
        const QPSPnt e(inAt.x + theReach.x, inAt.y + theReach.y);
        const QPSPnt t = pen.toDevice(inNormal);
        QPSPnt thePts[4] = {{inAt.x + t.x, inAt.y + t.y}, {inAt.x - t.x, inAt.y - t.y}, {e.x - t.x, e.y - t.y},
                            {e.x + t.x, e.y + t.y}};
        piece(thePts, 4);
    }
    // A degenerate subpath has no direction: only a round cap paints it, as PostScript does.
}

void QPSStrokePath::doThickJoin(const QPSPnt& inAt, const QPSPnt& inU, const QPSPnt& inV) {
    if (join == kRoundJoin) {
        // The slice outside the two segments, not the whole pen: with dashes a whole pen would
        // paint into a gap that ends or begins within half the line width of the corner.
        penSlice(inAt, inU, inV);
        return;
    }
    const double s = inU.cross(inV) < 0 ? -1 : 1;
    // The outer side's point of pen-space offset inV, s times.
    const auto theOuter = [&](const QPSPnt& inV) {
        const QPSPnt o = pen.toDevice(QPSPnt(s * inV.x, s * inV.y));
        return QPSPnt(inAt.x + o.x, inAt.y + o.y);
    };
    const QPSPnt a = theOuter(inU), b = theOuter(inV);
    if (join == kMiterJoin) {
        QPSPnt m(inU.x + inV.x, inU.y + inV.y);
        const double h = m.norm(nullptr) ? std::fabs(inV.dot(m)) : 0;
        if (h * miterLimit > 1) {
            QPSPnt thePts[4] = {inAt, a, theOuter(QPSPnt(m.x / h, m.y / h)), b};
            piece(thePts, 4);
            return;
        }
    }
    QPSPnt thePts[3] = {inAt, a, b};
    piece(thePts, 3);
}

void QPSStrokePath::paintSegDash(const double* inP) {
    const QPSPnt p(inP);
    const double dx = p.x - cur.x, dy = p.y - cur.y;
    const double L = std::max(pen.userLength(QPSPnt(dx, dy)), minDashStep);
    const double s0 = dashDone;
    dashDone += L;
    QPSPnt thePieceStart = cur;
    auto theLine = [&](const QPSPnt& inFrom, const QPSPnt& inTo) {
        if (!out) return;
        out->start(0);
        out->mto(inFrom, 0);
        out->lto(inTo);
        out->finish();
    };
    while (dashNext < dashDone && std::isfinite(dashDone) && --mDashBudget >= 0) {
        const double t = (dashNext - s0) / L;
        const QPSPnt q(cur.x + t * dx, cur.y + t * dy);
        if (dashOn) theLine(thePieceStart, q);
        thePieceStart = q;
        dashOn = !dashOn;
        dashNext += dash.next();
    }
    if (dashOn) theLine(thePieceStart, p);
    prevPt = cur;
    cur = p;
}
