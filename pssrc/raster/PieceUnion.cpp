/*
 * Collects convex shapes as pieces and turns them, one sample row at a time, into sorted x
 * intervals that share no pixel column. The add calls cut each shape to the window's rows and
 * store it as a polygon's edges, an ellipse or a one-row extent. The first row() call after an add
 * sorts the pieces by top row, and later calls move an active list down, so rows must not go
 * backwards within one scan.
 */
#include "pssrc/raster/PieceUnion.h"

#include <algorithm>
#include <cmath>

#include "pssrc/raster/SampleRows.h"

namespace {

// Sample rows fit an int: the window is at most a few hundred thousand scaled rows.
int rowOf(double inY) { return static_cast<int>(std::clamp(inY, -2147483648.0, 2147483647.0)); }

}  // namespace

void PieceUnion::clear() {
    mPieces.clear();
    mEdges.clear();
    mOrder.clear();
    mActive.clear();
    mNextPiece = 0;
    mFirstRow = 0;
    mLastRow = -1;
    mSorted = false;
}

void PieceUnion::addPiece(const Piece& inPiece) {
    if (inPiece.top > inPiece.bottom) return;
    // The first piece sets both limits outright, so this has to run before push_back ends the
    // empty state.
    if (mPieces.empty() || inPiece.top < mFirstRow) mFirstRow = inPiece.top;
    if (mPieces.empty() || inPiece.bottom > mLastRow) mLastRow = inPiece.bottom;
    mPieces.push_back(inPiece);
    mSorted = false;
}

void PieceUnion::addExtent(int inRow, double inX0, double inX1) {
    Piece thePiece{inRow, inRow, kExtent, 0, 0, std::min(inX0, inX1), std::max(inX0, inX1), 0, 0, {}};
    addPiece(thePiece);
}

void PieceUnion::addPolygon(const QPSPnt* inPts, int inCount, const double inBounds[4]) {
    // One set of bounds serves the whole union: row() cuts every piece in x to those of the latest
    // add.
    std::copy(inBounds, inBounds + 4, mBounds);
    const double theY0 = inBounds[2], theY1 = inBounds[3];
    const int theRow0 = rowOf(std::ceil(theY0)), theRow1 = rowOf(std::floor(theY1));
    Piece thePiece{0, -1, kPolygon, static_cast<int32_t>(mEdges.size()), 0, 0, 0, 0, 0, {}};
    for (int i = 0; i < inCount; ++i) {
        QPSPnt a = inPts[i], b = inPts[(i + 1) % inCount];
        if (a.y > b.y) std::swap(a, b);
        if (b.y < theY0 || a.y > theY1 || (a.x == b.x && a.y == b.y)) continue;
        // Cut to the window's rows.
        const double theSlope = a.y == b.y ? 0 : (b.x - a.x) / (b.y - a.y);
        // For an edge from (0, -2) to (10, 8) and a window starting at y = 0, the slope is 1 and a
        // becomes (2, 0).
        if (a.y < theY0) a = QPSPnt(a.x + (theY0 - a.y) * theSlope, theY0);
        if (b.y > theY1) b = QPSPnt(b.x - (b.y - theY1) * theSlope, theY1);
        const int theTop = rowOf(std::ceil(a.y)), theBottom = rowOf(std::floor(b.y));
        // From y 3.2 to 3.7 the ceiling is 4 and the floor 3, so no row is crossed and the extent
        // goes to row 3.
        if (theTop > theBottom) {
            // Between two sample rows: its extent, on the row above it.
            addExtent(rowOf(std::floor(a.y)), a.x, b.x);
            continue;
        }
        mEdges.push_back({a.x, a.y, theSlope, std::max(theTop, theRow0), std::min(theBottom, theRow1)});
        thePiece.top = thePiece.count == 0 ? mEdges.back().top : std::min(thePiece.top, mEdges.back().top);
        thePiece.bottom = thePiece.count == 0 ? mEdges.back().bottom : std::max(thePiece.bottom, mEdges.back().bottom);
        ++thePiece.count;
    }
    if (thePiece.count > 0) addPiece(thePiece);
}

void PieceUnion::addEllipse(const QPSPnt& inC, double inRx, double inRy, const double inBounds[4],
                            std::span<const QPSPnt> inHalves) {
    std::copy(inBounds, inBounds + 4, mBounds);
    const double theRx = std::fabs(inRx), theRy = std::fabs(inRy);
    const double theTop = offSampleRow(inC.y - theRy), theBottom = offSampleRow(inC.y + theRy);
    // Negated so that a NaN extent, which fails the comparisons, returns as well.
    if (!(theBottom >= inBounds[2] && theTop <= inBounds[3])) return;
    const int theFirst = rowOf(std::ceil(theTop)), theLast = rowOf(std::floor(theBottom));
    if (theFirst > theLast) {
        addExtent(rowOf(std::floor(theTop)), inC.x - theRx, inC.x + theRx);
        return;
    }
    Piece thePiece{std::max(theFirst, rowOf(std::ceil(inBounds[2]))), std::min(theLast, rowOf(std::floor(inBounds[3]))),
                   kEllipse, 0, 0, inC.x, inC.y, theRx, theRy, {QPSPnt(0.0), QPSPnt(0.0)}};
    for (size_t i = 0; i < inHalves.size() && i < 2; ++i) thePiece.halves[i] = inHalves[i];
    addPiece(thePiece);
}

