#include "pssrc/raster/ClipRegion.h"

#include <algorithm>
#include <cmath>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"

namespace {

// As the filler: no vertex lies exactly on a sample row.
constexpr double kNudge = 0.003;
constexpr double kMaxCoordinate = 1e150;

double xAt(const ClipRegion::Crossing& inC, int inY, int inNextY, double inRow) {
    return inC.xTop + (inRow - inY) / double(inNextY - inY) * (inC.xBottom - inC.xTop);
}

}  // namespace

ClipRegion::ClipRegion(const DevClipRect* inWindow, double inFlatness)
    : ClipNode(nullptr, kRegion), mWindow(inWindow), mFlatness(inFlatness > 0.01 ? inFlatness : 0.01) {
    mY0 = std::max(0.005, inWindow->y0);
    mY1 = std::min(inWindow->height - 0.005, inWindow->y1);
    mX0 = std::max(-0.995, inWindow->x0);
    mX1 = std::min(inWindow->width + 0.995, inWindow->x1);
}

ClipRegion::ClipRegion(SubPath& inPath, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
                       const ClipRegion* inOther)
    : ClipRegion(inWindow, inFlatness) {
    SubPath::traversePath(inPath, this, kCloseAll);
    build(inOther, inEvenOdd);
}

ClipRegion::ClipRegion(const CPoly& inPoly, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
                       const ClipRegion* inOther)
    : ClipRegion(inWindow, inFlatness) {
    inPoly.traverse(this, kCloseAll);
    build(inOther, inEvenOdd);
}

ClipRegion::ClipRegion(const ClipRegion& inOther)
    : ClipNode(inOther.inner.get(), inOther.kind),
      QPSPolyTraverse(inOther),
      mWindow(inOther.mWindow),
      mFlatness(inOther.mFlatness),
      mY0(inOther.mY0),
      mY1(inOther.mY1),
      mX0(inOther.mX0),
      mX1(inOther.mX1),
      mBands(inOther.mBands),
      mRowMin(inOther.mRowMin),
      mRowMax(inOther.mRowMax),
      mNonEmpty(inOther.mNonEmpty) {}

void ClipRegion::build(const ClipRegion* inOther, bool inEvenOdd) {
    if (inOther) mergeFrom(*inOther);
    normalise(inEvenOdd, inOther != nullptr);
}

void ClipRegion::mto(const double* inP, int inClosed) { mWindow->matrix.mul(inP, &mCur.x); }

void ClipRegion::lto(const double* inP) {
    QPSPnt p;
    mWindow->matrix.mul(inP, &p.x);
    addLine(mCur, p);
    mCur = p;
}

void ClipRegion::b3to(const double* inC1, const double* inC2, const double* inP) {
    QPSPnt p[4] = {mCur, QPSPnt(inC1), QPSPnt(inC2), QPSPnt(inP)};
    for (int i = 1; i < 4; ++i) mWindow->matrix.mul(p[i], &p[i]);
    flattenCurve(p, 0);
    mCur = p[3];
}

void ClipRegion::flattenCurve(const QPSPnt inP[4], int inDepth) {
    const Bezier3 theCurve(inP[0], inP[1], inP[2], inP[3]);
    if (inDepth >= 10 || theCurve.isFlat(mFlatness)) {
        addLine(inP[0], inP[3]);
        return;
    }
    Bezier3 a, b;
    theCurve.splitAt(0.5, &a, &b);
    const QPSPnt theA[4] = {a.p0, a.p1, a.p2, a.p3}, theB[4] = {b.p0, b.p1, b.p2, b.p3};
    flattenCurve(theA, inDepth + 1);
    flattenCurve(theB, inDepth + 1);
}

