// Cuts whatever a paint sends down the chain to a clip region: each row or span goes on once per
// interval of its row that it meets, narrowed to the whole device pixels the region keeps there
// (ClipRegion::pixelColumns). Rows passed on borrow the planes of the row that came in. Used
// for paints that do not go through the filler (images).
#pragma once

#include <vector>

#include "pssrc/raster/RenProc.h"

class ClipRegion;

class RegionClipRen : public RenProc {
public:
    // inRegion is borrowed and must outlive the renderer's use.
    RegionClipRen(RenProc* inNext, const ClipRegion* inRegion) : RenProc(inNext), mRegion(inRegion) {}

    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;

private:
    // The pixel columns the region keeps on row inY, pairs of first and last.
    const std::vector<int>& columns(int inY);
    template <class Row, class Pass>
    void passRow(const Row* inRow, Pass inPass);

    const ClipRegion* mRegion;
    int mRowY = -1;
    bool mHaveRow = false;
    std::vector<int> mColumns;
};
