// The union of convex pieces, scanned row by row: the filled figure of a wide line, whose segments,
// joins and caps the stroker delivers as separate convex pieces. Every sample row gets the x intervals
// of the pieces that cross it, merged, so a pixel is painted once however many pieces cover it, as a
// non-zero fill of all the pieces would paint it, without an edge table or a winding count.
//
// Sampling follows the path filler: row r is sampled at y = r; an edge that crosses no sample row
// adds its x extent to row floor(y); points are in scaled device space, already moved off whole rows.
// Pieces are cut to the window bounds {x0, x1, y0, y1} given to each add. Memory grows with the
// number of pieces, never with their size. Used by one filler at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/QPSPnt.h"

class PieceUnion {
public:
    struct Interval {
        double x0, x1;
    };

    bool empty() const { return mPieces.empty(); }
    // The rows that some piece reaches (meaningful when not empty).
    int firstRow() const { return mFirstRow; }
    int lastRow() const { return mLastRow; }

    // A convex polygon of inCount points (either turning direction).
    void addPolygon(const QPSPnt* inPts, int inCount, const double inBounds[4]);
    // The axis-aligned ellipse of centre inC and half-axes inRx, inRy; with half-plane normals (at
    // most two), only its part where (p − inC) · h ≥ 0 for each normal h.
    void addEllipse(const QPSPnt& inC, double inRx, double inRy, const double inBounds[4],
                    std::span<const QPSPnt> inHalves = {});

    // Rows are asked for in increasing order after the last add. The merged intervals of inRow, in
    // increasing x, cut to the window's x bounds; intervals whose pixel columns (trunc) meet are one.
    const std::vector<Interval>& row(int inRow);
    void clear();

private:
    struct Edge {
        double xa, ya, slope;   // upper point and dx/dy
        int top, bottom;        // sample rows
    };
    struct Piece {
        int top, bottom;        // sample rows reached
        int32_t kind;           // kPolygon, kEllipse, kExtent
        int32_t first, count;   // kPolygon: its edges in mEdges
        double a, b, c, d;      // kEllipse: centre, half-axes; kExtent: x0, x1
        QPSPnt halves[2];       // kEllipse: the normals of the half planes kept ((0, 0): none)
    };
    static constexpr int32_t kPolygon = 0, kEllipse = 1, kExtent = 2;

    void addPiece(const Piece& inPiece);
    void addExtent(int inRow, double inX0, double inX1);

    // What grows with the pieces comes from the pool (counted as the job's memory).
    std::vector<Piece, PoolAllocator<Piece>> mPieces;
    std::vector<Edge, PoolAllocator<Edge>> mEdges;
    std::vector<int32_t, PoolAllocator<int32_t>> mOrder;    // pieces by top row
    size_t mNextPiece = 0;          // the next piece of mOrder to activate
    std::vector<int32_t, PoolAllocator<int32_t>> mActive;
    std::vector<Interval> mRow, mMerged;
    double mBounds[4] = {0, 0, 0, 0};
    int mFirstRow = 0, mLastRow = -1;
    bool mSorted = false;
};
