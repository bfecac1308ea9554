// A compiled polygon: a compact, immutable copy of a path already mapped into device space — its
// points as float pairs, one flag byte per point and the index of the last point of every subpath —
// replayed into any path consumer as often as needed. Devices compile a path once when they must
// keep it beyond the current graphics state (clip paths, display-list items, host callbacks).
// Holders share a polygon through refcount (and keep); a copy owns its own buffer. One buffer holds
// the points (8 bytes each), the subpath ends (4 bytes each) and the point flags (1 byte each).
#pragma once

#include <cstdint>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPolyTraverse.h"

class QPSPolyCB;
class SubPath;

// The base of the polygon builder: its path operations report that they are not implemented.
class CPolyTraverse : public QPSPolyTraverse {
public:
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b2to(const double* inC, const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;
};

class CPoly : public PoolObject {
public:
    // Point flags: the type in bits 0-1, and on a subpath's first point whether it is closed.
    static constexpr uint8_t kOnPath = 0, kQuadControl = 1, kCubicControl = 2, kTypeMask = 3, kClosed = 4;
    // Polygon flags.
    static constexpr uint16_t kGlyph = 1, kEvenOdd = 2, kOwnsBuffer = 4;
    // Source flags the compiler reads: the path is closed; it is a glyph outline.
    static constexpr int kSourceClosed = 1, kSourceGlyph = 0x10;

    int32_t refcount = 0;
    int32_t keep = 0;
    uint8_t* flags = nullptr;
    float* points = nullptr;   // count (x, y) pairs
    uint32_t* ends = nullptr;  // per subpath, the index of its last point
    int32_t count = 0;
    uint32_t subpaths = 0;
    uint16_t pflags = 0;

    // Compiles what inSource walks (asked to close no subpath) through inM (none: untransformed).
    CPoly(const QPSPolyCB& inSource, const QPSMatrix* inM, int inSourceFlags);
    // Compiles a path (its closed and glyph flags included) through inM.
    CPoly(SubPath& inPath, const QPSMatrix* inM);
    CPoly(const CPoly& inOther);
    CPoly& operator=(const CPoly&) = delete;
    ~CPoly();

    // start(walkFlags & 1), each subpath, finish. A subpath is closed when walkFlags has bit 2, or,
    // for walkFlags 0, when its first point says so; walkFlags 8 gives curves as quadratic pieces.
    void traverse(QPSPolyTraverse* inOut, int inWalkFlags) const;
    // {{x0, y0}, {x1, y1}} over all points; zeros for an empty polygon.
    void bbox(double outBox[2][2]) const;
    void translate(double inDx, double inDy);

private:
    friend class CPolyBuilder;
    void allocate(int64_t inPoints, int64_t inSubpaths);
};
