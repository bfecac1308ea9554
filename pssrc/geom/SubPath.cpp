/*
 * Geometry held as a tree: an inner node lists further subpaths, a leaf lists points and curves,
 * and each operation either recurses through the children or works on one leaf. Two walks lead out
 * of the tree. One hands moves, lines and curves to a traversal object between its start and
 * finish calls; the other flattens each leaf into a polygon for a callback, and the point-in-path
 * test is built on it. The cached box is shared state: appending drops it, transforming maps it,
 * and while it is invalid the bounds are measured from the elements.
 */
#include "pssrc/geom/SubPath.h"

#include <cmath>
#include <vector>

#include "pssrc/base/JobEnvironment.h"
#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/QPSPolyTraverse.h"

// The four corners go in without a repeat of the first, because kClosed makes walk() draw the last
// side. They are put straight into elems, so the box set here stays valid; append() would have
// dropped it.
SubPath::SubPath(PSContext* inCtx, const QPSPnt& inA, const QPSPnt& inB) : SubPath(inCtx) {
    const QPSPnt thePoints[4] = {inA, {inA.x, inB.y}, inB, {inB.x, inA.y}};
    for (const QPSPnt& p : thePoints) elems.append(new PathPoint(p, 0));
    flags |= kClosed;
    box.setPoints(inA, inB);
}

SubPath::SubPath(const SubPath& inOther) : PathElem(inOther), ctx(inOther.ctx), value(inOther.value), box(inOther.box) {
    elems.copy(inOther.elems);
}

// The box is not carried over, since it describes elements this copy does not have.
SubPath::SubPath(const SubPath& inOther, Empty) : PathElem(inOther), ctx(inOther.ctx), value(inOther.value) {}

void SubPath::reverse() {
    if (holdsSubpaths()) {
        elems.reverse();
        return;
    }
    // A leaf runs from its last end point back: each element's segment reversed, ending where the
    // element before it ended.
    std::vector<PathElem*, PoolAllocator<PathElem*>> theElems;  // charged as the path is
    for (ListElem* e = elems.head; e; e = e->next) {
        pollJobStep();
        theElems.push_back(static_cast<PathElem*>(e));
    }
    // An empty leaf has no last element to start from, and back() on an empty vector is undefined.
    if (theElems.empty()) return;
    // For points A, B and a curve from B to C, the new list is the point C, the curve from C to B,
    // then the point A. A line element stores just its end, so its reversed form takes the end of
    // the element before it.
    ElemList theReversed;
    QPSPnt p;
    theElems.back()->endPt(&p);
    theReversed.append(new PathPoint(p, 0));
    for (size_t i = theElems.size() - 1; i > 0; --i) {
        if (theElems[i]->kind == kBezier3) {
            // The curve is copied because the original still belongs to elems, which is cleared
            // below.
            auto* theCurve = static_cast<Bezier3*>(theElems[i]->dup());
            theCurve->reverse();
            theReversed.append(theCurve);
        } else {
            theElems[i - 1]->endPt(&p);
            theReversed.append(new PathPoint(p, 0));
        }
    }
    // The old elements go only now, since the loop above reads them through theElems. The points
    // covered are the same, so the box needs no change.
    elems.clear();
    elems.concat(theReversed);
}

// An empty path leaves outP untouched, so a caller must give it a value first or know that there
// are elements.
void SubPath::endPt(QPSPnt* outP) const {
    if (elems.tail) static_cast<PathElem*>(elems.tail)->endPt(outP);
}

void SubPath::firstPt(QPSPnt* outP) const {
    if (elems.head) static_cast<PathElem*>(elems.head)->firstPt(outP);
}

void SubPath::transform(const QPSMatrix& inM) {
    if (inM.isIdent()) return;
    for (ListElem* e = elems.head; e; e = e->next) static_cast<PathElem*>(e)->transform(inM);
    if (box.valid) box.transform(inM, 0);
}

void SubPath::addToBox(PathBBox* ioBox) {
    const PathBBox theBox = bbox();
    if (theBox.valid) ioBox->addBox({theBox.x0, theBox.y0}, {theBox.x1, theBox.y1});
}

