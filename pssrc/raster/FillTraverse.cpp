#include "pssrc/raster/FillTraverse.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>
#include <utility>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillEdge.h"
#include "pssrc/raster/LineGeom.h"
#include "pssrc/raster/RenProc.h"
#include "pssrc/raster/SampleRows.h"

namespace {

// Device coordinates beyond this are dropped like non-finite ones: edge and curve arithmetic
// multiplies two coordinates, which must stay finite.
constexpr double kMaxCoordinate = 1e150;

// The crossings of one row: inline room for 100, grown by half from the pool.
class CrossArray {
public:
    using Record = FillTraverse::CrossRecord;

    ~CrossArray() {
        if (mRecords != mInline) MemoryPool::freeMem(mRecords);
    }
    void push(FillEdge* inEdge, double inX) {
        if (mCount == mCapacity) grow(mCount + 1);
        mRecords[mCount++] = {inEdge, inX};
    }
    int size() const { return mCount; }
    Record* begin() { return mRecords; }
    Record& operator[](int i) { return mRecords[i]; }

private:
    void grow(int inNeeded) {
        int theCapacity = mCapacity;
        // Growth in proportion, so that a row of very many crossings is not copied over and over.
        while (theCapacity < inNeeded) theCapacity += std::max(100, theCapacity / 2);
        if (mRecords == mInline) {
            auto* theBlock = reinterpret_cast<Record*>(MemoryPool::allocMem(theCapacity * sizeof(Record), nullptr));
            std::copy(mInline, mInline + mCount, theBlock);
            mRecords = theBlock;
        } else {
            auto* theBlock = reinterpret_cast<Record*>(
                MemoryPool::reAllocMem(reinterpret_cast<uint8_t*>(mRecords), theCapacity * sizeof(Record), nullptr));
            if (!theBlock) throw VMerror{};
            mRecords = theBlock;
        }
        mCapacity = theCapacity;
    }

    Record mInline[100];
    Record* mRecords = mInline;
    int mCount = 0;
    int mCapacity = 100;
};

int clampInt(double inV) { return inV == inV ? static_cast<int>(std::clamp(inV, -2147483648.0, 2147483647.0)) : 0; }

}  // namespace

void FillTraverse::EdgeList::push(FillEdge* inEdge) {
    inEdge->next = nullptr;
    inEdge->prev = tail;
    (tail ? tail->next : head) = inEdge;
    tail = inEdge;
}

void FillTraverse::EdgeList::unlink(FillEdge* inEdge) {
    (inEdge->prev ? inEdge->prev->next : head) = inEdge->next;
    (inEdge->next ? inEdge->next->prev : tail) = inEdge->prev;
    inEdge->next = inEdge->prev = nullptr;
}

void FillTraverse::EdgeList::moveAllTo(EdgeList& ioOther) {
    if (!head) return;
    head->prev = ioOther.tail;
    (ioOther.tail ? ioOther.tail->next : ioOther.head) = head;
    ioOther.tail = tail;
    head = tail = nullptr;
}

template <typename Edge, typename... Args>
Edge* FillTraverse::makeEdge(Args&&... inArgs) {
    std::vector<void*>& theSpares = std::is_same_v<Edge, CurveEdge> ? mSpareCurves : mSpareLines;
    void* theBlock = nullptr;
    if (theSpares.empty()) {
        theBlock = MemoryPool::allocMem(sizeof(Edge), nullptr);
    } else {
        theBlock = theSpares.back();
        theSpares.pop_back();
    }
    try {
        return ::new (theBlock) Edge(std::forward<Args>(inArgs)...);
    } catch (...) {
        MemoryPool::freeMem(theBlock);
        throw;
    }
}

void FillTraverse::dropEdge(FillEdge* inEdge) {
    std::vector<void*>& theSpares = (inEdge->flags & FillEdge::kCurve) ? mSpareCurves : mSpareLines;
    inEdge->~FillEdge();
    if (theSpares.size() < kSpareEdges) {
        try {
            theSpares.push_back(inEdge);
            return;
        } catch (const std::bad_alloc&) {
            // No room to keep it: the block goes back to the heap.
        }
    }
    MemoryPool::freeMem(inEdge);
}

