/*
 * Composites paint in sixteen bits and turns each finished span of the page level into halftone
 * dots in a one-bit raster. makeRasterBuffer makes the two pages together. For each paint
 * deviceRenderer links the halftone to the one-bit page, and levelTarget puts the ScreenStage
 * between the compositing renderer and the page level. The two pages must be erased together, or
 * later spans would be screened from colours the one-bit page no longer shows.
 */
#include "pssrc/device/TPMDeviceOutput.h"

#include <algorithm>

#include "pssrc/device/BMDeviceOutput.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBufferBW.h"

// Between the compositing renderers and the sixteen-bit page level: each span they finish is screened
// again from the page level's composited pixels into the one-bit page.
class TPMDeviceOutput::ScreenStage : public RenProc {
public:
    // The pointer is not counted: the device's mActive keeps the halftone alive.
    void setHalftone(Halftone* inHalftone) { mHalftone = inHalftone; }

    void addDirtySpan(int inY, int inX0, int inX1) override {
        if (!next) return;
        next->addDirtySpan(inY, inX0, inX1);
        const ScanAlClr16* thePixels = next->getclr16(inY);
        if (!mHalftone || !thePixels || inX0 > inX1) return;
        ScanAlClr16 theSpan;
        // Working on a copy leaves the page level's row with its own cover. The cover is cut to
        // the row: a span from -3 to 1200 on a row of 1000 pixels becomes 0 to 999, and one
        // starting at 1000 is dropped.
        theSpan = *thePixels;
        theSpan.mFirst = std::max(inX0, 0);
        theSpan.mLast = std::min(inX1, thePixels->mWidth - 1);
        if (theSpan.mFirst <= theSpan.mLast) mHalftone->rendercolor(&theSpan);
    }

private:
    Halftone* mHalftone = nullptr;
};

TPMDeviceOutput::TPMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder)
    : TRDeviceOutput(inCtx, inClrDef, inPageSize, inOrder), mScreen(std::make_unique<ScreenStage>()) {
    name = "TPMDeviceOutput";
}

TPMDeviceOutput::~TPMDeviceOutput() = default;

AABuffer* TPMDeviceOutput::makeRasterBuffer(const int inSize[2]) {
    mPageLevel.reset(static_cast<PageBuffer16*>(makePageBuffer(clrdef, inSize, 16)));
    if (!mPageLevel) return nullptr;
    AABuffer* theBits = makeDeviceBuffer(clrdef, inSize, flags & kAlphaPlane);
    if (!theBits) {
        // Both pages exist or neither does, so testing mPageLevel is enough elsewhere.
        mPageLevel.reset();
        return nullptr;
    }
    mDefault = makeRef<Halftone>(PageDevice::orderedHalftoneOf(ctx));
    // The raster erases the one-bit page; the page level starts alike.
    mPageLevel->erase(&pageColour(), nullptr, nullptr);
    // The erase is not paint, so it must not count in the limits getRenderLimits reports.
    mPageLevel->emptyDirty();
    return theBits;
}

RenProc* TPMDeviceOutput::levelTarget(int inLevel, PageBuffer16* inBuffer) {
    // Group levels write straight to their own buffers; their pixels are screened once popTrStack
    // replays them into level 0.
    if (inLevel != 0) return inBuffer;
    mScreen->setnext(inBuffer);
    return mScreen.get();
}

RenProc* TPMDeviceOutput::deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) {
    // The cast relies on makeRasterBuffer returning the one-bit page.
    auto* theBits = static_cast<PageBufferBW*>(buffer());
    if (!theBits || !mDefault) return nullptr;
    mActive = inGState && inGState->halftone ? inGState->halftone : mDefault;
    // Linked again for each paint, because the halftone may come from the paint's state.
    mActive->setnext(theBits);
    // Screens keep the page's phase in every band.
    mActive->setorigin(bandOrigin());
    mScreen->setHalftone(mActive.get());
    return TRDeviceOutput::deviceRenderer(inColour, inGState, inWhich);
}

void TPMDeviceOutput::erasepage(const ClrComp& inColour) {
    // The base erases only the raster it knows, the one-bit page, and sets the page colour that
    // the page level is then erased to.
    TRDeviceOutput::erasepage(inColour);
    if (mPageLevel) {
        mPageLevel->erase(&pageColour(), nullptr, nullptr);
        mPageLevel->emptyDirty();
    }
}

int TPMDeviceOutput::getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) {
    AABuffer* theBits = buffer();
    if (!theBits || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    return theBits->getScanLineBW(inRow, theRange, inOrder ? inOrder : order(), outRow);
}

const ScanAlClr8* TPMDeviceOutput::getScanLine(int32_t inRow) {
    return mPageLevel && inRow >= 0 && inRow < pageHeight() ? mPageLevel->getclr8(inRow) : nullptr;
}

int TPMDeviceOutput::getRenderLimits(int32_t outX[2], int32_t outY[2]) {
    if (!mPageLevel) return 0;
    // Paint in an open group is not in these limits until its pop brings it to the page level.
    outX[0] = mPageLevel->dirtyX0;
    outX[1] = mPageLevel->dirtyX1;
    outY[0] = mPageLevel->dirtyY0;
    outY[1] = mPageLevel->dirtyY1;
    return 1;
}

Ref<DeviceOutput> TPMDeviceOutput::makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int,
                                                   int64_t inByteLimit) {
    return BMDeviceOutput::cacheDevice(glyphRaster(inMetrics), inDef, inByteLimit);
}