// A measured box is returned but not stored, so without a valid cached box each call visits the
// elements again. Nested subpaths answer through addToBox(), which calls this method in turn; an
// empty one adds nothing.
PathBBox SubPath::bbox() {
    if (box.valid) return box;
    PathBBox theBox;
    for (ListElem* e = elems.head; e; e = e->next) static_cast<PathElem*>(e)->addToBox(&theBox);
    return theBox;
}

void SubPath::append(PathElem* inElem) {
    if (inElem->kind == kSubPath) flags |= kOfSubpaths;
    box.valid = 0;
    elems.append(inElem);
}

// Elements are linked through their own next pointer, so each is unlinked before it joins another
// list. Leaf subpaths move over whole and in order; an inner node is emptied by the recursion
// before it is deleted, so its former children survive.
void SubPath::flatten(ElemList& ioList) {
    while (ListElem* e = elems.head) {
        elems.unlink(e);
        auto* theElem = static_cast<PathElem*>(e);
        if (theElem->kind == kSubPath && static_cast<SubPath*>(theElem)->holdsSubpaths()) {
            static_cast<SubPath*>(theElem)->flatten(ioList);
            delete theElem;
        } else {
            ioList.append(theElem);
        }
    }
}

void SubPath::flattenTree() {
    ElemList theList;
    flatten(theList);
    elems.concat(theList);
}

// The closing side is not counted: the rectangle built above has four points and counts 3.
// Children are cast without a look at their kind, so a path flagged kOfSubpaths must hold nothing
// but subpaths here.
int SubPath::count() const {
    if (!holdsSubpaths()) return elems.count > 0 ? elems.count - 1 : 0;
    int n = 0;
    for (ListElem* e = elems.head; e; e = e->next) n += static_cast<const SubPath*>(e)->count();
    return n;
}

int SubPath::traversePath(SubPath& inPath, QPSPolyTraverse* inOut, int inFlags) {
    inOut->travFlags = inFlags;
    inOut->start(inFlags & 1);
    const int theResult = inPath.walk(inOut, inFlags);
    // finish is called even when the walk delivered nothing, so start is matched in either case.
    inOut->finish();
    return theResult;
}

int SubPath::walk(QPSPolyTraverse* inOut, int inFlags) {
    if (holdsSubpaths()) {
        int theResult = 0;
        for (ListElem* e = elems.head; e; e = e->next) {
            if (static_cast<PathElem*>(e)->kind == kSubPath) theResult |= static_cast<SubPath*>(e)->walk(inOut, inFlags);
        }
        return theResult;
    }
    // A lone moveto delivers nothing; a closed single point is a degenerate subpath that a round cap
    // strokes as a dot.
    if (elems.count < (isClosed() ? 1 : 2)) return 0;
    // kCloseNone is tested last and wins if both bits are set. The size test above looks at the
    // subpath's own flag, so kCloseAll does not bring out a lone open point.
    int theClosed = isClosed();
    if (inFlags & QPSPolyTraverse::kCloseAll) theClosed = 1;
    if (inFlags & QPSPolyTraverse::kCloseNone) theClosed = 0;
    QPSPnt theFirst;
    static_cast<PathElem*>(elems.head)->firstPt(&theFirst);
    inOut->mto(theFirst, theClosed);
    inOut->cur = theFirst;
    for (ListElem* e = elems.head; e; e = e->next) {
        pollJobStep();
        auto* theElem = static_cast<PathElem*>(e);
        if (theElem->kind == kBezier3) {
            auto* c = static_cast<Bezier3*>(theElem);
            if (inFlags & QPSPolyTraverse::kQuadratic) {
                // The curve is rebuilt to start at the point last delivered, not at its stored p0.
                Bezier3(inOut->cur, c->p1, c->p2, c->p3).toQuadratics(inOut);
            } else {
                inOut->b3to(c->p1, c->p2, c->p3);
            }
        } else if (theElem->kind == kPathPoint && e != elems.head) {
            inOut->lto(static_cast<PathPoint*>(theElem)->pt);
        }
        // cur moves on after the delivery, so during a callback it still holds the start of the
        // segment being delivered.
        theElem->endPt(&inOut->cur);
    }
    if (theClosed) inOut->lto(theFirst);
    return 1;
}