void FillTraverse::dropAll(EdgeList& ioList) {
    for (FillEdge* theEdge = ioList.head; theEdge;) {
        FillEdge* theNext = theEdge->next;
        dropEdge(theEdge);
        theEdge = theNext;
    }
    ioList.head = ioList.tail = nullptr;
}

FillTraverse::~FillTraverse() {
    dropAll(newEdges);
    dropAll(active);
    dropAll(pending);
    for (void* theBlock : mSpareLines) MemoryPool::freeMem(theBlock);
    for (void* theBlock : mSpareCurves) MemoryPool::freeMem(theBlock);
}

void FillTraverse::start(int inEvenOdd) {
    deviceBounds(bounds);
    int theSize[4];
    deviceSize(theSize);
    rangeXmin = theSize[0];
    rangeXmax = 0;
    rowmin = theSize[2];
    rowmax = 0;
    state &= static_cast<uint8_t>(~kSubpathOpen);
    mPointValid = false;
}

bool FillTraverse::mapPoint(const double* inP, QPSPnt* outP) const {
    matrix.mul(inP, &outP->x);
    outP->y += rowOffset;
    if (!(std::fabs(outP->x) <= kMaxCoordinate && std::fabs(outP->y) <= kMaxCoordinate)) return false;
    outP->y = offSampleRow(outP->y);
    return true;
}

void FillTraverse::mto(const double* inP, int inClosed) {
    if (state & kSubpathOpen) lto(startPt);
    mPointValid = mapPoint(inP, &cur);
    startPt.set(inP);
    state |= kSubpathOpen;
}

void FillTraverse::addEdge(FillEdge* inEdge) {
    if (inEdge->flags & FillEdge::kEmpty) {
        dropEdge(inEdge);
        return;
    }
    newEdges.push(inEdge);
    rangeXmin = std::min(rangeXmin, inEdge->xmin);
    rangeXmax = std::max(rangeXmax, inEdge->xmax);
    widenRows(std::min(inEdge->firstRow, inEdge->lastRow), std::max(inEdge->firstRow, inEdge->lastRow));
    if (inEdge->flags & FillEdge::kClippedLeft) state |= kClipLeft;
    if (inEdge->flags & FillEdge::kClippedRight) state |= kClipRight;
    pollJobEvery(mPolls, kPollEdges);  // the edge is the filler's now: a throw leaves nothing behind
}

void FillTraverse::widenRows(int inFirst, int inLast) {
    rowmin = std::min(rowmin, inFirst);
    rowmax = std::max(rowmax, inLast);
}

void FillTraverse::unionPolygon(const QPSPnt* inPts, int inCount) {
    constexpr int kInline = 8;
    QPSPnt theInline[kInline];
    std::vector<QPSPnt> theMore;
    QPSPnt* thePts = theInline;
    if (inCount > kInline) {
        theMore.resize(size_t(inCount));
        thePts = theMore.data();
    }
    pollJobEvery(mPolls, kPollEdges);
    for (int i = 0; i < inCount; ++i) {
        if (!mapPoint(&inPts[i].x, &thePts[i])) return;
    }
    mPieces.addPolygon(thePts, inCount, bounds);
    if (!mPieces.empty()) widenRows(mPieces.firstRow(), mPieces.lastRow());
}