void ClipRegion::addLine(QPSPnt a, QPSPnt b) {
    if (!(std::fabs(a.x) <= kMaxCoordinate && std::fabs(a.y) <= kMaxCoordinate && std::fabs(b.x) <= kMaxCoordinate &&
          std::fabs(b.y) <= kMaxCoordinate)) {
        return;
    }
    if (a.y == std::floor(a.y)) a.y += kNudge;
    if (b.y == std::floor(b.y)) b.y += kNudge;
    int theDir = 1;
    if (a.y > b.y) {
        std::swap(a, b);
        theDir = -1;
    }
    if (b.y < mY0 || a.y > mY1 || a.y == b.y) return;
    // Edges beyond the left or right bound run along it.
    if (std::max(a.x, b.x) < mX0) a.x = b.x = mX0;
    if (std::min(a.x, b.x) > mX1) a.x = b.x = mX1;
    const double theSlope = (b.x - a.x) / (b.y - a.y);
    if (a.y < mY0) {
        a.x += (mY0 - a.y) * theSlope;
        a.y = mY0;
    }
    if (b.y > mY1) {
        b.x -= (b.y - mY1) * theSlope;
        b.y = mY1;
    }
    // The parts beyond a side bound become vertical pieces on it: cut where the edge crosses one.
    double theCuts[4] = {a.y, b.y, b.y, b.y};
    int n = 1;
    for (double theBound : {mX0, mX1}) {
        if ((a.x - theBound) * (b.x - theBound) < 0) theCuts[n++] = a.y + (theBound - a.x) / theSlope;
    }
    theCuts[n++] = b.y;
    std::sort(theCuts, theCuts + n);
    for (int i = 0; i + 1 < n; ++i) {
        const double ya = theCuts[i], yb = theCuts[i + 1];
        if (!(yb > ya)) continue;
        const double xa = std::clamp(a.x + (ya - a.y) * theSlope, mX0, mX1);
        const double xb = std::clamp(a.x + (yb - a.y) * theSlope, mX0, mX1);
        addPiece(xa, ya, xb, yb, theDir);
    }
}

void ClipRegion::addPiece(double inXa, double inYa, double inXb, double inYb, int inDir) {
    // The sample rows the piece crosses: ceil(ya)..floor(yb), its x taken exactly on each.
    const int ra = static_cast<int>(std::ceil(inYa)), rb = static_cast<int>(std::floor(inYb)) + 1;
    if (rb <= ra) return;
    const double theSlope = (inXb - inXa) / (inYb - inYa);
    addCrossing(ra, inXa + (ra - inYa) * theSlope, rb, inXa + (rb - inYa) * theSlope, inDir, false);
}

std::map<int, ClipRegion::Band>::iterator ClipRegion::bandAt(int inRow) {
    auto theNext = mBands.upper_bound(inRow);
    if (theNext != mBands.begin()) {
        auto theHolder = std::prev(theNext);
        if (theHolder->first == inRow) return theHolder;
        Band& theOld = theHolder->second;
        if (inRow < theOld.nextY) {
            Band theLower{theOld.nextY, {}};
            for (Crossing& c : theOld.crossings) {
                const double x = xAt(c, theHolder->first, theOld.nextY, inRow);
                theLower.crossings.push_back({x, c.xBottom, c.dir, c.other});
                c.xBottom = x;
            }
            theOld.nextY = inRow;
            return mBands.emplace(inRow, std::move(theLower)).first;
        }
    }
    const int theNextY = theNext != mBands.end() ? theNext->first : mWindow->height;
    return mBands.emplace(inRow, Band{std::max(theNextY, inRow + 1), {}}).first;
}

void ClipRegion::addCrossing(int inRa, double inXa, int inRb, double inXb, int inDir, bool inOther) {
    mRowMin = mRowMax < mRowMin ? inRa : std::min(mRowMin, inRa);
    mRowMax = std::max(mRowMax, inRb - 1);
    auto theBand = bandAt(inRa);
    if (inRb < mWindow->height) bandAt(inRb);
    theBand = mBands.find(inRa);
    const double theSlope = (inXb - inXa) / (inRb - inRa);
    for (; theBand != mBands.end() && theBand->first < inRb; ++theBand) {
        const int y = theBand->first, theNextY = theBand->second.nextY;
        theBand->second.crossings.push_back(
            {inXa + (y - inRa) * theSlope, inXa + (theNextY - inRa) * theSlope, inDir, inOther});
    }
}

void ClipRegion::mergeFrom(const ClipRegion& inOther) {
    if (mRowMax < mRowMin) return;
    for (const auto& [y, theBand] : inOther.mBands) {
        const int ra = std::max(y, mRowMin), rb = std::min(theBand.nextY, mRowMax + 1);
        if (rb <= ra) continue;
        for (const Crossing& c : theBand.crossings) {
            addCrossing(ra, xAt(c, y, theBand.nextY, ra), rb, xAt(c, y, theBand.nextY, rb), c.dir, true);
        }
    }
}

