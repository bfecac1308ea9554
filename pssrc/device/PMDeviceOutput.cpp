/*
 * Paints pages and cached glyphs into an 8 or 16-bit buffer and reads rows back from it. Opening
 * makes the buffer, at mScale times the page size, and the two renderers that work on it;
 * deviceRenderer() then hands out one of them for each paint, and the scan line methods read the
 * result. The antialiasing device opens at scale 4 and reduces the buffer once per page, before
 * anything reads it.
 */
#include "pssrc/device/PMDeviceOutput.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/BlendRen.h"
#include "pssrc/raster/PageBuffer8.h"

PMDeviceOutput::PMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : PMDeviceOutput(inCtx, inClrDef, inPageSize, inOrder, 1) {}

PMDeviceOutput::PMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder,
                               int inScale)
    : RasDeviceOutput("PMDeviceOutput", inCtx, inClrDef, inPageSize, inOrder), mScale(inScale) {}

PMDeviceOutput::PMDeviceOutput(Ref<CachedRaster> inRaster, ClrDef inClrDef)
    : RasDeviceOutput("PMDeviceOutput", std::move(inRaster), inClrDef), mScale(1) {}

int PMDeviceOutput::open(const QPSMatrix& inAxis) { return openScaled(inAxis); }

Ref<DeviceOutput> PMDeviceOutput::makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int,
                                                  int64_t inByteLimit) {
    return cacheDevice(glyphRaster(inMetrics), inDef, inByteLimit);
}

// The raster must not be null. An empty reference means the glyph cannot be cached: its window is
// empty, its buffer would pass the byte limit, or no buffer could be made. The buffer is moved
// into the raster, which owns it from then on, before the device is made over it.
Ref<DeviceOutput> PMDeviceOutput::cacheDevice(Ref<CachedRaster> inRaster, const ClrDef& inDef, int64_t inByteLimit) {
    Ref<CachedRaster> theRaster = std::move(inRaster);
    const int theSize[2] = {theRaster->window.width, theRaster->window.height};
    if (theSize[0] <= 0 || theSize[1] <= 0 || pageBytes8(inDef, theSize) > inByteLimit) return {};
    std::unique_ptr<AABuffer> theBuffer(makePageBuffer(inDef, theSize, 8));
    if (!theBuffer) return {};
    theRaster->buffer = std::move(theBuffer);
    return makeRef<DeviceOutput, PMDeviceOutput>(theRaster, inDef);
}

int PMDeviceOutput::openScaled(const QPSMatrix& inAxis) {
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    // Without a context there is no page device to ask, and the depth is 8.
    mBits = thePage ? thePage->bitsPerComponent : 8;
    const double s = mScale;
    // The offsets are scaled with the rest, so the whole device space grows evenly: at scale 4 a
    // point that fell on (10, 20) falls on (40, 80).
    const QPSMatrix theMatrix(inAxis.a * s, inAxis.b * s, inAxis.c * s, inAxis.d * s, inAxis.e * s, inAxis.f * s);
    const int theSize[2] = {pageWidth() * mScale, pageHeight() * mScale};
    if (theSize[0] <= 0 || theSize[1] <= 0 || theSize[0] / mScale != pageWidth() || theSize[1] / mScale != pageHeight())
        return -1;
    // The old renderers were made over the previous buffer, so they go before openRaster() takes a
    // new one. If that fails they stay null, and deviceRenderer() gives nothing to paint with.
    mPlain.reset();
    mOverprint.reset();
    const int theResult = openRaster(theMatrix, theSize, makePageBuffer(clrdef, theSize, mBits));
    if (theResult < 0) return theResult;
    if (mBits == 16) {
        // Zero components are not kept apart at sixteen bits: both paint plainly.
        mPlain = std::make_unique<BlendRen16>(buffer());
        mOverprint = std::make_unique<BlendRen16>(buffer());
    } else {
        mPlain = std::make_unique<BlendRen8>(buffer());
        mOverprint = std::make_unique<BlendRen8Overprint>(buffer());
    }
    if (clrdef.space() == CS_DeviceCMYK) flags |= kCMYKOverprint;
    return theResult;
}