void FillTraverse::unionEllipse(const QPSMatrix& inM, std::span<const QPSPnt> inHalves) {
    if (inHalves.size() > 2) inHalves = inHalves.first(2);
    for (const QPSPnt& h : inHalves) {
        if (!std::isfinite(h.x) || !std::isfinite(h.y)) return;
    }
    const QPSMatrix theM(inM, matrix);
    if (theM.b != 0 || theM.c != 0) {
        // Turned by the matrix: a polygon close to the ellipse, its chords within a hundredth of a
        // scaled pixel of it.
        const double theRadius = std::max(std::hypot(theM.a, theM.b), std::hypot(theM.c, theM.d));
        if (!(theRadius < kMaxCoordinate)) return;
        // An ellipse whose box misses the window paints nothing (the half planes only take away).
        const double theReach[2] = {std::hypot(theM.a, theM.c), std::hypot(theM.b, theM.d)};
        if (theM.e + theReach[0] < bounds[0] || theM.e - theReach[0] > bounds[1] ||
            theM.f + theReach[1] < bounds[2] || theM.f - theReach[1] > bounds[3]) {
            return;
        }
        // Chords within a hundredth of a scaled pixel of the ellipse: 8 * 2^depth sides, at most 1024
        // (a radius so large that the chord angle rounds to nought would ask for endless sides).
        const double theSides = std::ceil(M_PI / std::acos(std::max(0.0, 1 - 0.01 / std::max(theRadius, 0.01))));
        int theDepth = 0;
        while (theDepth < 7 && 8 << theDepth < theSides) ++theDepth;
        const QPSPnt theC(inM.e, inM.f);
        double theNormalLengths[2] = {0, 0};
        for (size_t i = 0; i < inHalves.size(); ++i) theNormalLengths[i] = std::hypot(inHalves[i].x, inHalves[i].y);
        const auto theInside = [&](const QPSPnt& p) {
            for (size_t i = 0; i < inHalves.size(); ++i) {
                const QPSPnt& h = inHalves[i];
                if ((p.x - theC.x) * h.x + (p.y - theC.y) * h.y < -1e-9 * theRadius * theNormalLengths[i]) return false;
            }
            return true;
        };
        // A convex set in any order would not do: the points go round the centre, seen from a
        // direction inside the part (the normals' sum), and a wedge has the centre as its corner.
        QPSPnt theAxis(inHalves.empty() ? 1.0 : 0.0, 0.0);
        for (QPSPnt u : inHalves) {
            if (u.norm(nullptr)) theAxis = QPSPnt(theAxis.x + u.x, theAxis.y + u.y);
        }
        if (theAxis.x == 0 && theAxis.y == 0) return;  // opposite planes: no area
        struct Corner {
            double angle;  // round the centre from the axis
            QPSPnt at;
        };
        std::vector<Corner> theCorners;
        theCorners.reserve(64);
        const auto theAdd = [&](const QPSPnt& p) {
            if (!theInside(p)) return;
            const QPSPnt d(p.x - theC.x, p.y - theC.y);
            theCorners.push_back({std::atan2(theAxis.x * d.y - theAxis.y * d.x, theAxis.x * d.x + theAxis.y * d.y), p});
        };
        // An arc whose chord cut (inside the triangle of its ends and their tangents' meeting point)
        // lies wholly off the window may stay one chord: only the arcs the window sees are refined, so
        // a pen far larger than the page costs a few dozen corners rather than a thousand.
        const auto theOffWindow = [&](double t0, double t1) {
            const double h = (t1 - t0) / 2, m = t0 + h;
            const QPSPnt theUnit[3] = {{std::cos(t0), std::sin(t0)},
                                       {std::cos(m) / std::cos(h), std::sin(m) / std::cos(h)},
                                       {std::cos(t1), std::sin(t1)}};
            double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL;
            for (const QPSPnt& u : theUnit) {
                QPSPnt q;
                theM.mul(u, &q);
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            }
            return x1 < bounds[0] - 1 || x0 > bounds[1] + 1 || y1 < bounds[2] - 1 || y0 > bounds[3] + 1;
        };
        const auto theArc = [&](const auto& self, double t0, double t1, int inLevel) -> void {
            if (inLevel < theDepth && !theOffWindow(t0, t1)) {
                self(self, t0, (t0 + t1) / 2, inLevel + 1);
                self(self, (t0 + t1) / 2, t1, inLevel + 1);
                return;
            }
            QPSPnt p(std::cos(t0), std::sin(t0));
            inM.mul(p, &p);
            theAdd(p);
        };
        for (int i = 0; i < 8; ++i) theArc(theArc, M_PI / 4 * i, M_PI / 4 * (i + 1), 0);
        // The points of the circle come round the centre in turn (backwards under a flipping matrix):
        // turned to begin at the smallest angle they are in order, so that the ends of the diameters
        // need only be put in their places. A sort is left for matrices that fold the circle flat.
        const auto theEarlier = [](const Corner& a, const Corner& b) { return a.angle < b.angle; };
        if (inM.a * inM.d - inM.b * inM.c < 0) std::reverse(theCorners.begin(), theCorners.end());
        std::rotate(theCorners.begin(), std::min_element(theCorners.begin(), theCorners.end(), theEarlier),
                    theCorners.end());
        if (!std::is_sorted(theCorners.begin(), theCorners.end(), theEarlier)) {
            std::sort(theCorners.begin(), theCorners.end(), theEarlier);
        }
        for (const QPSPnt& h : inHalves) {
            // Each plane's diameter ends bound the part: the unit points whose images lie on its line.
            const QPSPnt g(inM.a * h.x + inM.b * h.y, inM.c * h.x + inM.d * h.y);
            for (const double s : {1.0, -1.0}) {
                QPSPnt p(-s * g.y, s * g.x);
                if (!p.norm(nullptr)) return;
                inM.mul(p, &p);
                const size_t theCount = theCorners.size();
                theAdd(p);
                if (theCorners.size() == theCount) continue;
                const Corner theEnd = theCorners.back();
                theCorners.pop_back();
                theCorners.insert(std::upper_bound(theCorners.begin(), theCorners.end(), theEnd, theEarlier), theEnd);
            }
        }
        std::vector<QPSPnt> thePts;
        thePts.reserve(theCorners.size() + 1);
        for (const Corner& c : theCorners) thePts.push_back(c.at);
        if (inHalves.size() == 2) thePts.insert(thePts.begin(), theC);
        if (thePts.size() >= 3) unionPolygon(thePts.data(), static_cast<int>(thePts.size()));
        return;
    }
    const double theLimits[4] = {theM.a, theM.d, theM.e, theM.f};
    for (const double v : theLimits) {
        if (!(std::fabs(v) <= kMaxCoordinate)) return;
    }
    QPSPnt theHalves[2];
    for (size_t i = 0; i < inHalves.size(); ++i) {
        if (matrix.a == 0 || matrix.d == 0) return;
        // The half plane's normal through the filler's scaling.
        theHalves[i] = QPSPnt(inHalves[i].x / matrix.a, inHalves[i].y / matrix.d);
    }
    mPieces.addEllipse(QPSPnt(theM.e, theM.f), theM.a, theM.d, bounds, std::span<const QPSPnt>(theHalves, inHalves.size()));
    if (!mPieces.empty()) widenRows(mPieces.firstRow(), mPieces.lastRow());
}

