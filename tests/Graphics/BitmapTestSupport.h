// Pictures as plain pixel lists, a source that pushes them through the pipeline and a sink that
// records what reaches it, for the Bitmap tests.
#pragma once

#include "Graphics/Bitmap.h"
#include "Utilities/Rows/ScanFilter.h"
#include "pssrc/pixel/ScanAl.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace bmtest {

// One pixel of an 8-bit row: colour 0..255 and alpha 0..128.
struct RowPixel {
    uint8_t r = 0, g = 0, b = 0, a = 128;
    friend bool operator==(const RowPixel&, const RowPixel&) = default;
};

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<RowPixel> pixels;  // row 0 first
    RowPixel& At(int32_t inX, int32_t inY) { return pixels[size_t(inY * width + inX)]; }
};

// Pushes a picture row by row, top first, as a decoder does: Begin, then one RGB row per y.
inline RowFlow PushPicture(ScanFilter& inSink, const Picture& inPicture) {
    inSink.Begin(inPicture.width, 0, inPicture.height - 1);
    ScanAlClr8 theRow;
    theRow.init(ClrDef(CS_DeviceRGB, 3), inPicture.width, RowAlloc::Yes);
    for (int32_t y = 0; y < inPicture.height; ++y) {
        for (int32_t x = 0; x < inPicture.width; ++x) {
            const RowPixel& p = inPicture.pixels[size_t(y * inPicture.width + x)];
            theRow.mPlane[0][x] = p.r, theRow.mPlane[1][x] = p.g, theRow.mPlane[2][x] = p.b, theRow.mData[x] = p.a;
        }
        theRow.setcover(0, inPicture.width - 1, y);
        if (inSink.PutRowClr8(&theRow) == RowFlow::Stop) return RowFlow::Stop;
    }
    return RowFlow::Continue;
}

// Records every row it is given; answers 0 from row stopAt on (when not negative).
class RowSink : public ScanFilter {
public:
    int begins = 0;
    int beginWidth = 0, beginFirst = 0, beginLast = 0;
    int stopAt = -1;
    std::vector<int32_t> ys;
    std::vector<ClrDef> defs;
    std::vector<std::vector<RowPixel>> rows;     // 8-bit rows: plane 0 (or r, g, b) and alpha
    std::vector<std::vector<uint8_t>> bwRows;     // 1-bit rows: the component plane's bytes

    RowFlow Begin(int inWidth, int inFirst, int inLast) override {
        ++begins, beginWidth = inWidth, beginFirst = inFirst, beginLast = inLast;
        return RowFlow::Continue;
    }
    RowFlow PutRowClr8(ScanAlClr8* inRow) override {
        if (stopAt >= 0 && int(ys.size()) >= stopAt) return RowFlow::Stop;
        ys.push_back(inRow->mY);
        defs.push_back(inRow->mDef);
        std::vector<RowPixel> theRow;
        bool theGray = inRow->mDef.ncomp() == 1;
        for (int32_t x = inRow->mFirst; x <= inRow->mLast; ++x)
            theRow.push_back({inRow->mPlane[0][x], inRow->mPlane[theGray ? 0 : 1][x],
                              inRow->mPlane[theGray ? 0 : 2][x], inRow->mData[x]});
        rows.push_back(theRow);
        return RowFlow::Continue;
    }
    RowFlow PutRowClrBW(ScanAlClrBW* inRow) override {
        ys.push_back(inRow->mY);
        defs.push_back(inRow->mDef);
        bwRows.emplace_back(inRow->mPlane[0], inRow->mPlane[0] + inRow->bytew());
        return RowFlow::Continue;
    }
};

// The 32-bit pixel at (x, y) as the bitmap's memory holds it (bytes B, G, R, A).
inline uint32_t PixelAt(Bitmap& inBitmap, int32_t inX, int32_t inY) {
    LockedPixels thePixels;
    if (!inBitmap.Lock(thePixels)) return 0xDEADBEEF;
    uint32_t theValue;
    std::memcpy(&theValue, thePixels.base + inY * thePixels.rowBytes + 4 * inX, 4);
    inBitmap.Unlock();
    return theValue;
}

inline uint32_t BGRA(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) {
    return uint32_t(inB) | uint32_t(inG) << 8 | uint32_t(inR) << 16 | uint32_t(inA) << 24;
}

}  // namespace bmtest
