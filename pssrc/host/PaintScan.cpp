/*
 * Runs a pattern's paint for one host row. paintThroughCoverage sets the row's alpha aside and
 * clears it, the paint source is bound with a RowCapture as its last stage, and the coverage is
 * sent down that chain, so whatever arrives at the capture lands in the same host row.
 */
#include "pssrc/host/PaintScan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/host/CoverageRow.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/PaintSource.h"

namespace {

// The end of the source's chain: what it paints written into the host's 8-bit row.
class RowCapture : public RenProc {
public:
    RowCapture(ScanAlClr8& ioRow, const ClrComp& inColour, int inWidth) : mRow(ioRow), mColour(inColour), mWidth(inWidth) {}
    void getInfo(BufferInfo* outInfo) override {
        *outInfo = BufferInfo();
        outInfo->width = mWidth;
        outInfo->height = 1;
        outInfo->clrdef = mRow.mDef;
        outInfo->bits = 8;
    }
    // An uncoloured pattern sends coverage alone, so the alpha is copied as it comes and each
    // component is the given colour, clamped and scaled to a byte: 0.5 becomes 128.
    void renderalpha(const ScanAl8* inRow) override {
        const int theComps = std::min(mColour.ncomp(), mRow.mDef.ncomp());
        paint(inRow->mFirst, inRow->mLast, [&](int x) { return inRow->mData[x]; },
              [&](int p, int) { return static_cast<uint8_t>(std::lround(std::clamp(mColour[p], 0.0, 1.0) * 255)); }, theComps);
    }
    void rendercolor(const ScanAlClr8* inRow) override {
        paint(inRow->mFirst, inRow->mLast, [&](int x) { return inRow->mData[x]; },
              [&](int p, int x) { return inRow->mPlane[p][x]; }, std::min(inRow->mDef.ncomp(), mRow.mDef.ncomp()));
    }
    // Alpha goes to 0..128 and colour to 0..255, both clamped first: alpha 0.5 is stored as 64.
    void rendercolor(const ScanAlClrD* inRow) override {
        paint(inRow->mFirst, inRow->mLast,
              [&](int x) { return static_cast<uint8_t>(std::lround(std::clamp(inRow->mAlpha2[x], 0.0, 1.0) * 128)); },
              [&](int p, int x) { return static_cast<uint8_t>(std::lround(std::clamp(inRow->mPlane[p][x], 0.0, 1.0) * 255)); },
              std::min(inRow->mDef.ncomp(), mRow.mDef.ncomp()));
    }

private:
    template <class Alpha, class Value>
    void paint(int inFirst, int inLast, Alpha inAlpha, Value inValue, int inComps) {
        // Columns outside the host row's own span are dropped. Values are stored, not blended, so
        // where two calls overlap the later one stands.
        const int x0 = std::max(inFirst, mRow.mFirst), x1 = std::min(inLast, mRow.mLast);
        for (int x = x0; x <= x1; ++x) {
            mRow.mData[x] = inAlpha(x);
            for (int p = 0; p < inComps; ++p) mRow.mPlane[p][x] = inValue(p, x);
        }
    }

    ScanAlClr8& mRow;
    const ClrComp& mColour;
    int mWidth;
};

}  // namespace

int PaintScan::renderalpha(ScanAlClr8* ioRow) const {
    return paintThroughCoverage(*ioRow, mWidth, [&](ScanAl8& ioCoverage, int inRowWidth) {
        RowCapture theCapture(*ioRow, mColour, inRowWidth);
        mSource.bind(&theCapture, QPSMatrix(MATINIT_Ident))->renderalpha(&ioCoverage);
    });
}