void FillTraverse::lto(const double* inP) {
    QPSPnt theP;
    const bool theValid = mapPoint(inP, &theP);
    if (theValid && mPointValid) addEdge(makeEdge<LineEdge>(cur.x, cur.y, theP.x, theP.y, bounds));
    cur = theP;
    mPointValid = theValid;
}

void FillTraverse::b2to(const double* inC, const double* inP) { mPointValid = mapPoint(inP, &cur); }

void FillTraverse::b3to(const double* inC1, const double* inC2, const double* inP) {
    QPSPnt theC1, theC2, theP;
    const bool theEndValid = mapPoint(inP, &theP);
    const bool theValid = theEndValid && mapPoint(inC1, &theC1) && mapPoint(inC2, &theC2);
    if (!theValid || !mPointValid) {
        mPointValid = theEndValid;
        cur = theP;
        return;
    }
    const Bezier3 theCurve(cur, theC1, theC2, theP);
    Bezier3 thePieces[Bezier3::kMaxMonotonicPieces];
    const int theCount = theCurve.monotonicPieces(1, thePieces);
    for (int i = 0; i < theCount; ++i) {
        Bezier3& thePiece = thePieces[i];
        const double theLo = std::min(thePiece.p0.y, thePiece.p3.y), theHi = std::max(thePiece.p0.y, thePiece.p3.y);
        if (theHi < bounds[2] || theLo > bounds[3]) continue;
        addEdge(makeEdge<CurveEdge>(thePiece, bounds));
    }
    cur = theP;
}

