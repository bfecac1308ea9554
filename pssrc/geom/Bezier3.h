// The cubic Bézier segment p0 (start), p1, p2 (controls), p3 (end), with a cache of its extents:
// the control-point hull or the tight extent of the curve, per axis, as the flag bits say.
#pragma once

#include "pssrc/geom/PathElem.h"

class QPSPolyTraverse;

class Bezier3 : public CvLine {
public:
    // Extent cache bits of flags: the hull or the tight extent of x and of y.
    static constexpr uint16_t kHullX = 0x10, kHullY = 0x20, kTightX = 0x40, kTightY = 0x80;
    static constexpr uint16_t kCacheBits = 0xF0;

    QPSPnt p0, p1, p2, p3;
    double cache[4] = {0, 0, 0, 0};  // smallest x, smallest y, largest x, largest y

    // All points and the cache 0.
    Bezier3() : CvLine(kBezier3, 0), p0(0.0), p1(0.0), p2(0.0), p3(0.0) {}
    Bezier3(const QPSPnt& inP0, const QPSPnt& inP1, const QPSPnt& inP2, const QPSPnt& inP3)
        : CvLine(kBezier3, 0), p0(inP0), p1(inP1), p2(inP2), p3(inP3) {}
    // From a start point and three more as coordinate pairs.
    Bezier3(const QPSPnt& inP0, const double* inP1, const double* inP2, const double* inP3)
        : CvLine(kBezier3, 0), p0(inP0), p1(inP1), p2(inP2), p3(inP3) {}
    Bezier3(const QPSPnt& inP0, const QPSPnt inRest[3]) : Bezier3(inP0, inRest[0], inRest[1], inRest[2]) {}
    Bezier3(double inX0, double inY0, double inX1, double inY1, double inX2, double inY2, double inX3,
            double inY3, int inFlag)
        : CvLine(kBezier3, inFlag), p0(inX0, inY0), p1(inX1, inY1), p2(inX2, inY2), p3(inX3, inY3) {}
    Bezier3(const Bezier3& inOther) = default;
    Bezier3& operator=(const Bezier3& inOther) = default;

    Bezier3* dup() override;
    void reverse() override;
    void endPt(QPSPnt* outP) const override { *outP = p3; }
    void setEndPt(const QPSPnt& inP) override { p3 = inP; }
    void firstPt(QPSPnt* outP) const override { *outP = p0; }
    void setFirstPt(const QPSPnt& inP) override { p0 = inP; }
    // p0 and p3 to the quarter grid.
    void snapEnds() override;
    void transform(const QPSMatrix& inM) override;
    void addToBox(PathBBox* ioBox) override;
    // The control-point hull (cached).
    double extent(int inIndex, int inAxis) override;
    // Flat pieces (tolerance 1) as first and end points.
    void flattenTo(PointSink* inSink) override;

    void print(const char* inLabel) override;
    void dump(std::FILE* inFile) override;
    double xIntercept(double inY) override;
    double yIntercept(double inX, double* outT) override;
    Bezier3* subSeg(double inA, double inB) override;
    // For a curve monotonic in y: moves the end points to inLo and inHi and keeps the controls inside.
    void setYRange(double inLo, double inHi) override;
    int crossing(int inAxis) override { return p0[inAxis] > p3[inAxis] ? -1 : 1; }
    int sameAs(const PathElem& inOther) override;
    int eval(double inT, double outP[2]) const override;
    double topX() override { return p0.y < p3.y ? p0.x : p3.x; }
    Bezier3* split(double inY, double* outT, QPSPnt* outP) override;
    // Appends a crossing for each root of coordinate inAxis − inV; answers their number.
    virtual int addCrossings(int inAxis, double inV, ElemList& ioList);

    void splitAt(double inT, Bezier3* outLeft, Bezier3* outRight) const;
    // This curve keeps parameters 0..0.5, outSecond receives 0.5..1.
    void splitHalf(Bezier3* outSecond);
    // Both control points within inTolerance of the line through p0 and p3.
    int isFlat(double inTolerance) const;
    // The pieces of the curve that are monotonic in coordinate inAxis, in order, into outPieces (at
    // most three: the derivative has at most two roots); their count.
    static constexpr int kMaxMonotonicPieces = 3;
    int monotonicPieces(int inAxis, Bezier3 outPieces[kMaxMonotonicPieces]) const;
    // Cuts where the curve reaches inY and keeps the part at or below it (inKeepLower 1) or at or
    // above it (0); unchanged when the curve does not reach inY.
    void trimY(double inY, int inKeepLower);
    // The tight extent of the curve itself (cached).
    double tightExtent(int inIndex, int inAxis);
    // For a curve whose y increases, in row coordinates: outXs[r] = the x where it crosses row r, for
    // rows 0..inCount − 1; *ioLast is raised to the last row written.
    void rowCrossings(double* outXs, int inCount, int* ioLast) const;
    // Four quadratic pieces approximating the cubic, into inOut (from p0, the current point).
    void toQuadratics(QPSPolyTraverse* inOut) const;
    // Appends a PathPoint per flattened piece end (never the start point; at most 256 points).
    void flattenPoints(double inTolerance, ElemList& ioList) const;

    static constexpr int kMaxFlattenDepth = 8;

private:
    void clearCache() { flags &= 0x0F; }
    void flattenPoints(double inTolerance, ElemList& ioList, int inDepth) const;
    void flattenTo(PointSink* inSink, int inDepth) const;
    // Coordinate inAxis of the four points.
    void coords(int inAxis, double outC[4]) const;
    // The root of y = inY along the curve: 1 with the parameter, 0 when the curve does not reach it.
    int findY(double inY, double* outT) const;
};

// Halvings of a cubic's parameter (points in device pixels) until its 2^k chords lie within
// inFlatness of it, counted in 1/256 pixel as Ghostscript flattens: d the largest second differences
// of the control points in x plus in y, the least k with 4^k >= 3d / 4 over the flatness, the flatness
// halved for a curve whose ends lie under 16 pixels apart each way; at most inMaxHalvings, 0 for a
// curve whose points are not numbers.
int chordHalvings(const QPSPnt inP[4], double inFlatness, int inMaxHalvings);
