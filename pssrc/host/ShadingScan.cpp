/*
 * Paints a shading into one host row. paintThroughCoverage lifts the coverage out of the row and
 * clears it, the shading paints that coverage, and RowCapture receives the colour rows and writes
 * them back as bytes. Columns the shading leaves out keep the zero alpha.
 */
#include "pssrc/host/ShadingScan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/host/CoverageRow.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/AAShade.h"

namespace {

// The end of the shading's chain: its colour rows written into the host's 8-bit row.
class RowCapture : public RenProc {
public:
    RowCapture(ScanAlClr8& ioRow, int inWidth) : mRow(ioRow), mWidth(inWidth) {}

    void getInfo(BufferInfo* outInfo) override {
        *outInfo = BufferInfo();
        outInfo->width = mWidth;
        outInfo->height = 1;
        outInfo->clrdef = mRow.mDef;
        outInfo->bits = 8;
    }
    // The row is cut to the columns and components both sides have, so a shorter definition leaves
    // the host's remaining planes untouched.
    void rendercolor(const ScanAlClrD* inRow) override {
        const int x0 = std::max(inRow->mFirst, mRow.mFirst), x1 = std::min(inRow->mLast, mRow.mLast);
        const int theComps = std::min(inRow->mDef.ncomp(), mRow.mDef.ncomp());
        for (int x = x0; x <= x1; ++x) {
            // Full alpha is 128, not 255.
            mRow.mData[x] = static_cast<uint8_t>(std::lround(std::clamp(inRow->mAlpha2[x], 0.0, 1.0) * 128));
            for (int p = 0; p < theComps; ++p)
                mRow.mPlane[p][x] = static_cast<uint8_t>(std::lround(std::clamp(inRow->mPlane[p][x], 0.0, 1.0) * 255));
        }
    }

private:
    ScanAlClr8& mRow;
    int mWidth;
};

}  // namespace

int ShadingScan::renderalpha(ScanAlClr8* ioRow) const {
    return paintThroughCoverage(*ioRow, mWidth, [&](ScanAl8& ioCoverage, int inRowWidth) {
        RowCapture theCapture(*ioRow, inRowWidth);
        mShading.renderalpha(&ioCoverage, &theCapture);
    });
}
