// What the decoder fuzz targets hand a decoder's rows to: a stage that takes every row and stops the run
// on one outside the picture the decoder announced.
#pragma once

#include <cstdint>

#include "ImportExport/ImageDecoder.h"
#include "Utilities/Geometry/IntRect.h"
#include "pssrc/pixel/ScanAl.h"

class DecodedRows : public ScanFilter {
public:
    RowFlow Begin(int inWidth, int, int inLast) override {
        mWidth = inWidth, mLast = inLast;
        return RowFlow::Continue;
    }
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        if (inRow->mY < 0 || inRow->mY > mLast || inRow->mLast >= mWidth) __builtin_trap();
        return RowFlow::Continue;
    }

private:
    int mWidth = 0, mLast = -1;
};

// Decodes the picture into checked rows, as the drawing path would: that path refuses pictures over its
// pixel limit (MaxSize squared, 2000 x 2000 by default) before decoding them.
inline void DecodeWithinDrawingLimit(ImageDecoder& ioDecoder) {
    constexpr uint64_t kMaxPixels = 2000 * 2000;
    if (uint64_t(RectWidth(ioDecoder.mRect)) * uint64_t(RectHeight(ioDecoder.mRect)) > kMaxPixels) return;
    DecodedRows theRows;
    ioDecoder.SetDownstream(&theRows);
    ioDecoder.drawdownstream();
}
