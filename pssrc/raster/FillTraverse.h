// The path filler: turns a path, delivered as path-consumer calls, into horizontal spans of device
// pixels and hands them in batches of up to 300 to its sink (a batch leaves when full, across rows,
// and the rest at the end of the sweep). Row r is the scan line sampled at y = r
// (device y grows downward); every subpath is filled as if closed; the fill rule is the even-odd
// polygon bit (kEvenOddBit), set by the caller before start, else the non-zero winding rule.
//
// Calling order: construct over a window, setSink, setMatrix, set or clear the even-odd bit, start,
// the path calls, finish. finish runs the whole sweep (nothing is painted before it) and leaves the
// filler empty for the next path. Points that are not finite after mapping, or lie beyond 1e150
// device pixels, are dropped with the segments that touch them; everything outside the window is cut away before any edge is kept, so
// memory grows only with what lies in the window.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pssrc/raster/PieceUnion.h"
#include "pssrc/raster/ScanTraverse.h"
#include "pssrc/raster/SpanBatch.h"

class ClipRegion;
class FillEdge;

class FillTraverse : public ScanTraverse {
public:
    // Where an edge crosses a sample row.
    struct CrossRecord {
        FillEdge* edge;
        double x;
    };
    explicit FillTraverse(const DevClipRect* inWindow) : ScanTraverse(inWindow) {}
    ~FillTraverse() override;

    void start(int inEvenOdd) override;
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b2to(const double* inC, const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;
    // An ellipse: the unit circle mapped by inM and then by the filler's matrix.
    void circ(const QPSMatrix& inM) override;
    void finish() override;
    // A figure filled as the union of convex pieces (the stroker's output), between start and finish
    // in place of path calls: a convex polygon, or the ellipse of the unit circle mapped through inM,
    // both in the space the filler's matrix maps from. Each pixel of the union is painted once.
    // With half-plane normals (at most two, an angle of at most a half turn between the planes),
    // only the part of the ellipse where (p − centre) · h ≥ 0 for each normal h.
    void unionPolygon(const QPSPnt* inPts, int inCount);
    void unionEllipse(const QPSMatrix& inM, std::span<const QPSPnt> inHalves = {});
    // Paints only inside inRegion (borrowed; null: no clip), a region of the device window: whole
    // device pixels are in or out, also when anti-aliased (clip edges are not smoothed).
    void setClip(const ClipRegion* inRegion) {
        mClip = inRegion;
        mClipRowY = -1;
    }
    const ClipRegion* clip() const { return mClip; }

protected:
    // An intrusive list of edges.
    struct EdgeList {
        FillEdge* head = nullptr;
        FillEdge* tail = nullptr;
        void push(FillEdge* inEdge);
        void unlink(FillEdge* inEdge);
        void moveAllTo(EdgeList& ioOther);
    };

    // Moves every edge to pending, sorted by first row; empty edges are deleted.
    void sortPending();
    // True when every pending edge lies wholly beyond the same side of the window: each span the
    // sweep would make lies beyond it, but for flat edges' spans on its border.
    bool pendingBesideWindow() const;
    virtual void sweep();
    // Activates, collects and pairs the crossings of row inRow into spans.
    void scanRow(int inRow);
    // Sorts the n crossings r of row inRow (more than three) and pairs them by the fill rule.
    void pairCrossings(int inRow, CrossRecord* r, int n);
    void emitSpan(int inY, double inX0, double inX1, int inKind);
    // A span inside the window's columns, through the clip region.
    void emitClipped(int inY, double inX0, double inX1, int inKind);
    void flushBatch();
    // Maps a user point into scaled device space and moves it off whole rows.
    bool mapPoint(const double* inP, QPSPnt* outP) const;
    void addEdge(FillEdge* inEdge);
    // Edges come from blocks the filler keeps between paths: a glyph's edges reuse the blocks of the
    // glyph before instead of a heap allocation each. Up to kSpareEdges blocks of each kind are kept.
    template <typename Edge, typename... Args>
    Edge* makeEdge(Args&&... inArgs);
    void dropEdge(FillEdge* inEdge);
    void dropAll(EdgeList& ioList);
    static constexpr int kSpareEdges = 4096;
    std::vector<void*> mSpareLines, mSpareCurves;
    void widenRows(int inFirst, int inLast);

    QPSPnt cur{0.0, 0.0};     // current point, scaled device space (mPointValid when usable)
    QPSPnt startPt{0.0, 0.0}; // the subpath's first point, user space
    bool mPointValid = false;
    double bounds[4] = {0, 0, 0, 0};   // x0, x1, y0, y1
    int rangeXmin = 0, rangeXmax = 0, rowmin = 0, rowmax = 0;
    EdgeList newEdges, active, pending;
    PieceUnion mPieces;
    SpanBatch mBatch;
    const ClipRegion* mClip = nullptr;
    std::vector<double> mClipRow;  // the clip's pixels on device row mClipRowY, in scaled x: [from, to)
    int mClipRowY = -1;
    // Added to every mapped y: -0.5 samples each row at its middle rather than at its top.
    double rowOffset = 0;
    // Long fills and strokes poll the job (stop request, deadline) every so many edges or rows.
    static constexpr uint32_t kPollEdges = 4095, kPollRows = 15;
    uint32_t mPolls = 0;
    // Appends a span already cut to the window.
    void pushSpan(int inY, double inX0, double inX1, int inKind);
};