void FillTraverse::finish() {
    mClipRowY = -1;
    if (state & kSubpathOpen) {
        lto(startPt);
        state &= static_cast<uint8_t>(~kSubpathOpen);
    }
    sweep();
    dropAll(newEdges);
    dropAll(active);
    dropAll(pending);
    mPieces.clear();
    if (sink) sink->reserved2();
}

void FillTraverse::sortPending() {
    active.moveAllTo(pending);
    newEdges.moveAllTo(pending);
    int theCount = 0;
    for (FillEdge* theEdge = pending.head; theEdge; theEdge = theEdge->next) ++theCount;
    state &= static_cast<uint8_t>(~(kClipLeft | kClipRight));
    if (theCount == 0) return;
    auto** theEdges = reinterpret_cast<FillEdge**>(MemoryPool::allocMem(theCount * sizeof(FillEdge*), nullptr));
    int theKept = 0;
    for (FillEdge* theEdge = pending.head; theEdge;) {
        FillEdge* theNext = theEdge->next;
        if (theEdge->flags & FillEdge::kEmpty) {
            dropEdge(theEdge);
        } else {
            theEdges[theKept++] = theEdge;
        }
        theEdge = theNext;
    }
    std::sort(theEdges, theEdges + theKept,
              [](const FillEdge* inA, const FillEdge* inB) { return inA->firstRow < inB->firstRow; });
    pending.head = pending.tail = nullptr;
    for (int i = 0; i < theKept; ++i) pending.push(theEdges[i]);
    MemoryPool::freeMem(theEdges);
}

bool FillTraverse::pendingBesideWindow() const {
    int theSides = FillEdge::kBeyondLeft | FillEdge::kBeyondRight;
    for (const FillEdge* theEdge = pending.head; theEdge && theSides; theEdge = theEdge->next) theSides &= theEdge->flags;
    return theSides != 0;
}

void FillTraverse::sweep() {
    sortPending();
    if (!sink) return;
    BufferInfo theInfo;
    sink->getInfo(&theInfo);
    rowmin = std::max(rowmin, 0);
    rowmax = std::min(rowmax, theInfo.height - 1);
    sink->setrange(rowmin, rowmax);
    for (int theRow = rowmin; theRow <= rowmax; ++theRow) scanRow(theRow);
    flushBatch();
}

void FillTraverse::pushSpan(int inY, double inX0, double inX1, int inKind) {
    mBatch.spans[mBatch.count++] = {inY, inKind, inX0, inX1};
    if (mBatch.count == SpanBatch::kCapacity) flushBatch();
}

// Inline: the sweep emits a span or two per row of every glyph.
inline void FillTraverse::emitSpan(int inY, double inX0, double inX1, int inKind) {
    if (!(inX0 <= inX1)) return;  // also drops a span that overflowed to NaN
    if (state & kClipLeft) {
        if (inX1 < bounds[0]) return;
        inX0 = std::max(inX0, bounds[0]);
    }
    if (state & kClipRight) {
        if (inX0 > bounds[1]) return;
        inX1 = std::min(inX1, bounds[1]);
    }
    if (!mClip) {
        pushSpan(inY, inX0, inX1, inKind);
        return;
    }
    emitClipped(inY, inX0, inX1, inKind);
}