const std::vector<PieceUnion::Interval>& PieceUnion::row(int inRow) {
    // Sorting indices leaves mPieces in place; an add after a scan began leads here again and
    // restarts it from the first piece.
    if (!mSorted) {
        mOrder.resize(mPieces.size());
        for (size_t i = 0; i < mOrder.size(); ++i) mOrder[i] = static_cast<int32_t>(i);
        std::sort(mOrder.begin(), mOrder.end(), [this](int32_t a, int32_t b) { return mPieces[a].top < mPieces[b].top; });
        mNextPiece = 0;
        mActive.clear();
        mSorted = true;
    }
    while (mNextPiece < mOrder.size() && mPieces[mOrder[mNextPiece]].top <= inRow) {
        mActive.push_back(mOrder[mNextPiece++]);
    }
    // The pieces' intervals on this row; pieces that have ended leave the active list.
    mRow.clear();
    size_t theKept = 0;
    bool theFull = false;  // a piece spans the whole row: the others add nothing to it
    for (const int32_t theIndex : mActive) {
        const Piece& p = mPieces[theIndex];
        // A piece dropped here is not activated again until the next sort, so going back to a
        // higher row would miss it.
        if (p.bottom < inRow) continue;
        mActive[theKept++] = theIndex;
        if (p.top > inRow || theFull) continue;
        double x0, x1;
        if (p.kind == kExtent) {
            x0 = p.a;
            x1 = p.b;
        } else if (p.kind == kEllipse) {
            const double t = (inRow - p.b) / p.d;
            if (!(std::fabs(t) <= 1)) continue;
            // With centre (20, 10) and both half-axes 5, row 13 gives t = 0.6 and a half width of
            // 4: x from 16 to 24.
            const double theHalf = p.c * std::sqrt(1 - t * t);
            x0 = p.a - theHalf;
            x1 = p.a + theHalf;
            // Each half plane: h.x (x − a) + h.y (row − b) ≥ 0.
            for (const QPSPnt& h : p.halves) {
                const double theRest = h.y * (inRow - p.b);
                if (h.x > 0) {
                    x0 = std::max(x0, p.a - theRest / h.x);
                } else if (h.x < 0) {
                    x1 = std::min(x1, p.a - theRest / h.x);
                } else if (theRest < 0) {
                    // The row lies wholly on the dropped side; an end at minus infinity makes the
                    // test below skip the piece. A normal of (0, 0) gives theRest 0 and cuts
                    // nothing.
                    x1 = -HUGE_VAL;
                }
            }
            if (!(x0 <= x1)) continue;
        } else {
            x0 = HUGE_VAL;
            x1 = -HUGE_VAL;
            // A convex outline meets a row in one interval, so the smallest and largest crossings
            // are enough. addPolygon stores no polygon piece without an edge, so the first index
            // is valid.
            for (const Edge* e = &mEdges[p.first]; e != &mEdges[p.first] + p.count; ++e) {
                if (inRow < e->top || inRow > e->bottom) continue;
                const double x = e->xa + (inRow - e->ya) * e->slope;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
            if (!(x0 <= x1)) continue;
        }
        if (x1 < mBounds[0] || x0 > mBounds[1]) continue;
        if (x0 <= mBounds[0] && x1 >= mBounds[1]) {
            theFull = true;
            // Replaces whatever was collected; the loop goes on only to keep the active list
            // right.
            mRow.assign(1, {mBounds[0], mBounds[1]});
            continue;
        }
        mRow.push_back({std::max(x0, mBounds[0]), std::min(x1, mBounds[1])});
    }
    mActive.resize(theKept);
    // Rows hold a few intervals, nearly in the order of the row before.
    const auto theByStart = [](const Interval& a, const Interval& b) { return a.x0 < b.x0; };
    if (mRow.size() <= 32) {
        for (size_t i = 1; i < mRow.size(); ++i) {
            const Interval theInterval = mRow[i];
            size_t j = i;
            for (; j > 0 && mRow[j - 1].x0 > theInterval.x0; --j) mRow[j] = mRow[j - 1];
            mRow[j] = theInterval;
        }
    } else {
        std::sort(mRow.begin(), mRow.end(), theByStart);
    }
    mMerged.clear();
    for (const Interval& theInterval : mRow) {
        // The bounds keep x far inside int64_t.
        if (!mMerged.empty() && static_cast<int64_t>(theInterval.x0) <= static_cast<int64_t>(mMerged.back().x1)) {
            // Intervals 2.1 to 5.3 and 5.8 to 9 share column 5 and become 2.1 to 9; the maximum
            // matters when the later one ends inside the earlier.
            mMerged.back().x1 = std::max(mMerged.back().x1, theInterval.x1);
        } else {
            mMerged.push_back(theInterval);
        }
    }
    // The next row() call overwrites this vector, so a caller must finish with it first.
    return mMerged;
}