namespace {

// A subpath's points as a polygon, charged to the job as the path is.
using Points = std::vector<QPSPnt, PoolAllocator<QPSPnt>>;

// Adds the end of each flat piece, first half before second, so the caller must already have added
// the start. The depth limit ends the recursion whatever isFlat() answers and allows at most 1024
// pieces for a curve.
void flattenCubic(const Bezier3& inCurve, double inFlatness, int inDepth, Points& ioPoints) {
    if (inDepth >= 10 || inCurve.isFlat(inFlatness)) {
        ioPoints.push_back(inCurve.p3);
        return;
    }
    Bezier3 theFirst, theSecond;
    inCurve.splitAt(0.5, &theFirst, &theSecond);
    flattenCubic(theFirst, inFlatness, inDepth + 1, ioPoints);
    flattenCubic(theSecond, inFlatness, inDepth + 1, ioPoints);
}

}  // namespace

int SubPath::walkPolygons(const QPSMatrix& inM, PolygonCallback inCallback, void* inData, double inFlatness) {
    if (holdsSubpaths()) {
        int theCalled = 0;
        for (ListElem* e = elems.head; e; e = e->next) {
            if (static_cast<PathElem*>(e)->kind == kSubPath) {
                theCalled |= static_cast<SubPath*>(e)->walkPolygons(inM, inCallback, inData, inFlatness);
            }
        }
        return theCalled;
    }
    if (elems.count < 2) return 0;
    Points thePoints;
    thePoints.reserve(200);
    for (ListElem* e = elems.head; e; e = e->next) {
        pollJobStep();
        auto* theElem = static_cast<PathElem*>(e);
        QPSPnt theFirst;
        theElem->firstPt(&theFirst);
        inM.mul(theFirst, &theFirst);
        if (theElem->kind == kBezier3) {
            // A copy is mapped, so the path itself stays as it is, and flatness is measured after
            // the mapping.
            Bezier3 theCurve(*static_cast<Bezier3*>(theElem));
            theCurve.transform(inM);
            // This usually repeats the end of the element before it. The resulting edge has no
            // length and testPolygon() skips it.
            thePoints.push_back(theCurve.p0);
            flattenCubic(theCurve, inFlatness, 0, thePoints);
        } else {
            thePoints.push_back(theFirst);
        }
    }
    // The last point is not joined to the first, even for a closed subpath; the callback has to do
    // that. The array lives only until this call returns.
    inCallback(thePoints.data(), int(thePoints.size()), inData);
    return 1;
}

namespace {

// The crossings right of the point, summed over every subpath: a hole made by a later subpath is
// outside under either rule, as a fill paints it.
struct InsideTest {
    QPSPnt p;
    int rule;
    int count = 0;
};

void testPolygon(const QPSPnt* inPoints, int inCount, void* inData) {
    auto& t = *static_cast<InsideTest*>(inData);
    const double theRow = std::floor(t.p.y) + 0.5;
    int& theCount = t.count;
    for (int i = 0; i < inCount; ++i) {
        const QPSPnt& a = inPoints[i];
        const QPSPnt& b = inPoints[(i + 1) % inCount];
        const double ya = std::floor(a.y), yb = std::floor(b.y);
        // Floored ends are whole numbers and the row lies at a half, so no vertex is ever on the
        // row and a shared vertex is not counted twice. For y = 3.7 the row is 3.5: an edge from
        // 2.9 to 4.2 floors to 2 and 4 and crosses, one from 3.1 to 3.9 floors to 3 and 3 and does
        // not. Floors that differ also keep the division below from being by zero.
        if (!((ya < theRow && theRow < yb) || (yb < theRow && theRow < ya))) continue;
        const double theMin = std::min(a.x, b.x), theMax = std::max(a.x, b.x);
        const bool theRight = theMin >= t.p.x ||
                              (theMax >= t.p.x && a.x + (theRow - a.y) * (b.x - a.x) / (b.y - a.y) > t.p.x);
        if (!theRight) continue;
        // Two nested squares drawn the same way give a count of 2 inside the inner one: inside by
        // the winding rule, outside by even-odd. Drawn in opposite directions they give 0, outside
        // by both.
        theCount += (t.rule & SubPath::kWinding) ? (yb > ya ? 1 : -1) : 1;
    }
}

}  // namespace

int SubPath::contains(const QPSPnt& inP, int inRule, double inFlatness) {
    InsideTest theTest{inP, inRule};
    walkPolygons(QPSMatrix(MATINIT_Ident), testPolygon, &theTest, inFlatness);
    return (inRule & kWinding) ? theTest.count != 0 : (theTest.count & 1);
}
