#include "pssrc/raster/ClipRegion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/raster/SampleRows.h"

namespace {

constexpr double kMaxCoordinate = 1e150;

double xAt(const ClipRegion::Crossing& inC, int inY, int inNextY, double inRow) {
    return inC.xTop + (inRow - inY) / double(inNextY - inY) * (inC.xBottom - inC.xTop);
}

}  // namespace

ClipRegion::ClipRegion(const DevClipRect* inWindow, double inFlatness)
    : ClipNode(nullptr, kRegion), mWindow(inWindow), mFlatness(inFlatness > 0.01 ? inFlatness : 0.01) {
    // Row 0 and column 0 start at -0.995: an edge above or left of the window still reaches them.
    mY0 = std::max(-0.995, inWindow->y0);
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
    // The path's own region first, so that the extents of edges crossing no sample row join it
    // (the filler paints them over whatever its crossings paint); then the intersection, on the
    // crossings that remain, which alternate in and out.
    normalise(inEvenOdd, false);
    addFlatRows();
    if (!inOther) return;
    mergeFrom(*inOther);
    normalise(true, true);
}

QPSPnt ClipRegion::toDevice(const double* inP) const {
    QPSPnt p;
    mWindow->matrix.mul(inP, &p.x);
    p.y = offSampleRow(p.y);
    return p;
}

void ClipRegion::mto(const double* inP, int inClosed) { mCur = toDevice(inP); }

void ClipRegion::lto(const double* inP) {
    const QPSPnt p = toDevice(inP);
    addLine(mCur, p, true);
    mCur = p;
}

void ClipRegion::b3to(const double* inC1, const double* inC2, const double* inP) {
    const Bezier3 theCurve(mCur, toDevice(inC1), toDevice(inC2), toDevice(inP));
    mCur = theCurve.p3;
    for (const QPSPnt& p : {theCurve.p0, theCurve.p1, theCurve.p2, theCurve.p3}) {
        if (!(std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate)) return;
    }
    // As the filler: a piece monotonic in y that crosses no sample row paints its extent; chords of
    // the others add only their crossings.
    Bezier3 thePieces[Bezier3::kMaxMonotonicPieces];
    const int theCount = theCurve.monotonicPieces(1, thePieces);
    for (int i = 0; i < theCount; ++i) {
        Bezier3& c = thePieces[i];
        const double theTop = std::max(std::min(c.p0.y, c.p3.y), mY0);
        const double theBottom = std::min(std::max(c.p0.y, c.p3.y), mY1);
        if (theTop > theBottom) continue;
        if (std::ceil(theTop) > std::floor(theBottom)) {
            const double theLeft = c.tightExtent(0, 0), theRight = c.tightExtent(1, 0);
            addFlat(theTop, theBottom, theLeft, theRight);
            continue;
        }
        const QPSPnt p[4] = {c.p0, c.p1, c.p2, c.p3};
        flattenCurve(p, 0);
    }
}

void ClipRegion::flattenCurve(const QPSPnt inP[4], int inDepth) {
    const Bezier3 theCurve(inP[0], inP[1], inP[2], inP[3]);
    if (inDepth >= 10 || theCurve.isFlat(mFlatness)) {
        addLine(inP[0], inP[3], false);
        return;
    }
    Bezier3 a, b;
    theCurve.splitAt(0.5, &a, &b);
    const QPSPnt theA[4] = {a.p0, a.p1, a.p2, a.p3}, theB[4] = {b.p0, b.p1, b.p2, b.p3};
    flattenCurve(theA, inDepth + 1);
    flattenCurve(theB, inDepth + 1);
}

bool ClipRegion::addFlat(double inYa, double inYb, double inX0, double inX1) {
    if (std::ceil(inYa) <= std::floor(inYb)) return false;
    const double theRow = std::floor(inYb);
    if (theRow >= 0 && theRow < mWindow->height && inX0 <= inX1) {
        mFlats.push_back({static_cast<int>(theRow), std::clamp(inX0, mX0, mX1), std::clamp(inX1, mX0, mX1)});
    }
    return true;
}

