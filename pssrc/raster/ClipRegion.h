// A clip region: a path scan-converted at row resolution into horizontal bands, each band holding the
// crossings of the path's edges at its top and bottom rows, reduced by the fill rule to the region's
// boundaries (pairs: inside between the first and second, the third and fourth, ...), and optionally
// intersected with another region. Crossing x values are taken on each row's sample line y = row, as
// the filler samples, so a region holds the pixels a fill of its path would paint.
//
// Built against a device window (borrowed, must outlive the region); geometry outside the window is
// folded onto its borders or dropped, so memory grows only with the rows of the window. Used by one
// thread at a time.
#pragma once

#include <map>
#include <vector>

#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/QPSPolyTraverse.h"
#include "pssrc/raster/ClipNode.h"

class CPoly;
class PSPath;
class SubPath;

class ClipRegion : public ClipNode, public QPSPolyTraverse {
public:
    struct Crossing {
        double xTop, xBottom;
        int dir;     // +1 running down, −1 up
        bool other;  // belongs to the other region during an intersection
    };
    struct Band {
        int nextY;  // the first row of the next band
        std::vector<Crossing> crossings;
    };

    // The region of inPath (every subpath closed) in inWindow by the rule, curves flattened within
    // inFlatness; with inOther (normalised), the intersection of the two.
    ClipRegion(SubPath& inPath, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
               const ClipRegion* inOther = nullptr);
    ClipRegion(const CPoly& inPoly, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
               const ClipRegion* inOther = nullptr);
    ClipRegion(const ClipRegion& inOther);
    ClipNode* clone() const override { return new ClipRegion(*this); }

    // Whether some band keeps crossings: the region covers some area (with another region: the two
    // overlap).
    bool nonEmpty() const { return mNonEmpty; }
    // The x intervals of row inY, in order (empty outside the region): pairs of (left, right).
    void rowIntervals(int inY, std::vector<double>& outX) const;
    // The outline through the inverse of inM: one closed subpath per connected part, traced around the
    // band trapezoids it is made of (tops and bottoms half a row outside the sample rows, so that a
    // fill paints the region's rows); a hole is reached through a seam of zero width, so the outline
    // fills right under either rule. An empty region writes the degenerate triangle (0,0) (0.5,0) (0,0).
    void toPath(PSPath& ioBuilder, const QPSMatrix& inM) const;
    const std::map<int, Band>& bands() const { return mBands; }

    // The path consumer that builds the region.
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;

private:
    ClipRegion(const DevClipRect* inWindow, double inFlatness);
    void build(const ClipRegion* inOther, bool inEvenOdd);
    void addLine(QPSPnt inA, QPSPnt inB);
    void addPiece(double inXa, double inYa, double inXb, double inYb, int inDir);
    // Adds a crossing from row inRa (x inXa) to row inRb (x inXb) to every band between.
    void addCrossing(int inRa, double inXa, int inRb, double inXb, int inDir, bool inOther);
    // The band starting at inRow, made (splitting the band that holds the row) when missing.
    std::map<int, Band>::iterator bandAt(int inRow);
    void mergeFrom(const ClipRegion& inOther);
    void normalise(bool inEvenOdd, bool inIntersect);
    void normaliseBand(std::map<int, Band>::iterator inBand, bool inEvenOdd, bool inIntersect);
    void flattenCurve(const QPSPnt inP[4], int inDepth);

    const DevClipRect* mWindow;
    double mFlatness;
    double mY0, mY1, mX0, mX1;
    std::map<int, Band> mBands;
    int mRowMin = 0, mRowMax = -1;
    bool mNonEmpty = false;
    QPSPnt mCur{0.0, 0.0};
};
