// The tiling pattern's paint: the pattern cell, painted once by its PaintProc into pixels of its own,
// copied at every step of the pattern's lattice under the coverage of each paint. A coloured cell
// paints its own colours; an uncoloured one paints its shape in the colour the next renderer holds.
//
// Counted and allocated from the pool as every paint source; one paint at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/PaintSource.h"

// The cell's pixels as the raster they were painted in holds them.
struct PatternCell {
    ClrDef def;                  // the raster's colours
    int32_t width = 0, height = 0;
    std::vector<uint8_t> alpha;  // width × height, 0..128, row by row
    std::vector<uint8_t> planes; // def.ncomp() planes of width × height each, 0..255
    int32_t origin[2] = {0, 0};  // the raster pixel of the cell's pixel (0, 0)
    QPSMatrix deviceToRaster{MATINIT_Ident};  // the raster's matrix when the cell was painted
    double stepX[2] = {0, 0};    // XStep and YStep as raster vectors
    double stepY[2] = {0, 0};
};

class PatternExec : public PaintSource {
public:
    // The lattice may hold at most this many cells over one pixel (cells wider than their steps overlap).
    static constexpr double kMaxOverlap = 256;

    // inPaintType 2 paints the cell's shape in the renderer's colour. A cell without pixels paints
    // nothing.
    PatternExec(PatternCell&& inCell, int inPaintType);

    bool isUncoloured() const { return mPaintType == 2; }

    void setmatrix(const QPSMatrix& inDeviceToRaster) override;
    void renderspans(const SpanBatch* inBatch, RenProc* inNext) override;
    void renderbwal(const ScanAlBW* inRow, RenProc* inNext) override;
    void renderalpha(const ScanAl8* inRow, RenProc* inNext) override;
    void renderalpha(const ScanAlD* inRow, RenProc* inNext) override;

    // The range of lattice rows (j) whose cells may meet raster row inY, columns inX0..inX1, as
    // first..last; false when none can. The columns of each row's cells follow from tileColumns.
    bool tileBounds(int inY, int inX0, int inX1, int64_t& outFirst, int64_t& outLast) const;
    // For lattice row inJ, the cells (i) whose columns may meet inX0..inX1 on raster row inY.
    bool tileColumns(int64_t inJ, int inY, int inX0, int inX1, int64_t& outFirst, int64_t& outLast) const;
    // The raster pixel of cell (i, j)'s pixel (0, 0): the first cell's moved by i XStep + j YStep,
    // rounded down to whole pixels.
    void tileOrigin(int64_t inI, int64_t inJ, int64_t outXY[2]) const;

private:
    // Paints raster row inY over inX0..inX1 under the coverage inCover(x) (0..128).
    template <class Cover>
    void paintRow(int inY, int inX0, int inX1, RenProc* inNext, Cover inCover);
    bool prepareRow(RenProc* inNext);

    PatternCell mCell;
    int mPaintType;
    int64_t mShift[2] = {0, 0};  // the painting raster's offset from the one the cell was painted in
    double mInverse[4] = {0, 0, 0, 0};  // the lattice matrix [stepX stepY] inverted
    ScanAlClr8 mRow;
};