void FillTraverse::emitClipped(int inY, double inX0, double inX1, int inKind) {
    const int theRow = inY / iyscale;
    if (theRow != mClipRowY) {
        // The clip's pixel columns trunc(left)..trunc(right), as whole pixels of the scaled grid.
        mClip->rowIntervals(theRow, mClipRow);
        for (size_t k = 0; k + 1 < mClipRow.size(); k += 2) {
            mClipRow[k] = std::trunc(mClipRow[k]) * xscale;
            mClipRow[k + 1] = (std::trunc(mClipRow[k + 1]) + 1) * xscale;
        }
        mClipRowY = theRow;
    }
    for (size_t k = 0; k + 1 < mClipRow.size(); k += 2) {
        const double x0 = std::max(inX0, mClipRow[k]), x1 = std::min(inX1, stepTowardZero(mClipRow[k + 1]));
        if (x0 <= x1) pushSpan(inY, x0, x1, inKind);
    }
}

void FillTraverse::flushBatch() {
    if (mBatch.count > 0 && sink) sink->renderspans(&mBatch);
    mBatch.count = 0;
}

void FillTraverse::scanRow(int inRow) {
    pollJobEvery(mPolls, kPollRows);
    // Activate the pending edges whose first row has been reached.
    for (FillEdge* theEdge = pending.head; theEdge && theEdge->firstRow <= inRow;) {
        FillEdge* theNext = theEdge->next;
        if (theEdge->lastRow >= inRow) {
            pending.unlink(theEdge);
            if (theEdge->flags & FillEdge::kFlat) {
                Span theSpan;
                if (theEdge->horizontalSpan(inRow, &theSpan)) emitSpan(inRow, theSpan.x0, theSpan.x1, kSpanFlatEdge);
                dropEdge(theEdge);
            } else {
                if (theEdge->flags & FillEdge::kClippedLeft) state |= kClipLeft;
                if (theEdge->flags & FillEdge::kClippedRight) state |= kClipRight;
                active.push(theEdge);
            }
        }
        theEdge = theNext;
    }
    // Collect the crossings; an edge without one has ended.
    CrossArray theCrossings;
    for (FillEdge* theEdge = active.head; theEdge;) {
        FillEdge* theNext = theEdge->next;
        double theX;
        if (theEdge->crossing(inRow, &theX)) {
            theCrossings.push(theEdge, theX);
        } else {
            active.unlink(theEdge);
            newEdges.push(theEdge);
        }
        theEdge = theNext;
    }
    if (!mPieces.empty()) {
        for (const PieceUnion::Interval& theInterval : mPieces.row(inRow)) {
            emitSpan(inRow, theInterval.x0, theInterval.x1, kSpanBetweenCrossings);
        }
    }
    // Pair them into spans.
    const int n = theCrossings.size();
    if (n == 3) {
        int a = 0, b = 1;
        double theWidth = std::fabs(theCrossings[0].x - theCrossings[1].x);
        if (std::fabs(theCrossings[0].x - theCrossings[2].x) > theWidth) {
            b = 2;
            theWidth = std::fabs(theCrossings[0].x - theCrossings[2].x);
            if (std::fabs(theCrossings[1].x - theCrossings[2].x) > theWidth) a = 1;
        } else if (std::fabs(theCrossings[1].x - theCrossings[2].x) > theWidth) {
            a = 1;
            b = 2;
        }
        emitSpan(inRow, std::min(theCrossings[a].x, theCrossings[b].x), std::max(theCrossings[a].x, theCrossings[b].x),
                 kSpanBetweenCrossings);
    } else if (n == 2) {
        emitSpan(inRow, std::min(theCrossings[0].x, theCrossings[1].x), std::max(theCrossings[0].x, theCrossings[1].x),
                 kSpanBetweenCrossings);
    } else if (n > 3) {
        pairCrossings(inRow, theCrossings.begin(), n);
    }
}

