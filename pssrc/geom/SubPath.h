// The composite path element: a list of elements that is either one subpath (points and curves) or a
// path of subpaths. The current path keeps its geometry as a tree of SubPaths; this class walks a
// path into any path consumer, tests insideness and builds stroke outlines (StrokeOutline.cpp).
// A SubPath owns its elements; coordinates are device space.
#pragma once

#include "pssrc/geom/PathBBox.h"
#include "pssrc/geom/PathElem.h"

class PSContext;
class QPSPolyTraverse;
class StrokePen;
struct StrokeParams;

class SubPath : public PathElem {
public:
    // Flags.
    static constexpr uint16_t kClosed = 1;
    static constexpr uint16_t kOfSubpaths = 2;  // the list holds subpaths
    static constexpr uint16_t kGlyph = 0x10;    // a glyph outline
    // Fill rule bit of contains().
    static constexpr int kWinding = 4;

    PSContext* ctx;
    ElemList elems;
    int value = 0;  // kept by the paint layer for the device that fills the path
    PathBBox box;

    explicit SubPath(PSContext* inCtx) : PathElem(kSubPath, 0), ctx(inCtx) {}
    // The closed rectangle (a.x, a.y), (a.x, b.y), (b.x, b.y), (b.x, a.y).
    SubPath(PSContext* inCtx, const QPSPnt& inA, const QPSPnt& inB);
    // A deep copy.
    SubPath(const SubPath& inOther);
    // Flags, context and value of inOther, no elements.
    enum class Empty { Yes };
    SubPath(const SubPath& inOther, Empty);
    SubPath& operator=(const SubPath&) = delete;

    SubPath* dup() override { return new SubPath(*this); }
    void reverse() override;
    void endPt(QPSPnt* outP) const override;
    void firstPt(QPSPnt* outP) const override;
    void transform(const QPSMatrix& inM) override;
    void addToBox(PathBBox* ioBox) override;

    bool isClosed() const { return flags & kClosed; }
    bool holdsSubpaths() const { return flags & kOfSubpaths; }
    // Appends (taking ownership); a SubPath sets kOfSubpaths.
    void append(PathElem* inElem);
    // Moves every leaf element of the tree to ioList, deleting the emptied nested subpaths.
    void flatten(ElemList& ioList);
    // Makes the tree one level deep: a path of leaf subpaths.
    void flattenTree();
    // Segments: elements − 1 for a leaf, the children's sum for a path of subpaths.
    int count() const;
    PathBBox bbox();

    // Traversal flags as QPSPolyTraverse's: 1 even-odd, 2 close all, 4 close none, 8 quadratic.
    // start, the walk, finish; answers 1 when some subpath was delivered.
    static int traversePath(SubPath& inPath, QPSPolyTraverse* inOut, int inFlags);
    // For each leaf of at least two elements: its points mapped by inM, curves flattened.
    using PolygonCallback = void (*)(const QPSPnt* inPoints, int inCount, void* inData);
    int walkPolygons(const QPSMatrix& inM, PolygonCallback inCallback, void* inData, double inFlatness);
    // Insideness of a point (rule: kWinding or even-odd).
    int contains(const QPSPnt& inP, int inRule, double inFlatness);
    // Replaces the path by its stroke outline: closed pieces to be filled with the winding rule.
    // inCtm maps user space to device space: its linear part shapes the pen (a circle in user space)
    // and measures the dash pattern's lengths.
    void strokepath(const QPSMatrix& inCtm, const StrokeParams& inParams);
    // Every curve of the tree replaced by line points within inFlatness (flattenpath).
    void flattenpath(double inFlatness);

private:
    int walk(QPSPolyTraverse* inOut, int inFlags);
    // Curves replaced by line points within inFlatness.
    void flattenCurves(double inFlatness);
    void dash(const StrokePen& inPen, const StrokeParams& inParams);
    void strokeOutline(const StrokePen& inPen, const StrokeParams& inParams);
};
