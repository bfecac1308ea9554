/*
 * Translates between the interpreter's paths and the host's walking interface in both directions.
 * Outgoing, the two sources forward walk, count and bounds to the path or polygon they borrow;
 * incoming, PathBuilder turns callbacks into path elements and needs a moveto before anything else
 * counts.
 */
#include "pssrc/host/PathSource.h"

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PathElem.h"
#include "pssrc/geom/SubPath.h"

namespace {

// Counts the points of a walk.
class PointCounter : public QPSPolyTraverse {
public:
    int points = 0;
    void mto(const double*, int) override { ++points; }
    void lto(const double*) override { ++points; }
    void b2to(const double*, const double*) override { points += 2; }
    void b3to(const double*, const double*, const double*) override { points += 3; }
};

}  // namespace

void PathSource::traverse(QPSPolyTraverse* inOut, int inFlags) const {
    if (!inOut) return;
    // The caller's even-odd bit is cleared first, so a nonzero path stays nonzero even when the
    // caller asks for even-odd; other flags pass through.
    const int theFlags = (inFlags & ~QPSPolyTraverse::kEvenOdd) | (mEvenOdd ? QPSPolyTraverse::kEvenOdd : 0);
    SubPath::traversePath(mPath, inOut, theFlags);
}

int PathSource::vtxcount() const {
    PointCounter theCounter;
    SubPath::traversePath(mPath, &theCounter, 0);
    return theCounter.points;
}

void PathSource::bbox(double outBox[2][2]) const {
    const PathBBox theBox = mPath.bbox();
    outBox[0][0] = theBox.x0;
    outBox[0][1] = theBox.y0;
    outBox[1][0] = theBox.x1;
    outBox[1][1] = theBox.y1;
}

void OutlineSource::traverse(QPSPolyTraverse* inOut, int inFlags) const {
    if (inOut) mPoly.traverse(inOut, inFlags);
}

int OutlineSource::vtxcount() const { return mPoly.count; }

void OutlineSource::bbox(double outBox[2][2]) const { mPoly.bbox(outBox); }

void PathBuilder::mto(const double* inP, int) {
    mLast = new SubPath(mPath.ctx);
    mLast->append(new PathPoint(inP, 0));
    mPath.append(mLast);
    mCur.set(inP);
}

void PathBuilder::lto(const double* inP) {
    // Without a moveto there is no subpath to append to, so the segment is ignored.
    if (!mLast) return;
    mLast->append(new PathPoint(inP, 0));
    mCur.set(inP);
}

void PathBuilder::b3to(const double* inC1, const double* inC2, const double* inP) {
    if (!mLast) return;
    // The callback carries no start point; mCur supplies it from the last point appended.
    mLast->append(new Bezier3(mCur, inC1, inC2, inP));
    mCur.set(inP);
}
