// A clip region: a path scan-converted at row resolution into horizontal bands, each band holding the
// crossings of the path's edges at its top and bottom rows, reduced by the fill rule to the region's
// boundaries (pairs: inside between the first and second, the third and fourth, ...), and optionally
// intersected with another region. Crossing x values are taken on each row's sample line y = row, as
// the filler samples, and an edge that crosses no sample line keeps its extent on the row the filler
// paints it on, so a region holds whole device pixels: those a fill of its path paints.
//
// Built against a device window (borrowed, must outlive the region); geometry outside the window is
// folded onto its borders or dropped, so memory grows only with the rows of the window. Used by one
// thread at a time.
#pragma once

#include <map>
#include <vector>

#include "pssrc/base/MemoryPool.h"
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
    // The region's storage comes from the pool, so that it counts against the job's memory.
    using Crossings = std::vector<Crossing, PoolAllocator<Crossing>>;
    struct Band {
        int nextY;  // the first row of the next band
        Crossings crossings;
    };
    using BandMap = std::map<int, Band, std::less<int>, PoolAllocator<std::pair<const int, Band>>>;

    // The region of inPath (every subpath closed) in inWindow by the rule, curves flattened within
    // inFlatness; with inOther (normalised), the intersection of the two.
    ClipRegion(SubPath& inPath, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
               const ClipRegion* inOther = nullptr);
    ClipRegion(const CPoly& inPoly, const DevClipRect* inWindow, bool inEvenOdd, double inFlatness,
               const ClipRegion* inOther = nullptr);
    ClipRegion(const ClipRegion& inOther);
    std::unique_ptr<ClipNode> clone() const override { return std::make_unique<ClipRegion>(*this); }

    // Whether some band keeps crossings: the region covers some area (with another region: the two
    // overlap).
    bool nonEmpty() const { return mNonEmpty; }
    // The x intervals of row inY, in order (empty outside the region): pairs of (left, right).
    void rowIntervals(int inY, std::vector<double>& outX) const;
    // The pixels of row inRow the region keeps, as inclusive column pairs: the columns its intervals
    // touch.
    void pixelColumns(int inRow, std::vector<int>& outColumns) const;
    // The outline through the inverse of inM: one closed subpath per connected part, traced around the
    // band trapezoids it is made of (tops and bottoms on the first and last sample rows, so that a
    // fill paints exactly the region's pixels); a hole is reached through a seam of zero width, so the
    // outline fills right under either rule. An empty region writes the degenerate triangle (0,0) (0.5,0) (0,0).
    void toPath(PSPath& ioBuilder, const QPSMatrix& inM) const;
    const BandMap& bands() const { return mBands; }

    // The path consumer that builds the region.
    void mto(const double* inP, int inClosed) override;
    void lto(const double* inP) override;
    void b3to(const double* inC1, const double* inC2, const double* inP) override;

private:
    // The extent of an edge that crosses no sample row, painted on row `row` by the plain filler.
    struct FlatSpan {
        int row;
        double x0, x1;
    };

    ClipRegion(const DevClipRect* inWindow, double inFlatness);
    void build(const ClipRegion* inOther, bool inEvenOdd);
    // A device point, moved off whole rows as the filler moves it.
    QPSPnt toDevice(const double* inP) const;
    // With inFlats, an edge that crosses no sample row keeps its extent (chords of a curve do not).
    void addLine(QPSPnt inA, QPSPnt inB, bool inFlats);
    // Keeps the extent inX0..inX1 of an edge between inYa and inYb when it crosses no sample row;
    // answers whether it crosses none.
    bool addFlat(double inYa, double inYb, double inX0, double inX1);
    // Adds the flat spans to the rows they lie on, after normalising.
    void addFlatRows();
    void addPiece(double inXa, double inYa, double inXb, double inYb, int inDir);
    // Adds a crossing from row inRa (x inXa) to row inRb (x inXb) to every band between.
    void addCrossing(int inRa, double inXa, int inRb, double inXb, int inDir, bool inOther);
    // The band starting at inRow, made (splitting the band that holds the row) when missing.
    BandMap::iterator bandAt(int inRow);
    // The band holding row inY, or null outside the region's bands.
    const BandMap::value_type* bandHolding(int inY) const;
    void mergeFrom(const ClipRegion& inOther);
    void normalise(bool inEvenOdd, bool inIntersect);
    void normaliseBand(BandMap::iterator inBand, bool inEvenOdd, bool inIntersect);
    void flattenCurve(const QPSPnt inP[4], int inDepth);

    const DevClipRect* mWindow;
    double mFlatness;
    double mY0, mY1, mX0, mX1;
    std::vector<FlatSpan, PoolAllocator<FlatSpan>> mFlats;
    BandMap mBands;
    int mRowMin = 0, mRowMax = -1;
    bool mNonEmpty = false;
    QPSPnt mCur{0.0, 0.0};
};