void FillTraverse::pairCrossings(int inRow, CrossRecord* r, int n) {
    // Crossings off the window's sides only say whether a span is open where the window begins and
    // how far it runs past its end: a figure far wider than the page (a huge pen's outline) folds them
    // into a starting winding rather than sorting them all.
    int theLeftWinding = 0, theLeftCount = 0;
    double theLeftmost = HUGE_VAL, theRightmost = -HUGE_VAL;
    if (n > 32) {
        int theKept = 0;
        for (int i = 0; i < n; ++i) {
            if (r[i].x < bounds[0]) {
                theLeftWinding += (r[i].edge->flags & FillEdge::kUpward) ? -1 : 1;
                ++theLeftCount;
                theLeftmost = std::min(theLeftmost, r[i].x);
            } else if (r[i].x > bounds[1]) {
                theRightmost = std::max(theRightmost, r[i].x);
            } else {
                r[theKept++] = r[i];
            }
        }
        n = theKept;
    }
    // Rows hold few crossings, nearly in order from the row before: insertion sort in place, without
    // the library's block moves, up to a few dozen.
    if (n <= 32) {
        for (int i = 1; i < n; ++i) {
            const CrossRecord theRecord = r[i];
            int j = i;
            for (; j > 0 && r[j - 1].x > theRecord.x; --j) r[j] = r[j - 1];
            r[j] = theRecord;
        }
    } else {
        std::sort(r, r + n, [](const auto& inA, const auto& inB) { return inA.x < inB.x; });
    }
    bool theInside;
    double theOpen = theLeftmost;
    if (polybitset(kEvenOddBit)) {
        theInside = theLeftCount % 2 != 0;
        for (int i = 0; i < n; ++i) {
            if (theInside) emitSpan(inRow, theOpen, r[i].x, kSpanBetweenCrossings);
            theOpen = r[i].x;
            theInside = !theInside;
        }
    } else {
        int theWinding = theLeftWinding;
        theInside = theWinding != 0;
        for (int i = 0; i < n; ++i) {
            const int theBefore = theWinding;
            theWinding += (r[i].edge->flags & FillEdge::kUpward) ? -1 : 1;
            if (theBefore == 0 || theWinding == 0) {
                if (theInside) {
                    emitSpan(inRow, theOpen, r[i].x, kSpanBetweenCrossings);
                } else {
                    theOpen = r[i].x;
                }
                theInside = !theInside;
            }
        }
    }
    // Open at the last crossing in the window: closed by one beyond it.
    if (theInside && theRightmost > bounds[1]) emitSpan(inRow, theOpen, theRightmost, kSpanBetweenCrossings);
}

void FillTraverse::circ(const QPSMatrix& inM) {
    if (mClip) {
        // Through the clip: the ellipse as a path.
        start(0);
        QPSPolyTraverse::circ(inM);
        finish();
        return;
    }
    LineGeom theGeom;
    QPSMatrix theM(inM, matrix);
    if (!theGeom.set(theM)) return;
    double theY[2], theX[2];
    theGeom.yRange(theY);
    theGeom.xRange(theX);
    deviceBounds(bounds);
    if (theY[1] <= bounds[2] || theY[0] >= bounds[3] || theX[1] <= bounds[0] || theX[0] >= bounds[1]) return;
    theY[0] = std::max(theY[0], bounds[2]);
    theY[1] = std::min(theY[1], bounds[3]);
    if (theX[0] < bounds[0]) state |= kClipLeft;
    if (theX[1] > bounds[1]) state |= kClipRight;
    if (!(theY[0] <= theY[1])) return;
    const int theFirst = clampInt(theY[0]), theLast = clampInt(theY[1]);
    if (sink) sink->setrange(theFirst, theLast);
    for (int r = theFirst; r <= theLast; ++r) {
        double theSpan[2];
        if (!theGeom.intersect(r, theSpan) || theSpan[1] < bounds[0] || theSpan[0] > bounds[1]) continue;
        emitSpan(r, std::max(theSpan[0], bounds[0]), std::min(theSpan[1], bounds[1]), kSpanBetweenCrossings);
    }
    flushBatch();
}
