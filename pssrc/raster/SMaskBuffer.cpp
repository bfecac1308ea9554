/*
 * Stores a soft mask as 16-bit values, where 0x8000 is full, and converts to and from rows of
 * doubles. Drawing comes in through renderalpha, getalphaD reads it back, and row gives direct
 * access to the values. Each depends on kAllPlanes, which the constructor sets only once the block
 * exists; without it they do nothing or answer 0 or false.
 */
#include "pssrc/raster/SMaskBuffer.h"

#include <algorithm>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/ScanAlD.h"
#include "pssrc/raster/PlaneAlloc.h"

SMaskBuffer::SMaskBuffer(const int inSize[2], bool inLuminosity)
    : AABuffer(inSize, ClrDef(), 16, inLuminosity ? kLuminosity : 0), mSize{width, height} {
    // Multiplied in 64 bits so that a very large width saturates instead of overflowing.
    rowBytes = saturate32(int64_t{width} * 2);
    uint8_t* theBlock = nullptr;
    if (!allocPlanes(&theBlock, 1, 2 * planeBytes())) {
        freePlanes(&theBlock, 1);
        return;
    }
    mBlock = reinterpret_cast<uint16_t*>(theBlock);
    flags |= kOwnsPlanes | kAllPlanes;
}

SMaskBuffer::~SMaskBuffer() { MemoryPool::freeMem(mBlock); }

void SMaskBuffer::getInfo(BufferInfo* outInfo) {
    AABuffer::getInfo(outInfo);
    // Replaces the flags the base filled in, so the shape plane is the only one announced.
    outInfo->flags = BufferInfo::kShapePlane;
    outInfo->rowBytes = rowBytes;
}

void SMaskBuffer::erase(const ClrComp* inColour, const int* inRows, const int* inCols) {
    if (!(flags & kAllPlanes)) return;
    // Opacity 0.5 and shape 0.5 give 0.25, stored as 8192.
    const uint16_t theValue = inColour ? static_cast<uint16_t>(pixelscale::scaleRound(
                                             inColour->mBlend.mOpacity * inColour->mBlend.mShape, 0x8000, 0x8000))
                                       : 0;
    const int y0 = inRows ? inRows[0] : 0, x0 = inCols ? inCols[0] : 0;
    if (y0 >= height || x0 >= width) return;
    // Range ends are inclusive, hence the size minus 1 here and the x1 + 1 in the fill.
    const int y1 = std::min(inRows ? inRows[1] : height - 1, height - 1);
    const int x1 = std::min(inCols ? inCols[1] : width - 1, width - 1);
    for (int y = std::max(y0, 0); y <= y1; ++y) {
        if (std::max(x0, 0) <= x1) std::fill(values(y) + std::max(x0, 0), values(y) + x1 + 1, theValue);
    }
}

void SMaskBuffer::renderalpha(const ScanAlD* inRow) {
    if (!inside(inRow->mY) || !inRow->mAlpha1) return;
    // Clipped to the incoming row's width as well as the mask's, since both are indexed by x.
    const int x0 = std::max(inRow->mFirst, 0), x1 = std::min({inRow->mLast, width - 1, inRow->mWidth - 1});
    if (x1 < x0) return;
    addDirtySpan(inRow->mY, x0, x1);
    uint16_t* theValues = values(inRow->mY);
    for (int x = x0; x <= x1; ++x) {
        // Overwrites rather than combines, so the last row painted at a pixel wins.
        theValues[x] = static_cast<uint16_t>(pixelscale::scaleRound(inRow->mAlpha1[x], 32768, 0x8000));
    }
}

int SMaskBuffer::getalphaD(ScanAlD* ioRow) {
    if (!inside(ioRow->mY)) return 0;
    const int x0 = std::max(ioRow->mFirst, 0), x1 = std::min({ioRow->mLast, width - 1, ioRow->mWidth - 1});
    const uint16_t* theValues = values(ioRow->mY);
    for (int x = x0; x <= x1; ++x) {
        // Values above 0x8000 read as full, so the result stays within 0..1; 16384 gives 0.5.
        const double v = std::min<int>(theValues[x], 0x8000) / 32768.0;
        ioRow->mShape[x] = luminosity() ? v : 1;
        ioRow->mAlpha1[x] = ioRow->mAlpha2[x] = v;
    }
    return 1;
}

bool SMaskBuffer::row(int inY, Row* outRow) const {
    // The columns are those of the whole mask's dirty rectangle, not of this row alone.
    if (!inside(inY)) return false;
    *outRow = {inY, dirtyX0, dirtyX1, values(inY)};
    return true;
}
