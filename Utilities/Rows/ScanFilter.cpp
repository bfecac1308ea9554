/*
 * Forwards each call to a neighbouring stage: Begin and the Put calls go downstream, FillRowClr8
 * goes back to the source stage. Without a downstream stage Begin still answers Continue but a row
 * answers Stop, so an unlinked chain opens and then ends at its first row.
 */
#include "Utilities/Rows/ScanFilter.h"

#include <cstdio>

RowFlow ScanFilter::Begin(int inWidth, int inFirstRow, int inLastRow) {
    return mDownstream ? mDownstream->Begin(inWidth, inFirstRow, inLastRow) : RowFlow::Continue;
}

RowFlow ScanFilter::FillRowClr8(ScanAlClr8& ioRow) { return mSource ? mSource->FillRowClr8(ioRow) : RowFlow::Stop; }

RowFlow ScanFilter::PutRowClrBW(ScanAlClrBW* inRow) { return mDownstream ? mDownstream->PutRowClrBW(inRow) : RowFlow::Stop; }

RowFlow ScanFilter::PutRowClr8(ScanAlClr8* inRow) { return mDownstream ? mDownstream->PutRowClr8(inRow) : RowFlow::Stop; }

RowFlow ScanFilter::PutRowClr16(ScanAlClr16* inRow) { return mDownstream ? mDownstream->PutRowClr16(inRow) : RowFlow::Stop; }

RowFlow ScanFilter::drawdownstream() {
    std::fprintf(stderr, "STUBBED %s %s:%d\n", "ScanFilter::drawdownstream()", "ScanFilters\\ScanFilter", __LINE__);
    return RowFlow::Stop;
}
