// What every shading type shares: the colour evaluation (Function, ColorSpace, the device conversion),
// the BBox, and the colour row each piece of coverage is answered with. A type supplies the matrix
// set-up, its extents and shadeRow, which gives colours to the covered pixels of one row it defines.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/colour/ClrChain.h"
#include "pssrc/core/PSError.h"
#include "pssrc/func/PSFunction.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/AAShade.h"

class DevGState;

class MemoryCharge;

// The numbers of an array into outValues: their count, inMax + 1 when there are more, -1 for a
// non-array or a non-number.
int shadingNumbers(const PSObject& inArray, double* outValues, int inMax);

// The whole of a mesh's DataSource (a string, procedure or file), charged to ioCharge as it grows so a
// huge mesh ends in VMerror at the job's cap. typecheck when inSource is no data source.
PSError readMeshData(PSContext& ioContext, const PSObject& inSource, MemoryCharge& ioCharge,
                     std::vector<uint8_t>& outData);

// Mesh edges are painted as Ghostscript pads them: the pixels whose centres lie within half a pixel
// of the edge across its steeper axis, the edge lengthened by half a pixel at each end along it.
// edgePadding gives the x range [outX0, outX1) of such centres on the row whose centre is inY (device
// pixels); false when the row misses. A centre on a boundary counts after it along x, before it along y.
bool edgePadding(const double inA[2], const double inB[2], double inY, double& outX0, double& outX1);
// The columns whose centres lie in [inX0, inX1), cut to [inLo, inHi]; false when there are none.
bool centreColumns(double inX0, double inX1, int inLo, int inHi, int& outFirst, int& outLast);

class ShadeCommon : public AAShade {
public:
    static constexpr int kTableEntries = 2048;

    // Reads Function, ColorSpace, Background, BBox and AntiAlias; inParamInputs is how many values a
    // point of this type feeds the Function (0: any, spread from one).
    PSError readCommon(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, int inParamInputs);

    void renderspans(const SpanBatch* inBatch, RenProc* inTarget) override;
    void renderbwal(const ScanAlBW* inRow, RenProc* inTarget) override;
    void renderalpha(const ScanAl8* inRow, RenProc* inTarget) override;
    void renderalpha(const ScanAlD* inRow, RenProc* inTarget) override;
    void dropPaintBuffers() override;

    bool hasFunction() const { return static_cast<bool>(mFunction); }
    // Values a point carries: 1 (or 2 for type 1) with a Function, else the space's component count.
    int pointValues() const { return mPointValues; }
    // The clamp range of value i of a point: the Function's Domain, or the space's range.
    void valueRange(int inIndex, double outRange[2]) const;

protected:
    // Colours for the pixels x0..x1 of row y whose alpha is not 0 and that the shading defines:
    // each such pixel gets setColour (its components and painted mark).
    virtual void shadeRow(int inY, int inX0, int inX1) = 0;
    // Narrows x0..x1 of row y to the columns shadeRow may paint there; false when it paints none.
    virtual bool rowReach(int /*inY*/, int& /*ioX0*/, int& /*ioX1*/) { return true; }
    // The device components of a point (parameters or colour components) written at column x.
    void setColour(int inX, const double* inValues) {
        if (mTabulated) {
            copyColour(inX, tableCell(inValues[0]));
            return;
        }
        setEvaluated(inX, inValues);
    }
    // Copies a colour evaluated once (evalColour) to column x.
    void copyColour(int inX, const double* inDevice) {
        const int theComps = mDevDef.ncomp();
        for (int p = 0; p < theComps; ++p) mRow.mPlane[p][inX] = inDevice[p];
        mPainted[inX] = 1;
    }
    void evalColour(const double* inValues, double* outDevice);
    // Sets the covered columns x0..x1 from 8-bit pixels (a painted byte, then the device components as
    // levels 0..255) where the pixel's byte is set; each pixel spans inScale columns, from a multiple of
    // inScale, and inPixels is the one holding column x0.
    void copyLevels(const uint8_t* inPixels, int inScale, int inX0, int inX1);
    bool covered(int inX) const { return mRow.mAlpha2[inX] > 0; }
    // The raster to shading space map of the BBox test (set by the type's setmatrix).
    void setDeviceToShading(const QPSMatrix& inShadingToDevice);
    int deviceComps() const { return mDevDef.ncomp(); }
    // The width of the target's rows (0 before the first painting call).
    int rowWidth() const { return mRow.mWidth; }
    // How far shading-space x and y may lie outside a boundary for a pixel to touch it: half a pixel
    // mapped through the device-to-shading matrix. Pixels any part of which an area covers are
    // painted, as the path filler paints a path's edge pixels.
    static void pixelReach(const QPSMatrix& inToShading, double outReach[2]) {
        outReach[0] = 0.5 * (std::fabs(inToShading.a) + std::fabs(inToShading.c));
        outReach[1] = 0.5 * (std::fabs(inToShading.b) + std::fabs(inToShading.d));
    }

    PSContext* mCtx = nullptr;
    Ref<PSFunction> mFunction;
    double mBBox[4] = {0, 0, 0, 0};
    bool mHasBBox = false;

private:
    // Sizes the colour row to the target's width; false when it has none.
    bool prepareRow(RenProc* inTarget);
    // The device colour of parameter t from the table (Domain ends clamped). Painting calls it for
    // every pixel: the division stays exact, the cell is filled on first use.
    const double* tableCell(double inT) {
        const double lo = mTableDomain[0], theSpan = mTableDomain[1] - lo;
        double theIndex = theSpan != 0 ? (inT - lo) * (kTableEntries - 1) / theSpan + 0.5 : 0;
        theIndex = std::clamp(theIndex, 0.0, double(kTableEntries - 1));
        const size_t theCell = size_t(theIndex);
        if (!mTableFilled[theCell]) fillCell(theCell);
        return &mTable[theCell * size_t(mDevDef.ncomp())];
    }
    // Table cell inCell evaluated at its grid point.
    void fillCell(size_t inCell);
    // setColour through the evaluator, for shadings without a table.
    void setEvaluated(int inX, const double* inValues);
    // A pattern's shading paints its Background where the shading itself paints nothing.
    bool paintsBackground() const { return mHasBackground && servesPattern; }
    // Narrows x0..x1 to the columns row y may paint (rowReach), unless a Background paints the rest.
    bool narrowRow(int inY, int& ioX0, int& ioX1);
    // Row y of alpha already set over x0..x1: the BBox cut, shadeRow, uncovered pixels cleared, sent.
    void paintRow(RenProc* inTarget, int inY, int inX0, int inX1);

    ClrChain mChain;
    ClrDef mDevDef;
    Ref<PSFunction> mEvaluator;  // the colour function
    // With a Function of one parameter: device colours at kTableEntries points over its Domain, each
    // cell evaluated at its grid point on first use.
    bool mTabulated = false;
    double mTableDomain[2] = {0, 1};
    // Charged to the job: a page of bands keeps every shading painted on it until the page is done.
    std::vector<double, PoolAllocator<double>> mTable;
    std::vector<uint8_t, PoolAllocator<uint8_t>> mTableFilled;
    int mPointValues = 0;
    double mSpaceRange[2 * kMaxClrComps];
    QPSMatrix mDeviceToShading{MATINIT_Ident};
    ScanAlClrD mRow;
    std::vector<uint8_t, PoolAllocator<uint8_t>> mPainted;
    // Background in device components: what a shading pattern paints where the shading defines no colour.
    bool mHasBackground = false;
    double mBackground[kMaxClrComps] = {};
};
