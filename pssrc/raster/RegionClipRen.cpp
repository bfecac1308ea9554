/*
 * Narrows spans and rows to the pixel columns a clip region keeps, and sends one piece down the
 * chain per interval met. Both paths, renderspans for batches and passRow for rows, take their
 * intervals from columns, which remembers the last row asked for. A null region keeps no columns,
 * so nothing passes.
 */
#include "pssrc/raster/RegionClipRen.h"

#include <algorithm>
#include <cmath>

#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/SpanBatch.h"

const std::vector<int>& RegionClipRen::columns(int inY) {
    // Calls for the same row reuse the list. mHaveRow is needed because the initial mRowY of -1
    // could also be a row asked for.
    if (mHaveRow && inY == mRowY) return mColumns;
    mRowY = inY;
    mHaveRow = true;
    mColumns.clear();
    if (mRegion) mRegion->pixelColumns(inY, mColumns);
    return mColumns;
}

void RegionClipRen::renderspans(const SpanBatch* inBatch) {
    if (!next) return;
    SpanBatch theOut;
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        const std::vector<int>& theColumns = columns(theSpan.y);
        for (size_t k = 0; k + 1 < theColumns.size(); k += 2) {
            const double x0 = std::max(theSpan.x0, double(theColumns[k]));
            // Column 5 reaches up to, but not including, 6, so with columns 3..5 a span 2.5..10
            // becomes 3 to just under 6.
            const double x1 = std::min(theSpan.x1, stepTowardZero(double(theColumns[k + 1]) + 1));
            // Written as a negation so that a NaN end is dropped too.
            if (!(x0 <= x1)) continue;
            theOut.spans[theOut.count++] = {theSpan.y, theSpan.kind, x0, x1};
            // One span can yield several pieces, so the output may fill before the input ends and
            // is sent on in between.
            if (theOut.count == SpanBatch::kCapacity) {
                next->renderspans(&theOut);
                theOut.count = 0;
            }
        }
    }
    if (theOut.count > 0) next->renderspans(&theOut);
}

template <class Row, class Pass>
void RegionClipRen::passRow(const Row* inRow, Pass inPass) {
    if (!next) return;
    const std::vector<int>& theColumns = columns(inRow->mY);
    for (size_t k = 0; k + 1 < theColumns.size(); k += 2) {
        const int x0 = std::max(inRow->mFirst, theColumns[k]), x1 = std::min(inRow->mLast, theColumns[k + 1]);
        if (x0 > x1) continue;
        Row thePart;
        // Only the range changes, so plane indexes stay valid. A row 0..9 over columns 2..3 and
        // 6..8 goes on twice, as 2..3 and 6..8.
        thePart = *inRow;
        thePart.mFirst = x0;
        thePart.mLast = x1;
        inPass(&thePart);
    }
}

void RegionClipRen::renderbwal(const ScanAlBW* inRow) {
    passRow(inRow, [&](const ScanAlBW* r) { next->renderbwal(r); });
}
void RegionClipRen::renderalpha(const ScanAlD* inRow) {
    passRow(inRow, [&](const ScanAlD* r) { next->renderalpha(r); });
}
void RegionClipRen::renderalpha(const ScanAl8* inRow) {
    passRow(inRow, [&](const ScanAl8* r) { next->renderalpha(r); });
}
void RegionClipRen::renderalpha(const ScanAl16* inRow) {
    passRow(inRow, [&](const ScanAl16* r) { next->renderalpha(r); });
}
void RegionClipRen::rendercolor(const ScanAlClrD* inRow) {
    passRow(inRow, [&](const ScanAlClrD* r) { next->rendercolor(r); });
}
void RegionClipRen::rendercolor(const ScanAlClr8* inRow) {
    passRow(inRow, [&](const ScanAlClr8* r) { next->rendercolor(r); });
}
void RegionClipRen::rendercolor(const ScanAlClr16* inRow) {
    passRow(inRow, [&](const ScanAlClr16* r) { next->rendercolor(r); });
}
