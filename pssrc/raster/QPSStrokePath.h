// The stroker: a path consumer that turns the centre line of a path into the filled pieces of a wide
// line (a quadrilateral per segment, a join at every inner vertex, caps at open ends, only the "on"
// stretches of a dash pattern, each dash with its own caps) and hands them to its output consumer.
// Points are device space (the space the matrix given to init maps into); the pen is the ellipse of
// half-axes hx, hy: half the line width times the matrix's magnification along x and y.
//
// The pieces of one stroke reach the output as one figure: start(0), every piece as a closed subpath
// turning the same way, finish(). Filled with the non-zero rule that paints their union, so pieces
// that overlap leave no anti-aliased seam. Round pens are cubic ellipses, square pieces polygons.
//
// Calling order for each stroke: init, settraverseout, the path walked in (start, mto, lto, b3to...,
// finish). The output is borrowed. A stroker is used by one thread at a time.
#pragma once

#include "pssrc/base/MemoryPool.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSDashInfo.h"
#include "pssrc/geom/QPSPolyTraverse.h"

class Bezier3;
class FillTraverse;

class QPS_EXPORT QPSStrokePath : public QPSPolyTraverse, public PoolObject {
public:
    enum Join : uint8_t { kMiterJoin = 0, kRoundJoin = 1, kBevelJoin = 2 };
    enum Cap : uint8_t { kButtCap = 0, kRoundCap = 1, kSquareCap = 2 };

    QPSStrokePath() = default;
    QPSStrokePath(const QPSStrokePath&) = default;
    QPSStrokePath& operator=(const QPSStrokePath&) = default;
    ~QPSStrokePath() override = default;

    // A width at or below 0.001 strokes as 0.001; the dash pattern is copied and chooses the walk.
    void init(const QPSMatrix& inM, double inWidth, double inMiterLimit, double inFlatness, const QPSDashInfo& inDash,
              int inJoin, int inCap);
    void setdash(const QPSDashInfo& inDash) { dash = inDash; }
    // A path filler as the output takes the pieces as one union figure (each pixel painted once);
    // any other consumer gets them as path calls.
    void settraverseout(QPSPolyTraverse* inOut);

    void start(int inEvenOdd) override;
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    // Quadratic pieces are not stroked.
    void b2to(const double* inC, const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;
    void finish() override;

    // The dash walk of a line without width: every "on" piece goes to the output as an open
    // polyline figure (start(0), mto, lto, finish); no caps or joins.
    void paintSegDash(const double* inP);

private:
    void moveto(const double* inP, int inClosed);
    // Ends the open subpath: its end cap or its closing join.
    void endSubpath();
    void paintThickSeg(const double* inP);
    void paintThickSegDash(const double* inP);
    void paintThickCrv(const Bezier3& inCurve, int inDepth);
    void doThickSeg(const QPSPnt& inA, const QPSPnt& inB, const QPSPnt& inNormal);
    // Which end of a piece a cap closes: its forward direction when the piece has no length.
    enum class CapSide { Start, End };
    // A cap at inAt on the side away from inFrom.
    void doThickCap(const QPSPnt& inAt, const QPSPnt& inFrom, const QPSPnt& inNormal, CapSide inSide);
    void doThickJoin(const QPSPnt& inAt, const QPSPnt& inU, const QPSPnt& inV);
    // The normal of the segment from cur to inP; answers 0 for a zero-length segment.
    int segmentNormal(const double* inP);
    // One piece: a closed polygon turned to positive area, or the pen ellipse at inAt.
    void piece(QPSPnt* ioPts, int inCount);
    void pen(const QPSPnt& inAt);
    // The half of the pen at inAt on the side inForward points to (a round cap).
    void halfPen(const QPSPnt& inAt, const QPSPnt& inForward);
    // The slice of the pen at inAt between the outer edges of the segments of normals inU and inV,
    // which meet there (a round join).
    void penSlice(const QPSPnt& inAt, const QPSPnt& inU, const QPSPnt& inV);
    bool dashed() const { return dash.count > 0 && mDashLive; }

public:
    QPSPnt prevPt{0.0, 0.0}, firstNormal{0.0, 0.0}, prevNormal{0.0, 0.0}, normal{0.0, 0.0}, mag{1.0, 1.0};
    double hx = 0.5, hy = 0.5;
    double dashNext = 0, dashDone = 0;
    double minDashStep = 0.5;
    double miterLimit = 10, flatness = 1;
    QPSDashInfo dash;
    QPSPolyTraverse* out = nullptr;
    uint8_t dashOn = 0, firstSeg = 1, closed = 0, capDue = 0, joinDue = 0;
    uint8_t join = kMiterJoin, cap = kButtCap;

private:
    FillTraverse* mFiller = nullptr;  // out, when it is a path filler
    bool mDashLive = false;     // the pattern has lengths and progresses
    int64_t mDashBudget = 0;    // pattern changes left in this stroke before the rest goes solid
    bool mFigureOpen = false;   // start sent to the output
    QPSPnt mLast[4];            // the piece sent last (mLastCount points; 1: a pen at mLast[0])
    int mLastCount = 0;
    // A dashed closed subpath: whether its first dash was on at its first point, and where, for the
    // start cap it gets when its last stretch ends in a gap.
    bool mFirstOn = false, mStartCapDue = false;
    QPSPnt mFirstPt{0.0, 0.0}, mFirstNext{0.0, 0.0};
};
