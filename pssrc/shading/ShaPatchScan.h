// Fills one small piece of a patch mesh: the scan converter gives the pixels whose centres the piece's
// outline holds and each pixel gets the bilinear blend of the four corner values over the straight-edged
// quadrilateral of the corners, in device colour (the corners are converted once), and sent on as an
// 8-bit colour row.
// The shading keeps pieces small, so the straight edges stand in well for the curved ones.
#pragma once

#include <functional>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/RenProc.h"
#include "pssrc/shading/PatchMesh.h"

class FillTraverse;

class ShaPatchScan : public RenProc {
public:
    // The corner values of a piece to device components 0..1 (as many as the next renderer's buffer has).
    using Evaluator = std::function<void(const double* inValues, double* outComponents)>;

    // inOrigin: the device position of the next renderer's column 0 and row 0. ioLine is the shading's
    // colour line, shared by its pieces: sized to the next renderer's rows on first use.
    ShaPatchScan(const PatchRecord& inPatch, int inValues, const Evaluator& inEvaluator, const double inOrigin[2],
                 ScanAlClr8& ioLine);

    // Fills the piece's outline through inFiller (set up over its window) into inNext; returns 1.
    int fill(FillTraverse& inFiller, RenProc* inNext);
    // Sets up row inY: the two ends of the row across the corner quadrilateral; returns 1.
    int sety(int inY);
    // The values at column inX of the row set by sety.
    void colorAt(int inX, double* outValues) const;

    void renderspans(const SpanBatch* inBatch) override;

private:
    // The (u, v) of column inX on the row set by sety.
    void uvAt(int inX, double& outU, double& outV) const;

    const PatchRecord& mPatch;
    int mValues;
    const Evaluator& mEvaluator;
    double mOrigin[2];
    QPSPnt mCorner[4];  // P0 = p00, P1 = p03, P2 = p33, P3 = p30
    // The row: left end x and (u, v), and their change per column.
    double mLeftX = 0, mLeftU = 0, mLeftV = 0, mDuDx = 0, mDvDx = 0;
    // The corners in device levels 0..255, converted on the first row for mConvertedComps components.
    double mDevice[4][kMaxClrComps];
    int mConvertedComps = -1;
    ScanAlClr8& mRow;
};