void ClipRegion::normalise(bool inEvenOdd, bool inIntersect) {
    mNonEmpty = false;
    for (auto theBand = mBands.begin(); theBand != mBands.end(); ++theBand) normaliseBand(theBand, inEvenOdd, inIntersect);
}

void ClipRegion::normaliseBand(std::map<int, Band>::iterator inBand, bool inEvenOdd, bool inIntersect) {
    Band& b = inBand->second;
    auto& cs = b.crossings;
    std::sort(cs.begin(), cs.end(), [](const Crossing& p, const Crossing& q) {
        return p.xTop < q.xTop || (p.xTop == q.xTop && p.xBottom < q.xBottom);
    });
    bool theTangled = false;
    for (size_t i = 0; i + 1 < cs.size() && !theTangled; ++i) theTangled = cs[i].xBottom > cs[i + 1].xBottom;
    if (theTangled) {
        if (b.nextY - inBand->first > 1) {
            // Crossings change order inside the band: halve it and untangle each half.
            bandAt((inBand->first + b.nextY) / 2);
            normaliseBand(inBand, inEvenOdd, inIntersect);
            return;
        }
        // One row: only its top is sampled; the bottoms are put in the same order.
        std::vector<double> theBottoms;
        for (const Crossing& c : cs) theBottoms.push_back(c.xBottom);
        std::sort(theBottoms.begin(), theBottoms.end());
        for (size_t i = 0; i < cs.size(); ++i) cs[i].xBottom = theBottoms[i];
    }
    std::vector<Crossing> theKept;
    int theWinding = 0, theOtherParity = 0;
    bool theInside = false;
    for (const Crossing& c : cs) {
        if (c.other) {
            theOtherParity ^= 1;
        } else {
            theWinding += inEvenOdd ? 1 : c.dir;
        }
        const bool theOwn = inEvenOdd ? (theWinding & 1) : theWinding != 0;
        const bool theNow = theOwn && (!inIntersect || theOtherParity);
        if (theNow != theInside) {
            theKept.push_back({c.xTop, c.xBottom, c.dir, false});
            theInside = theNow;
        }
    }
    cs.swap(theKept);
    if (!cs.empty()) mNonEmpty = true;
}

void ClipRegion::rowIntervals(int inY, std::vector<double>& outX) const {
    outX.clear();
    auto theNext = mBands.upper_bound(inY);
    if (theNext == mBands.begin()) return;
    const auto& [y, b] = *std::prev(theNext);
    if (inY >= b.nextY) return;
    for (const Crossing& c : b.crossings) outX.push_back(xAt(c, y, b.nextY, inY));
}

void ClipRegion::toPath(PSPath& ioBuilder, const QPSMatrix& inM) const {
    bool theAny = false;
    auto thePoint = [&](double x, double y, bool inMove) {
        QPSPnt p(x, y);
        inM.ivmul(p, &p);
        if (inMove) {
            ioBuilder.moveto(p);
        } else {
            ioBuilder.lineto(p);
        }
    };
    for (const auto& [y, b] : mBands) {
        for (size_t i = 0; i + 1 < b.crossings.size(); i += 2) {
            // Corners half a row outside the sample rows, so that filling the trapezoid paints them.
            const Crossing &l = b.crossings[i], &r = b.crossings[i + 1];
            const double yt = y - 0.5, yb = b.nextY - 0.5;
            thePoint(xAt(r, y, b.nextY, yt), yt, true);
            thePoint(xAt(r, y, b.nextY, yb), yb, false);
            thePoint(xAt(l, y, b.nextY, yb), yb, false);
            thePoint(xAt(l, y, b.nextY, yt), yt, false);
            ioBuilder.closepath();
            theAny = true;
        }
    }
    if (!theAny) {
        const double p[3][2] = {{0, 0}, {0.5, 0}, {0, 0}};
        ioBuilder.moveto(p[0]);
        ioBuilder.lineto(p[1]);
        ioBuilder.lineto(p[2]);
        ioBuilder.closepath();
    }
}
