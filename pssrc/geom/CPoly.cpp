/*
 * Stores a path as flat arrays of float points, one flag byte per point and the last point index
 * of each subpath, and plays it back as drawing calls. Construction walks the source twice through
 * CPolyBuilder: the first walk counts, allocate then reserves a single block, and the second walk
 * fills it. The source must therefore give the same walk both times. traverse reverses the
 * process, working out from the flags whether a point ends a line, a quadratic or a cubic.
 */
#include "pssrc/geom/CPoly.h"

#include <algorithm>
#include <cstring>

#include "pssrc/base/StubReport.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/geom/QPSPolyCB.h"

namespace {
constexpr const char* kFile = "pssrc/geom/CPoly.cpp";
}  // namespace

void CPolyTraverse::mto(const double* inP, int inClosed) { reportStubbed("CPolyTraverse::mto", kFile, __LINE__); }
void CPolyTraverse::lto(const double* inP) { reportStubbed("CPolyTraverse::lto", kFile, __LINE__); }
void CPolyTraverse::b2to(const double* inC, const double* inP) { reportStubbed("CPolyTraverse::b2to", kFile, __LINE__); }
void CPolyTraverse::b3to(const double* inC1, const double* inC2, const double* inP) {
    reportStubbed("CPolyTraverse::b3to", kFile, __LINE__);
}

// Counts a walk, then fills the polygon's buffer on a second walk.
class CPolyBuilder : public CPolyTraverse {
public:
    CPolyBuilder(CPoly* inPoly, const QPSMatrix* inM) : mPoly(inPoly), mMatrix(inM) {}

    // Has to be called before each walk, since it also resets the counters that serve as write
    // positions.
    void countOnly(bool inCounting) {
        mCounting = inCounting;
        mPoints = 0;
        mSubpaths = 0;
    }
    int64_t points() const { return mPoints; }
    int64_t subpaths() const { return mSubpaths; }
    void endLastSubpath() {
        if (!mCounting && mSubpaths > 0) mPoly->ends[mSubpaths - 1] = static_cast<uint32_t>(mPoints - 1);
    }

    void mto(const double* inP, int inClosed) override {
        // A subpath's end is known only when the next one begins, so it is recorded here, before
        // the count goes up: after three points ends[0] becomes 2. endLastSubpath does the same
        // for the final one.
        if (!mCounting && mSubpaths > 0 && mPoints > 0) mPoly->ends[mSubpaths - 1] = static_cast<uint32_t>(mPoints - 1);
        ++mSubpaths;
        add(inP, inClosed ? CPoly::kClosed : CPoly::kOnPath);
    }
    void lto(const double* inP) override { add(inP, CPoly::kOnPath); }
    void b2to(const double* inC, const double* inP) override {
        add(inC, CPoly::kQuadControl);
        add(inP, CPoly::kOnPath);
    }
    void b3to(const double* inC1, const double* inC2, const double* inP) override {
        add(inC1, CPoly::kCubicControl);
        add(inC2, CPoly::kCubicControl);
        add(inP, CPoly::kOnPath);
    }

private:
    void add(const double* inP, uint8_t inFlag) {
        // Points beyond the allocated number are counted but not stored, so a longer second walk
        // does not write past the point and flag arrays.
        if (!mCounting && mPoints < mPoly->count) {
            double theP[2] = {inP[0], inP[1]};
            if (mMatrix) mMatrix->mul(theP, theP);
            mPoly->points[2 * mPoints] = static_cast<float>(theP[0]);
            mPoly->points[2 * mPoints + 1] = static_cast<float>(theP[1]);
            mPoly->flags[mPoints] = inFlag;
        }
        ++mPoints;
    }

    CPoly* mPoly;
    const QPSMatrix* mMatrix;
    bool mCounting = true;
    int64_t mPoints = 0;
    int64_t mSubpaths = 0;
};

void CPoly::allocate(int64_t inPoints, int64_t inSubpaths) {
    // A polygon of more points than an int holds cannot be indexed: the pool's failure.
    if (inPoints > INT32_MAX / 9 || inSubpaths > INT32_MAX / 4) throw VMerror{};
    count = static_cast<int32_t>(inPoints);
    subpaths = static_cast<uint32_t>(inSubpaths);
    // One block holds 8 bytes of coordinates per point, 4 bytes per subpath end and 1 flag byte
    // per point. Five points in two subpaths take 53 bytes, with ends at 40 and flags at 48. The
    // byte array comes last so that the wider ones stay aligned.
    uint8_t* theBlock = MemoryPool::allocMem(size_t(count) * 9 + size_t(subpaths) * 4, nullptr);
    points = reinterpret_cast<float*>(theBlock);
    ends = reinterpret_cast<uint32_t*>(theBlock + size_t(count) * 8);
    flags = theBlock + size_t(count) * 8 + size_t(subpaths) * 4;
    pflags |= kOwnsBuffer;
}

CPoly::CPoly(const QPSPolyCB& inSource, const QPSMatrix* inM, int inSourceFlags) {
    CPolyBuilder theBuilder(this, inM);
    theBuilder.countOnly(true);
    inSource.traverse(&theBuilder, QPSPolyTraverse::kCloseNone);
    allocate(theBuilder.points(), theBuilder.subpaths());
    theBuilder.countOnly(false);
    inSource.traverse(&theBuilder, QPSPolyTraverse::kCloseNone);
    theBuilder.endLastSubpath();
    if (subpaths > 0) ends[subpaths - 1] = static_cast<uint32_t>(count - 1);
    // The source's closed flag is put on the first point only, which means on the first subpath.
    if ((inSourceFlags & kSourceClosed) && count > 0) flags[0] |= kClosed;
    if (inSourceFlags & kSourceGlyph) pflags |= kGlyph;
}

