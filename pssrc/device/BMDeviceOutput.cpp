/*
 * Paints into a one-bit page buffer through a halftone, or marks one-bit glyph coverage when built
 * on a cached raster. Which form it is shows in mMark: deviceRenderer returns that renderer if it
 * exists and otherwise sets up a halftone. The page form needs a successful open first, since that
 * makes the buffer and the default halftone.
 */
#include "pssrc/device/BMDeviceOutput.h"

#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/raster/PageBufferBW.h"

BMDeviceOutput::BMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : RasDeviceOutput("BMDeviceOutput", inCtx, inClrDef, inPageSize, inOrder) {}

// The base class takes the raster first, so buffer() already answers with the raster's buffer when
// mMark is built. That buffer must therefore be attached beforehand, as cacheDevice does.
BMDeviceOutput::BMDeviceOutput(Ref<CachedRaster> inRaster, ClrDef inClrDef)
    : RasDeviceOutput("BMDeviceOutput", std::move(inRaster), inClrDef),
      mMark(std::make_unique<BWMarkRen>(static_cast<PageBufferBW*>(buffer()))) {}

BMDeviceOutput::~BMDeviceOutput() = default;

Ref<DeviceOutput> BMDeviceOutput::makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int,
                                                  int64_t inByteLimit) {
    return cacheDevice(glyphRaster(inMetrics), inDef, inByteLimit);
}

Ref<DeviceOutput> BMDeviceOutput::cacheDevice(Ref<CachedRaster> inRaster, const ClrDef& inDef, int64_t inByteLimit) {
    Ref<CachedRaster> theRaster = std::move(inRaster);
    const int theSize[2] = {theRaster->window.width, theRaster->window.height};
    // The limit is tested before any allocation. A 10 by 12 glyph with one component needs 2 bytes
    // a row, times 12 rows and 2 planes: 48 bytes.
    if (pageBytes1(inDef, theSize) > inByteLimit) return {};
    std::unique_ptr<AABuffer> theBuffer(makeDeviceBuffer(inDef, theSize, true));
    if (!theBuffer) return {};
    theRaster->buffer = std::move(theBuffer);
    return makeRef<DeviceOutput, BMDeviceOutput>(theRaster, inDef);
}

int BMDeviceOutput::open(const QPSMatrix& inAxis) {
    // The last paint's halftone was chained to the buffer of that time, so it is let go before a
    // new one is made.
    mActive.reset();
    const int theSize[2] = {pageWidth(), pageHeight()};
    if (theSize[0] <= 0 || theSize[1] <= 0) return -1;
    const int theResult = openRaster(inAxis, theSize, makeDeviceBuffer(clrdef, theSize, flags & kAlphaPlane));
    if (theResult >= 0) mDefault = makeRef<Halftone>(PageDevice::orderedHalftoneOf(ctx));
    return theResult;
}

RenProc* BMDeviceOutput::deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int) {
    if (mMark) return mMark.get();
    auto* theBuffer = static_cast<PageBufferBW*>(buffer());
    if (!theBuffer || !theBuffer->valid() || !mDefault) return nullptr;
    // A halftone of the graphics state is not this device's own, so its target buffer, origin and
    // colour are set again on each call.
    mActive = inGState && inGState->halftone ? inGState->halftone : mDefault;
    mActive->setnext(theBuffer);
    // Screens keep the page's phase in every band.
    mActive->setorigin(bandOrigin());
    const ClrComp theColour = deviceColour(inColour);
    mActive->setcolor(&theColour);
    return mActive.get();
}

int BMDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    AABuffer* theBuffer = buffer();
    // Only the row is checked here; a row outside the page, or a device without a buffer, gives 0
    // and leaves outRow untouched.
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    return theBuffer->getScanLineBW(inRow, theRange, inOrder ? inOrder : order(), outRow);
}
