#include "pssrc/device/BMDeviceOutput.h"

#include <algorithm>

#include "pssrc/pixel/PixelScale.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/BitSpans.h"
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
        paintRun(theSpan.y, x0, x1);
    }
}

void ThresholdRen::paintRun(int inY, int inX0, int inX1) {
    if (mBuffer->alphaPlane()) writeBits(mBuffer->row(-1, inY), inX0, inX1, true);
    for (int p = 0; p < mBuffer->components(); ++p) writeBits(mBuffer->row(p, inY), inX0, inX1, mInk & (1u << p));
    mBuffer->addDirtySpan(inY, inX0, inX1);
}

void ThresholdRen::renderbwal(const ScanAlBW* inRow) {
    if (!mBuffer || !mBuffer->valid() || !inRow->mData || inRow->mY < 0 || inRow->mY >= mBuffer->height) return;
    const int x1 = std::min(inRow->mLast, mBuffer->width - 1);
    for (int x = std::max(inRow->mFirst, 0); x <= x1; ++x) {
        if (!bitAt(inRow->mData, x)) continue;
        int theEnd = x;
        while (theEnd < x1 && bitAt(inRow->mData, theEnd + 1)) ++theEnd;
        paintRun(inRow->mY, x, theEnd);
        x = theEnd;
    }
}

void ThresholdRen::rendercolor(const ScanAlClr8* inRow) {
    if (!mBuffer || !mBuffer->valid() || inRow->mY < 0 || inRow->mY >= mBuffer->height) return;
    const bool theSubtractive = inRow->mDef.subtractive();
    const int theComps = std::min({inRow->mDef.ncomp(), mBuffer->components(), 32});
    const int x0 = std::max(inRow->mFirst, 0), x1 = std::min(inRow->mLast, mBuffer->width - 1);
    if (x1 < x0) return;
    uint8_t* theAlpha = mBuffer->alphaPlane() ? mBuffer->row(-1, inRow->mY) : nullptr;
    for (int x = x0; x <= x1; ++x) {
        if (inRow->mData[x] < 64) continue;
        if (theAlpha) setBit(theAlpha, x);
        for (int p = 0; p < theComps; ++p) {
            const int theLevel = inRow->mPlane[p][x];
            const bool theInk = theSubtractive ? theLevel >= 128 : theLevel < 128;
            uint8_t* theRow = mBuffer->row(p, inRow->mY);
            if (theInk) setBit(theRow, x);
            else theRow[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        }
    }
    mBuffer->addDirtySpan(inRow->mY, x0, x1);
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
