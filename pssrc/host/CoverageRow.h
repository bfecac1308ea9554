// Painting a source through a row's coverage: the row's 8-bit alpha is taken aside as the coverage,
// the row is cleared, and the source paints the covered columns back into it (colour and alpha).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pssrc/pixel/ScanAl8.h"

// Calls inPaint(coverage row, row width) for the columns of ioRow below inWidth; answers 1 (the
// render calls' "done").
template <class Paint>
int paintThroughCoverage(ScanAlClr8& ioRow, int inWidth, Paint&& inPaint) {
    const int x0 = std::max(ioRow.mFirst, 0), x1 = std::min(ioRow.mLast, std::min(inWidth, ioRow.mWidth) - 1);
    if (x1 < x0) return 1;
    std::vector<uint8_t> theCoverage(size_t(x1) + 1, 0);
    std::copy(ioRow.mData + x0, ioRow.mData + x1 + 1, theCoverage.begin() + x0);
    std::fill(ioRow.mData + x0, ioRow.mData + x1 + 1, uint8_t(0));
    ScanAl8 theRow(x1 + 1);
    theRow.setcover(x0, x1, ioRow.mY);
    theRow.mData = theCoverage.data();
    inPaint(theRow, x1 + 1);
    theRow.mData = nullptr;  // the coverage is not the row's to free
    return 1;
}
