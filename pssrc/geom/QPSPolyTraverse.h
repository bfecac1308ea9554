// The consumer of path geometry: a path walk (or a host's QPSPolyCB::traverse) calls start, then mto,
// lto, b2to and b3to per element, then finish. Exported so that a host can derive from it; inside the
// interpreter it is the base of the stroker, the scan converters, the polygon builder and the clip
// region. A traverser is used by one thread at a time; points are two doubles (x, y).
#pragma once

#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

class QPS_EXPORT QPSPolyTraverse {
public:
    // Traversal flags, written by the driver of a walk before start.
    static constexpr int32_t kEvenOdd = 1;     // the even-odd fill rule
    static constexpr int32_t kCloseAll = 2;    // close every subpath
    static constexpr int32_t kCloseNone = 4;   // close none
    static constexpr int32_t kQuadratic = 8;   // curves wanted as quadratic pieces

    QPSPnt cur;              // the current point, kept by the consumers that need it
    int32_t polybits;        // polygon bits (setpolybit, polybitset)
    int32_t travFlags;       // traversal flags

    QPSPolyTraverse() : cur(0.0), polybits(0), travFlags(0) {}
    QPSPolyTraverse(const QPSPolyTraverse&) = default;
    QPSPolyTraverse& operator=(const QPSPolyTraverse&) = default;
    virtual ~QPSPolyTraverse() = default;

    virtual void mto(const double* inP, int inClosed) {}
    virtual void lto(const double* inP) {}
    // A quadratic piece: control inC, end inP.
    virtual void b2to(const double* inC, const double* inP) {}
    // A cubic piece: controls inC1, inC2, end inP.
    virtual void b3to(const double* inC1, const double* inC2, const double* inP) {}
    // A closed polygon: mto(pts[0], 1), lto of the others, lto(pts[0]); nothing below 3 points.
    virtual void loop(const QPSPnt* inPts, int inCount);
    // The unit circle mapped through inM, counter-clockwise from (1, 0) in eight 45° pieces (cubic, or
    // quadratic with kQuadratic); no finish follows.
    virtual void circ(const QPSMatrix& inM);
    // start(1), then the rectangle from inCorner of inSize, closed.
    virtual void rect(const double* inCorner, const double* inSize);
    virtual void start(int inEvenOdd) {}
    virtual void finish() {}

    void setpolybit(int inBits, int inOn) { polybits = inOn ? polybits | inBits : polybits & ~inBits; }
    int polybitset(int inBits) const { return inBits & polybits; }
    // Flattens the cubic from cur through inC1, inC2 to inP into lto calls, halving until a piece is
    // flat within inTolerance or ten halvings deep (at most 1024 lines).
    void evalB3(const double* inC1, const double* inC2, const double* inP, double inTolerance);
};
