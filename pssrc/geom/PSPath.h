// The current path: a root SubPath whose elements are subpaths, and the current point. Coordinates
// are device space: the path operators map user coordinates through the CTM before calling, except
// that arc and arct receive user-space geometry with the matrix. Operations answer PostScript error
// numbers: 0, or kNoCurrentPoint. Counted: graphics states share a path (keep, drop) and copy it
// before changing a shared one.
#pragma once

#include <memory>

#include "pssrc/base/RefCounted.h"
#include "pssrc/geom/SubPath.h"

class PSPath : public RefCounted, public PoolObject {
public:
    static constexpr int kNoCurrentPoint = 17;
    // Flag of the start point that closepath leaves as a subpath of its own: the current point, but
    // no element of the path until a segment follows it.
    static constexpr uint16_t kLeftByClose = 1;

    PSContext* ctx;
    std::unique_ptr<SubPath> root;
    QPSPnt cur{0.0, 0.0};

    explicit PSPath(PSContext* inCtx) : ctx(inCtx), root(std::make_unique<SubPath>(inCtx)) {}
    PSPath(const PSPath& inOther);
    PSPath& operator=(const PSPath&) = delete;

    bool hasCurrentPoint() const { return root->elems.count > 0; }
    int moveto(const double* inP);
    int lineto(const double* inP);
    int curveto(const double inPts[6]);
    int curvetoV(const double inPts[4]);  // c1 = the current point
    int curvetoY(const double inPts[4]);  // c2 = the end point
    // The current point is added to each point in place first.
    int rmoveto(double* ioD);
    int rlineto(double* ioD);
    int rcurveto(double* ioPts);
    // out = cur, always written.
    int currentpoint(double* outP) const;
    // Closes the last subpath; nothing when it is only the start point a closepath left.
    void closepath();
    void reversepath();
    // Angles in radians, inCcw 1 for arc and 0 for arcn; centre and radius in user space of inM.
    int arc(const double* inCentre, const double* inR, const double* inA1, const double* inA2, int inCcw,
            const QPSMatrix& inM);
    // The tangent arc of arct/arcto in user space; ioP1 and ioP2 become the two tangent points.
    int arct(QPSPnt* ioP1, QPSPnt* ioP2, double inR, const QPSMatrix& inM);

    // The device box of the path, control points included: kept up as the operations above add
    // points, so that it takes no walk. Code that changes root's geometry otherwise calls
    // geometryChanged, and the next bbox walks the path once.
    PathBBox bbox();
    void geometryChanged() { mBoxKnown = false; }
    // The box pathbbox reports: a moveto that ends a path of other segments adds nothing (after
    // charpath it is the advance, which would move text centred by the box); a path that is only a
    // moveto keeps its point.
    PathBBox markedBBox();

private:
    SubPath* last() const { return static_cast<SubPath*>(root->elems.tail); }
    // The elements of the last subpath after inBefore (all of them for null) into the box.
    void boxFrom(ListElem* inBefore);

    PathBBox mBox;
    bool mBoxKnown = true;
};

// Builds an arc as cubic pieces of at most a quarter turn on the unit circle mapped through the arc
// matrix (inM × translate(centre) × scale(r)).
class ArcBuilder {
public:
    double a1, a2;
    QPSMatrix m;
    int ccw;

    ArcBuilder(const QPSPnt& inCentre, double inR, double inA1, double inA2, int inCcw, const QPSMatrix& inM);
    // The arc's start point mapped.
    QPSPnt startPoint() const;
    // Appends the leading line point and the pieces to inPath; answers the end point.
    QPSPnt emit(SubPath& ioPath) const;
};