namespace {

// A path as a geometry source: its walk.
class PathSource : public QPSPolyCB {
public:
    explicit PathSource(SubPath& inPath) : QPSPolyCB(&inPath) {}
    void traverse(QPSPolyTraverse* inOut, int inFlags) const override {
        SubPath::traversePath(*static_cast<SubPath*>(handle), inOut, inFlags);
    }
};

}  // namespace

// The temporary source lives until the delegated constructor returns, which is long enough because
// both walks happen inside it.
CPoly::CPoly(SubPath& inPath, const QPSMatrix* inM) : CPoly(PathSource(inPath), inM, inPath.flags) {}

// The ownership bit is removed from the copied flags and set again by allocate once this object
// has a block of its own. The RefCounted base is built fresh instead of being copied.
CPoly::CPoly(const CPoly& inOther) : RefCounted(), PoolObject(), pflags(inOther.pflags & ~kOwnsBuffer) {
    allocate(inOther.count, inOther.subpaths);
    std::memcpy(points, inOther.points, size_t(count) * 8);
    std::memcpy(ends, inOther.ends, size_t(subpaths) * 4);
    std::memcpy(flags, inOther.flags, size_t(count));
}

CPoly::~CPoly() {
    // points is the start of the single block, so freeing it releases ends and flags too.
    if (pflags & kOwnsBuffer) MemoryPool::freeMem(points);
}

void CPoly::traverse(QPSPolyTraverse* inOut, int inWalkFlags) const {
    inOut->start(inWalkFlags & 1);
    int32_t theFirst = 0;
    for (uint32_t s = 0; s < subpaths && theFirst < count; ++s) {
        // The stored end is limited to the last existing point, so an oversized entry cannot lead
        // past the arrays. An end before theFirst makes the subpath empty, and it is skipped.
        const int32_t theLast = std::min<int32_t>(static_cast<int32_t>(std::min<uint32_t>(ends[s], INT32_MAX)), count - 1);
        if (theLast < theFirst) continue;
        // A cubic control cannot start a subpath; meeting one ends the whole walk, though finish
        // is still called.
        if ((flags[theFirst] & kTypeMask) == kCubicControl) break;
        // With walk flags of 0 each subpath's own closed bit decides; with anything else bit 2
        // decides for all subpaths alike.
        const int theClosed = inWalkFlags ? (inWalkFlags & 2) : (flags[theFirst] & kClosed);
        auto thePoint = [&](int32_t i) { return QPSPnt(points[2 * i], points[2 * i + 1]); };
        const QPSPnt theStart = thePoint(theFirst);
        inOut->mto(theStart, theClosed);
        QPSPnt theCur = theStart, theQuad(0.0), theCubic[2] = {QPSPnt(0.0), QPSPnt(0.0)};
        bool theHasQuad = false;
        int theCubics = 0;
        for (int32_t i = theFirst + 1; i <= theLast; ++i) {
            const QPSPnt p = thePoint(i);
            switch (flags[i] & kTypeMask) {
                case kQuadControl:
                    theQuad = p;
                    theHasQuad = true;
                    break;
                case kCubicControl:
                    if (theCubics < 2) theCubic[theCubics++] = p;
                    break;
                default:
                    // Controls are held back until an on-path point arrives and shows what to
                    // draw. Two cubic controls take precedence over a quadratic one, and a single
                    // cubic control is ignored. Controls after the last on-path point are dropped.
                    if (theCubics == 2) {
                        if (inWalkFlags & QPSPolyTraverse::kQuadratic) {
                            // The conversion needs the start of the curve, which the stored points
                            // give only as the previous on-path point; that is why theCur is
                            // tracked.
                            Bezier3(theCur, theCubic[0], theCubic[1], p).toQuadratics(inOut);
                        } else {
                            inOut->b3to(theCubic[0], theCubic[1], p);
                        }
                    } else if (theHasQuad) {
                        inOut->b2to(theQuad, p);
                    } else {
                        inOut->lto(p);
                    }
                    theCur = p;
                    theHasQuad = false;
                    theCubics = 0;
            }
        }
        // Closing draws a line back to the start even when the last point already lies there.
        if (theClosed) inOut->lto(theStart);
        theFirst = theLast + 1;
    }
    inOut->finish();
}

// Controls count like other points, so the box may be larger than the drawn outline. An empty
// polygon gives a box of zeros.
void CPoly::bbox(double outBox[2][2]) const {
    if (count == 0) {
        outBox[0][0] = outBox[0][1] = outBox[1][0] = outBox[1][1] = 0;
        return;
    }
    float x0 = points[0], y0 = points[1], x1 = x0, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, points[2 * i]);
        x1 = std::max(x1, points[2 * i]);
        y0 = std::min(y0, points[2 * i + 1]);
        y1 = std::max(y1, points[2 * i + 1]);
    }
    outBox[0][0] = x0;
    outBox[0][1] = y0;
    outBox[1][0] = x1;
    outBox[1][1] = y1;
}

void CPoly::translate(double inDx, double inDy) {
    const float dx = static_cast<float>(inDx), dy = static_cast<float>(inDy);
    for (int32_t i = 0; i < count; ++i) {
        points[2 * i] += dx;
        points[2 * i + 1] += dy;
    }
}
