// The straight segment (x0, y0)-(x1, y1) of the path-element family: the line edges of the filler,
// clip regions and the quadrilateral scan of images clip, intersect and interpolate with it.
#pragma once

#include "pssrc/geom/PathElem.h"

class PathSeg : public CvLine {
public:
    // Flag bits: extents stale; x0 < x1; y0 < y1; |x0 − x1| > |y0 − y1|; direction given at construction.
    static constexpr uint16_t kStale = 0x10, kXRises = 0x20, kYRises = 0x40, kWide = 0x80, kDirection = 0x100;

    double x0, y0, x1, y1;

    PathSeg(const QPSPnt& inP0, const QPSPnt& inP1, int inDirection = 0);

    PathSeg* dup() override { return new PathSeg(*this); }
    void reverse() override;
    void endPt(QPSPnt* outP) const override { outP->set(x1, y1); }
    void firstPt(QPSPnt* outP) const override { outP->set(x0, y0); }
    void transform(const QPSMatrix& inM) override;
    void addToBox(PathBBox* ioBox) override;
    // Index 0 the smaller, 1 the larger coordinate of axis inAxis.
    double extent(int inIndex, int inAxis) override;
    void flattenTo(PointSink* inSink) override;

    void calcExtents() override;
    void print(const char* inLabel) override;
    double xIntercept(double inY) override { return xIntercept(inY, nullptr); }
    // x at inY, interpolated from the point with the smaller y; that point's x itself when the two y
    // differ by no more than the device tolerance. outT (when given) is the parameter from the first
    // point.
    double xIntercept(double inY, double* outT);
    double yIntercept(double inX, double* outT) override;
    PathSeg* subSeg(double inA, double inB) override;
    // A segment running down gets y0 = inLo, y1 = inHi; one running up the reverse.
    void setYRange(double inLo, double inHi) override;
    int crossing(int inAxis) override;
    int sameAs(const PathElem& inOther) override;
    int eval(double inT, double outP[2]) const override;
    double topX() override { return y0 < y1 ? x0 : x1; }
    PathSeg* split(double inY, double* outT, QPSPnt* outP) override;

    // The line a·x + b·y + c = 0 through the segment into outABC (normalised to a unit normal when
    // inNormalise is nonzero); answers the length.
    double lineEquation(int inNormalise, double outABC[3]) const;
    // Appends a crossing when inV lies within the segment on axis inAxis; answers 1 then, else 0.
    int addCrossing(int inAxis, double inV, ElemList& ioList) const;
    // Cuts the segment to inA <= coordinate <= inB on axis inAxis; 0 when nothing remains.
    int clipRange(double inA, double inB, int inAxis);

private:
    double coord(int inEnd, int inAxis) const { return inAxis ? (inEnd ? y1 : y0) : (inEnd ? x1 : x0); }
};
