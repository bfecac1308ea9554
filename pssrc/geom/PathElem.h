// The elements that paths are made of: every path is an ElemList of PathElem. PathElem carries the
// kind and a flags word; CvLine is the base of the geometric segments (PathSeg, Bezier3), which share
// the interface below; PathPoint is a moveto or lineto vertex. Elements come from the MemoryPool and
// are owned by the list that holds them. The epsilon of every geometric test is the device tolerance.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pssrc/base/ElemList.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/QPSPnt.h"

class PathBBox;

// Element kinds (the low eight bits given at construction).
enum PathElemKind : uint16_t {
    kPathPoint = 1,
    kPathSeg = 3,
    kCrossing = 4,
    kBezier3 = 6,
    kSubPath = 7,
};

// Receives a flattened piece: its first point, then its end point.
class PointSink {
public:
    virtual ~PointSink() = default;
    virtual void firstPoint(const QPSPnt& inP) = 0;
    virtual void endPoint(const QPSPnt& inP) = 0;
};

class PathElem : public ListElem {
public:
    uint16_t kind;
    uint16_t flags;  // 1 when constructed with a nonzero flag; subclasses use the higher bits

    PathElem(int inKind, int inFlag) : kind(static_cast<uint16_t>(inKind & 0xFF)), flags(inFlag ? 1 : 0) {}

    PathElem* dup() override;
    virtual void endPt(QPSPnt* outP) const {}
    virtual void setEndPt(const QPSPnt& inP) {}
    virtual void firstPt(QPSPnt* outP) const {}
    virtual void setFirstPt(const QPSPnt& inP) {}
    virtual void snapEnds() {}
    virtual void transform(const QPSMatrix& inM) {}
    virtual void addToBox(PathBBox* ioBox) {}
    // Index 0 the smallest, 1 the largest coordinate of axis inAxis (0 x, 1 y).
    virtual double extent(int inIndex, int inAxis) { return 0; }
    virtual void flattenTo(PointSink* inSink) {}
};

// The base of geometric segments. Its own implementations of the operations a segment must provide
// report STUBBED (file "cvline") and answer 0.
class CvLine : public PathElem {
public:
    void* owner = nullptr;  // passed on to the pieces made from this element

    CvLine(int inKind, int inFlag) : PathElem(inKind, inFlag) {}

    CvLine* dup() override;
    void endPt(QPSPnt* outP) const override;
    void firstPt(QPSPnt* outP) const override;
    double extent(int inIndex, int inAxis) override;

    virtual void calcExtents();
    virtual void print(const char* inLabel);
    // Writes a binary record of the element to an open file (nothing for null).
    virtual void dump(std::FILE* inFile) {}
    virtual double xIntercept(double inY);
    virtual double yIntercept(double inX, double* outT);
    // A new element holding the piece between parameters min(a, b) and max(a, b).
    virtual CvLine* subSeg(double inA, double inB) { return nullptr; }
    virtual void setYRange(double inLo, double inHi) {}
    // −1 when the coordinate of axis inAxis falls from the first to the last point, else +1.
    virtual int crossing(int inAxis);
    virtual int sameAs(const PathElem& inOther);
    virtual int eval(double inT, double outP[2]) const;
    // x of the end point with the smaller y.
    virtual double topX() { return 0; }
    // Cuts at inY: this keeps the part at or below inY, a new element holds the other part; null and
    // nothing changed when the element does not reach inY.
    virtual CvLine* split(double inY, double* outT, QPSPnt* outP);
};

class PathPoint : public PathElem {
public:
    QPSPnt pt;

    explicit PathPoint(int inFlag) : PathElem(kPathPoint, inFlag) {}
    PathPoint(const double* inP, int inFlag) : PathElem(kPathPoint, inFlag), pt(inP) {}

    PathPoint* dup() override { return new PathPoint(*this); }
    void endPt(QPSPnt* outP) const override { *outP = pt; }
    void setEndPt(const QPSPnt& inP) override { pt = inP; }
    void firstPt(QPSPnt* outP) const override { *outP = pt; }
    void setFirstPt(const QPSPnt& inP) override { pt = inP; }
    // Each coordinate to the half-integer grid.
    void snapEnds() override;
    void transform(const QPSMatrix& inM) override { inM.mul(pt, &pt); }
    void addToBox(PathBBox* ioBox) override;
    double extent(int inIndex, int inAxis) override { return pt[inAxis]; }
};

// inV − inOffset to the nearest integer (halves up; the sum truncated toward zero), plus inOffset.
double snapToGrid(double inV, double inOffset);
