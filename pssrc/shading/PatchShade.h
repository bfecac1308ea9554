// Patch meshes as the devices paint them: Coons (type 6) and tensor-product (type 7) patches. The
// mesh is drawn piece by piece into a band of 8-bit colour covering the rows asked for (and the mesh's columns), once per
// band and matrix; coverage rows then take their colours from the band.
#pragma once

#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/filter/FilterParams.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/shading/PatchMesh.h"
#include "pssrc/shading/ShadeCommon.h"

class PatchShade : public ShadeCommon {
public:
    explicit PatchShade(PSContext& ioContext) : mCharge(ioContext) {}
    // inType 6 or 7.
    PSError build(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, int inType);
    void setmatrix(const QPSMatrix& inToDevice) override;
    int extents(int outBox[4]) override;

    const PatchList& patches() const { return mList; }

protected:
    void shadeRow(int inY, int inX0, int inX1) override;
    bool rowReach(int inY, int& ioX0, int& ioX1) override;

private:
    PSError readStream(PSContext& ioContext, const PSObject& inDict, const PSObject& inSource,
                       PatchMeshFormat& ioFormat);
    // Draws the rows from inY0 of the band (at most kBandRows, within the mesh's box).
    void drawBand(int inY0, int inWidth);
    // The band's row holding raster row inY, the band drawn there first when it holds other rows;
    // null outside the mesh's box.
    const uint8_t* bandRow(int inY);
    // Paints into the band the pixels along the patch's four sides that padding reaches (edgePadding),
    // each with the values where it falls along its side, but for those inPieceMark marks.
    void padSides(const PatchRecord& inPatch, uint8_t inPieceMark);

    static constexpr int kBandRows = 128;
    static constexpr uint8_t kPaddingMark = 255;  // a pixel's mark: 0 unpainted, else painted

    PatchList mList;
    double mSmoothness = 0.04;
    int mScale = 1;                 // raster pixels per device pixel along each axis
    int mBox[4] = {0, -1, 0, -1};  // the mesh's device pixel box (x0, x1, y0, y1)
    // The band: rows mBandY0 .. mBandY0 + mBandRows - 1 and columns mBandX0 .. mBandX0 + mBandColumns - 1
    // of a target mBandWidth wide; per pixel a painted byte, then the device components.
    int mBandX0 = 0, mBandY0 = 0, mBandRows = 0, mBandColumns = 0, mBandWidth = 0;
    std::vector<uint8_t, PoolAllocator<uint8_t>> mBand;
    std::vector<int> mBandReach;  // per band row the first and last column painted (first > last: none)
    ScanAlClr8 mLine;  // the pieces' colour line into the band
    MemoryCharge mCharge;
};
