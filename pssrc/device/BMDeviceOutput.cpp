#include "pssrc/device/BMDeviceOutput.h"

#include <algorithm>

#include "pssrc/pixel/PixelScale.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/SpanBatch.h"

namespace {

// Sets (or clears) bits x0..x1 of a row, most significant bit first.
void writeBits(uint8_t* ioRow, int inX0, int inX1, bool inSet) {
    for (int x = inX0; x <= inX1; ++x) {
        const uint8_t theBit = static_cast<uint8_t>(0x80 >> (x & 7));
        if ((x & 7) == 0 && x + 7 <= inX1) {
            ioRow[x >> 3] = inSet ? 0xFF : 0;
            x += 7;
        } else if (inSet) {
            ioRow[x >> 3] |= theBit;
        } else {
            ioRow[x >> 3] &= static_cast<uint8_t>(~theBit);
        }
    }
}

}  // namespace

ThresholdRen::ThresholdRen(PageBufferBW* inBuffer) : RenProc(inBuffer), mBuffer(inBuffer) {}

void ThresholdRen::setcolor(const ClrComp* inColour) {
    if (!inColour) return;
    const bool theSubtractive = inColour->mDef.subtractive();
    mInk = 0;
    for (int p = 0; p < std::min(inColour->ncomp(), 32); ++p) {
        const int theLevel = pixelscale::scaleRound((*inColour)[p], 255, 255);
        if (theSubtractive ? theLevel >= 128 : theLevel < 128) mInk |= 1u << p;
    }
}

void ThresholdRen::renderspans(const SpanBatch* inBatch) {
    if (!mBuffer || !mBuffer->valid()) return;
    for (int i = 0; i < std::min(inBatch->count, SpanBatch::kCapacity); ++i) {
        const Span& theSpan = inBatch->spans[i];
        if (theSpan.y < 0 || theSpan.y >= mBuffer->height) continue;
        const int x0 = spanColumn(theSpan.x0, 0, mBuffer->width - 1);
        const int x1 = spanColumn(theSpan.x1, 0, mBuffer->width - 1);
        if (x1 < x0 || theSpan.x1 < 0 || !(theSpan.x0 < mBuffer->width)) continue;
        if (mBuffer->alphaPlane()) writeBits(mBuffer->row(-1, theSpan.y), x0, x1, true);
        for (int p = 0; p < mBuffer->components(); ++p) writeBits(mBuffer->row(p, theSpan.y), x0, x1, mInk & (1u << p));
        mBuffer->addDirtySpan(theSpan.y, x0, x1);
    }
}

BMDeviceOutput::BMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : RasDeviceOutput("BMDeviceOutput", inCtx, inClrDef, inPageSize, inOrder) {}

BMDeviceOutput::~BMDeviceOutput() = default;

int BMDeviceOutput::open(const QPSMatrix& inAxis) {
    mRenderer.reset();
    const int theSize[2] = {pageWidth(), pageHeight()};
    if (theSize[0] <= 0 || theSize[1] <= 0) return -1;
    const int theResult = openRaster(inAxis, theSize, makeDeviceBuffer(clrdef, theSize, flags & kAlphaPlane));
    if (theResult >= 0) mRenderer = std::make_unique<ThresholdRen>(static_cast<PageBufferBW*>(buffer()));
    return theResult;
}

RenProc* BMDeviceOutput::deviceRenderer(const ClrComp& inColour, const DevGState*, int) {
    if (!mRenderer) return nullptr;
    const ClrComp theColour = deviceColour(inColour);
    mRenderer->setcolor(&theColour);
    return mRenderer.get();
}

int BMDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    AABuffer* theBuffer = buffer();
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    return theBuffer->getScanLineBW(inRow, theRange, inOrder ? inOrder : order(), outRow);
}
