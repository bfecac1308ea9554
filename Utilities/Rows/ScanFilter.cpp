#include "Utilities/Rows/ScanFilter.h"

#include <cstdio>

int ScanFilter::Begin(int inWidth, int inFirstRow, int inLastRow) {
    return mDownstream ? mDownstream->Begin(inWidth, inFirstRow, inLastRow) : 1;
}

int ScanFilter::FillRowClr8(ScanAlClr8& ioRow) { return mSource ? mSource->FillRowClr8(ioRow) : 0; }

int ScanFilter::PutRowClrBW(ScanAlClrBW* inRow) { return mDownstream ? mDownstream->PutRowClrBW(inRow) : 0; }

int ScanFilter::PutRowClr8(ScanAlClr8* inRow) { return mDownstream ? mDownstream->PutRowClr8(inRow) : 0; }

int ScanFilter::PutRowClr16(ScanAlClr16* inRow) { return mDownstream ? mDownstream->PutRowClr16(inRow) : 0; }

int ScanFilter::drawdownstream() {
    std::fprintf(stderr, "STUBBED %s %s:%d\n", "ScanFilter::drawdownstream()", "ScanFilters\\ScanFilter", __LINE__);
    return 0;
}