void ClipRegion::addLine(QPSPnt a, QPSPnt b, bool inFlats) {
    if (!(std::fabs(a.x) <= kMaxCoordinate && std::fabs(a.y) <= kMaxCoordinate && std::fabs(b.x) <= kMaxCoordinate &&
          std::fabs(b.y) <= kMaxCoordinate)) {
        return;
    }
    a.y = offSampleRow(a.y);
    b.y = offSampleRow(b.y);
    int theDir = 1;
    if (a.y > b.y) {
        std::swap(a, b);
        theDir = -1;
    }
    if (b.y < mY0 || a.y > mY1) return;
    if (a.y == b.y) {
        if (inFlats) addFlat(a.y, b.y, std::min(a.x, b.x), std::max(a.x, b.x));
        return;
    }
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
    if (inFlats && addFlat(a.y, b.y, std::min(a.x, b.x), std::max(a.x, b.x))) return;
    // The parts beyond a side bound become vertical pieces on it: cut where the edge crosses one. The
    // cuts are held between a.y and b.y, so only two crossings can be out of order.
    double theCuts[4] = {a.y, b.y, b.y, b.y};
    int n = 1;
    for (double theBound : {mX0, mX1}) {
        if ((a.x - theBound) * (b.x - theBound) < 0)
            theCuts[n++] = std::clamp(a.y + (theBound - a.x) / theSlope, a.y, b.y);
    }
    if (n == 3 && theCuts[2] < theCuts[1]) std::swap(theCuts[1], theCuts[2]);
    theCuts[n++] = b.y;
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

ClipRegion::BandMap::iterator ClipRegion::bandAt(int inRow) {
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

void ClipRegion::normaliseBand(BandMap::iterator inBand, bool inEvenOdd, bool inIntersect) {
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
    Crossings theKept;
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

void ClipRegion::addFlatRows() {
    std::sort(mFlats.begin(), mFlats.end(),
              [](const FlatSpan& p, const FlatSpan& q) { return p.row < q.row || (p.row == q.row && p.x0 < q.x0); });
    struct Interval {
        Crossing left, right;
    };
    std::vector<Interval> theIntervals;
    for (size_t i = 0; i < mFlats.size();) {
        const int theRow = mFlats[i].row;
        if (theRow + 1 < mWindow->height) bandAt(theRow + 1);
        Band& theBand = bandAt(theRow)->second;
        mRowMin = mRowMax < mRowMin ? theRow : std::min(mRowMin, theRow);
        mRowMax = std::max(mRowMax, theRow);
        // The row's intervals and the flat spans on it, joined where they share a pixel column.
        theIntervals.clear();
        for (size_t k = 0; k + 1 < theBand.crossings.size(); k += 2)
            theIntervals.push_back({theBand.crossings[k], theBand.crossings[k + 1]});
        for (; i < mFlats.size() && mFlats[i].row == theRow; ++i) {
            const FlatSpan& f = mFlats[i];
            theIntervals.push_back({{f.x0, f.x0, 1, false}, {f.x1, f.x1, -1, false}});
        }
        std::sort(theIntervals.begin(), theIntervals.end(),
                  [](const Interval& p, const Interval& q) { return p.left.xTop < q.left.xTop; });
        Crossings theJoined;
        for (const Interval& v : theIntervals) {
            if (!theJoined.empty() && std::trunc(v.left.xTop) <= std::trunc(theJoined.back().xTop)) {
                if (v.right.xTop > theJoined.back().xTop) theJoined.back() = v.right;
                continue;
            }
            theJoined.push_back(v.left);
            theJoined.push_back(v.right);
        }
        theBand.crossings.swap(theJoined);
        mNonEmpty = true;
    }
    mFlats.clear();
    mFlats.shrink_to_fit();
}

const ClipRegion::BandMap::value_type* ClipRegion::bandHolding(int inY) const {
    auto theNext = mBands.upper_bound(inY);
    if (theNext == mBands.begin()) return nullptr;
    const auto& theBand = *std::prev(theNext);
    return inY < theBand.second.nextY ? &theBand : nullptr;
}

void ClipRegion::rowIntervals(int inY, std::vector<double>& outX) const {
    outX.clear();
    const auto* theBand = bandHolding(inY);
    if (!theBand) return;
    const auto& [y, b] = *theBand;
    for (const Crossing& c : b.crossings) outX.push_back(xAt(c, y, b.nextY, inY));
}

void ClipRegion::pixelColumns(int inRow, std::vector<int>& outColumns) const {
    outColumns.clear();
    const auto* theBand = bandHolding(inRow);
    if (!theBand) return;
    const auto& [y, theRowBand] = *theBand;
    const Crossings& c = theRowBand.crossings;
    for (size_t k = 0; k + 1 < c.size(); k += 2) {
        const double a = std::trunc(xAt(c[k], y, theRowBand.nextY, inRow));
        const double b = std::trunc(xAt(c[k + 1], y, theRowBand.nextY, inRow));
        if (!(a <= b) || b < 0 || a > 2147483647.0) continue;
        outColumns.push_back(static_cast<int>(std::max(a, 0.0)));
        outColumns.push_back(static_cast<int>(std::min(b, 2147483647.0)));
    }
}

namespace {

// The outline's top and bottom edges lie just below the band's first and last sample rows, where
// the filler paints an edge that crosses no sample row on the row above it: a fill of the outline
// paints those rows with the crossings they have in the band.
constexpr double kLift = 1e-6;

// A trapezoid of the outline: a pair of crossings of one band, from its first to its last sample
// row, with its links to the trapezoids it meets in the bands above (side 0) and below (side 1).
struct Trapezoid {
    double yTop, yBottom;
    double leftTop, leftBottom, rightTop, rightBottom;
    std::vector<int> links[2];
    bool visited = false;
};

// Whether [a0, a1] and [b0, b1] share a positive length.
bool overlap(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0) > 0; }

}  // namespace

void ClipRegion::toPath(PSPath& ioBuilder, const QPSMatrix& inM) const {
    std::vector<Trapezoid> theTraps;
    size_t theAbove = 0, theAboveEnd = 0;  // the trapezoids of the band above
    int theAboveNext = INT32_MIN;          // its nextY
    for (const auto& [y, b] : mBands) {
        const size_t theFirst = theTraps.size();
        for (size_t i = 0; i + 1 < b.crossings.size(); i += 2) {
            const Crossing &l = b.crossings[i], &r = b.crossings[i + 1];
            const int theLast = b.nextY - 1;
            Trapezoid t{y + kLift,
                        theLast + kLift,
                        std::max(l.xTop, mX0),
                        std::max(xAt(l, y, b.nextY, theLast), mX0),
                        std::min(r.xTop, mX1),
                        std::min(xAt(r, y, b.nextY, theLast), mX1),
                        {},
                        false};
            const int theIndex = static_cast<int>(theTraps.size());
            if (theAboveNext == y) {
                for (size_t k = theAbove; k < theAboveEnd; ++k) {
                    Trapezoid& u = theTraps[k];
                    if (!overlap(u.leftBottom, u.rightBottom, t.leftTop, t.rightTop)) continue;
                    u.links[1].push_back(theIndex);
                    t.links[0].push_back(static_cast<int>(k));
                }
            }
            theTraps.push_back(std::move(t));
        }
        theAbove = theFirst;
        theAboveEnd = theTraps.size();
        theAboveNext = b.nextY;
    }
    auto thePoint = [&](double x, double y, bool inMove) {
        QPSPnt p(x, y);
        inM.ivmul(p, &p);
        if (inMove) {
            ioBuilder.moveto(p);
        } else {
            ioBuilder.lineto(p);
        }
    };
    // A corner of trapezoid `trap`, at its bottom or top. A step between the corners of two
    // trapezoids of neighbouring bands goes straight down or up across the sample row between them,
    // and sideways along the bottom of the upper one or the top of the lower one, whichever holds
    // the step: an edge there paints its row.
    struct Corner {
        int trap = -1;
        bool bottom = false;
        double x = 0;
    };
    Corner theLast;
    auto theCorner = [&](int inTrap, bool inBottom, bool inRight, bool inMove) {
        const Trapezoid& t = theTraps[size_t(inTrap)];
        const Corner c{inTrap, inBottom, inBottom ? (inRight ? t.rightBottom : t.leftBottom) : (inRight ? t.rightTop : t.leftTop)};
        const double y = inBottom ? t.yBottom : t.yTop;
        if (!inMove && theLast.trap != inTrap) {
            const Trapezoid& p = theTraps[size_t(theLast.trap)];
            const double theLastY = theLast.bottom ? p.yBottom : p.yTop;
            if (theLast.bottom == inBottom) {
                // Two trapezoids of one band that meet one of the next band: along it.
                const double theVia = inBottom ? y + 1 : y - 1;
                thePoint(theLast.x, theVia, false);
                thePoint(c.x, theVia, false);
            } else {
                const Trapezoid& theLower = inBottom ? p : t;
                const double theUpperX = inBottom ? c.x : theLast.x;
                const bool theAlongLower = theUpperX >= theLower.leftTop && theUpperX <= theLower.rightTop;
                if (theAlongLower == inBottom) {
                    thePoint(c.x, theLastY, false);
                } else {
                    thePoint(theLast.x, y, false);
                }
            }
        }
        thePoint(c.x, y, inMove);
        theLast = c;
    };
    // Each connected set of trapezoids is one outline, traced from its top trapezoid: down its right
    // sides and up its left sides, detouring through every neighbour on the way (the right-most first
    // below, the left-most first above). An explicit stack, as a tall region links thousands.
    struct Frame {
        int trap;
        int side;  // the side visited first
        int step;  // 0: that side, 1: the other, 2: done
    };
    std::vector<Frame> theStack;
    for (size_t theStart = 0; theStart < theTraps.size(); ++theStart) {
        // Bands come in order of y, so the first unvisited trapezoid has the smallest top.
        if (theTraps[theStart].visited) continue;
        theTraps[theStart].visited = true;
        theCorner(static_cast<int>(theStart), false, true, true);
        theStack.push_back({static_cast<int>(theStart), 0, 0});
        while (!theStack.empty()) {
            Frame& f = theStack.back();
            Trapezoid& t = theTraps[size_t(f.trap)];
            const int theSide = f.step == 0 ? f.side : 1 - f.side;
            int theNext = -1;
            for (const int n : t.links[theSide]) {
                const Trapezoid& c = theTraps[size_t(n)];
                if (c.visited) continue;
                if (theNext < 0 || (theSide == 1 ? c.rightTop > theTraps[size_t(theNext)].rightTop
                                                 : c.leftBottom < theTraps[size_t(theNext)].leftBottom)) {
                    theNext = n;
                }
            }
            if (theNext >= 0) {
                theTraps[size_t(theNext)].visited = true;
                theStack.push_back({theNext, 1 - theSide, 0});
                continue;
            }
            if (theSide == 0) {
                theCorner(f.trap, false, true, false);
                theCorner(f.trap, true, true, false);
            } else {
                theCorner(f.trap, true, false, false);
                theCorner(f.trap, false, false, false);
            }
            if (++f.step == 2) theStack.pop_back();
        }
        ioBuilder.closepath();
    }
    if (theTraps.empty()) {
        const double p[3][2] = {{0, 0}, {0.5, 0}, {0, 0}};
        ioBuilder.moveto(p[0]);
        ioBuilder.lineto(p[1]);
        ioBuilder.lineto(p[2]);
        ioBuilder.closepath();
    }
}