// The renderer returned stays the device's own, and the next call may set another colour on it, so
// it is for one paint at a time. It is null before the renderers have been made.
RenProc* PMDeviceOutput::deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) {
    if (flags & kGlyphCache) {
        // Coverage only: the buffer takes it at full opacity.
        AABuffer* theBuffer = buffer();
        ClrComp theOpaque;
        theOpaque.initonly(theBuffer->clrdef, ClrBlend());
        theBuffer->setcolor(&theOpaque);
        return theBuffer;
    }
    if (!mPlain) return nullptr;
    const ClrComp theColour = deviceColour(inColour);
    // Overprint leaves the planes of zero components only under the non-zero overprint mode.
    const bool theOverprint = inGState && inGState->paint[inWhich].chain.overprint() &&
                              (inGState->flags & DevGState::kOverprintMode) && (flags & kCMYKOverprint) &&
                              theColour.whatSpace() == CS_DeviceCMYK;
    RenProc* theRenderer = theOverprint ? mOverprint.get() : mPlain.get();
    theRenderer->setcolor(&theColour);
    return theRenderer;
}

int PMDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    AABuffer* theBuffer = buffer();
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    const int* theOrder = inOrder ? inOrder : order();
    if (mBits != 16) return theBuffer->getScanLine(inRow, theRange, theOrder, outRow);
    // Sixteen-bit samples in this machine's order, written through an aligned row.
    const size_t theCount = size_t(std::max(0, std::min(inColumns[1], pageWidth() - 1) - std::max(inColumns[0], 0) + 1)) *
                            size_t(clrdef.ncomp());
    std::vector<uint16_t> theRow(theCount);
    if (!theBuffer->getScanLine16(inRow, theRange, theOrder, theRow.data())) return 0;
    std::memcpy(outRow, theRow.data(), theCount * 2);
    return 1;
}

const ScanAlClr8* PMDeviceOutput::getScanLine(int32_t inRow) {
    AABuffer* theBuffer = buffer();
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return nullptr;
    // An 8-bit page's rows are read where they are, without setting up a row nothing painted.
    if (PageBuffer8* thePage = theBuffer->pageBuffer8()) return thePage->readRow(inRow);
    return theBuffer->getclr8(inRow);
}

int PMDeviceOutput::getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) {
    if (mBits != 16) return RasDeviceOutput::getAlphaScanLine(inRow, inColumns, outRow);
    AABuffer* theBuffer = buffer();
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    // One sample a pixel, so the component count plays no part here; outRow needs two bytes for
    // each column on the page.
    const size_t theCount = size_t(std::max(0, std::min(inColumns[1], pageWidth() - 1) - std::max(inColumns[0], 0) + 1));
    std::vector<uint16_t> theRow(theCount);
    if (!theBuffer->getAlphaScanBuffer16(inRow, theRange, theRow.data())) return 0;
    std::memcpy(outRow, theRow.data(), theCount * 2);
    return 1;
}

int PMDeviceOutput::getRenderLimits(int32_t outX[2], int32_t outY[2]) {
    const AABuffer* theBuffer = buffer();
    if (!theBuffer) return 0;
    outX[0] = theBuffer->dirtyX0;
    outX[1] = theBuffer->dirtyX1;
    outY[0] = theBuffer->dirtyY0;
    outY[1] = theBuffer->dirtyY1;
    return 1;
}

int PMDeviceOutput::bitsPerComponent() { return mBits; }

// Four times the size both ways gives 16 samples for each page pixel.
AAPMDeviceOutput::AAPMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : PMDeviceOutput(inCtx, inClrDef, inPageSize, inOrder, 4) {}

// The flag keeps this to one reduction per page, since a second would work on rows that are
// already reduced. With no buffer the flag stays unset, so a later call can still do it.
void AAPMDeviceOutput::reduce() {
    AABuffer* theBuffer = buffer();
    if (mReduced || !theBuffer) return;
    theBuffer->ssreduce(&pageColour());
    mReduced = true;
}

void AAPMDeviceOutput::showpage() {
    reduce();
    PMDeviceOutput::showpage();
}

void AAPMDeviceOutput::erasepage(const ClrComp& inColour) {
    // The new page starts at full scale again, so it must be reduced afresh before it is read.
    mReduced = false;
    PMDeviceOutput::erasepage(inColour);
}

int AAPMDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    reduce();
    return PMDeviceOutput::getScanLine(inRow, inColumns, inOrder, outRow);
}

const ScanAlClr8* AAPMDeviceOutput::getScanLine(int32_t inRow) {
    reduce();
    return PMDeviceOutput::getScanLine(inRow);
}

int AAPMDeviceOutput::getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) {
    reduce();
    return PMDeviceOutput::getAlphaScanLine(inRow, inColumns, outRow);
}

int AAPMDeviceOutput::getRenderLimits(int32_t outX[2], int32_t outY[2]) {
    // Reducing first means the limits are taken from the buffer in the same state as the rows a
    // caller will read with them.
    reduce();
    return PMDeviceOutput::getRenderLimits(outX, outY);
}
