#include "pssrc/device/RasDeviceOutput.h"

#include <algorithm>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/ClipPathList.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/RasPainters.h"
#include "pssrc/raster/RenProc.h"

namespace {

// The anti-aliasing level of the set-up as the converters' mode word: level 7 smooths vector
// graphics and text; level 8 paints aliased into a supersampled raster; 0 paints aliased.
int antiAliasMode(PSContext* inCtx) {
    const PageDevice* thePage = inCtx ? inCtx->pageDevice() : nullptr;
    return thePage && thePage->mode == 7 ? RasPainters::kAntiAliasText | RasPainters::kAntiAliasVector : 0;
}

}  // namespace

RasDeviceOutput::RasDeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2],
                                 const uint8_t* inOrder)
    : DeviceOutput(inName, inCtx, inClrDef), mPageSize{inPageSize[0], inPageSize[1]} {
    if (inOrder) {
        for (int i = 0; i < 4; ++i) mOrder[i] = inOrder[i] & 3;
    }
    mPageColour.initonly(inClrDef, ClrBlend());
    mPageColour.transparent(0, 0, 0);
}

RasDeviceOutput::~RasDeviceOutput() = default;

Ref<CachedItem> RasDeviceOutput::detachRaster() {
    Ref<CachedItem> theRaster(mRaster.get());
    mRaster.reset();
    mClipRegion.reset();
    mRegionClip.reset();
    flags &= ~kOwnsRaster;
    return theRaster;
}

int RasDeviceOutput::openRaster(const QPSMatrix& inMatrix, const int inRasterSize[2], AABuffer* inBuffer) {
    std::unique_ptr<AABuffer> theBuffer(inBuffer);
    mClipRegion.reset();
    mRegionClip.reset();
    mRaster.reset();
    flags &= ~kOwnsRaster;
    if (!theBuffer) return -1;
    mDefault = inMatrix;
    mRasterSize[0] = inRasterSize[0];
    mRasterSize[1] = inRasterSize[1];
    Ref<CachedRaster> theRaster(new CachedRaster(ctx, inRasterSize, inMatrix));
    theRaster->buffer = std::move(theBuffer);
    mRaster = theRaster;
    const int theBits = theRaster->buffer->bits;
    mPainters = std::make_unique<RasPainters>(&mRaster->window, antiAliasMode(ctx), theBits);
    flags |= kOwnsRaster;
    mRaster->buffer->erase(&mPageColour, nullptr, nullptr);
    mRaster->buffer->emptyDirty();
    return clrdef.ncomp();
}

Ref<ClipNode> RasDeviceOutput::clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) {
    if (!mRaster) return Ref<ClipNode>(inCurrent);
    // An empty path clips everything away (an empty polygon covers nothing), as the language says.
    auto* thePoly = new CPoly(inPath, &mRaster->window.matrix);
    Ref<ClipNode> theResult;
    auto* theList = inCurrent && inCurrent->kind == ClipNode::kPathList ? static_cast<ClipPathList*>(inCurrent) : nullptr;
    if (theList && theList->window != &mRaster->window) theList = nullptr;  // made for another raster
    if (theList) {
        // Changed in place when no other state shares it (the region kept here does not count).
        const int theHolders = theList->holders() - (theList == mRegionClip.get() ? 1 : 0);
        if (theHolders > 1) theList = static_cast<ClipPathList*>(theList->clone());
        if (theList == mRegionClip.get()) {
            mRegionClip.reset();
            mClipRegion.reset();
        }
    } else {
        theList = new ClipPathList(&mRaster->window);
    }
    theResult = Ref<ClipNode>(theList);
    theList->add(thePoly, inEvenOdd, inGState ? inGState->flatness : 0.25);
    return theResult;
}

int RasDeviceOutput::getclippath(ClipNode* inClip, SubPath& ioPath) {
    PSPath theBuilder(ioPath.ctx);
    auto* theList = inClip && inClip->kind == ClipNode::kPathList ? static_cast<ClipPathList*>(inClip) : nullptr;
    if (theList && mRaster && theList->window == &mRaster->window &&
        theList->intersect(theBuilder, mRaster->window.matrix)) {
        ioPath.elems.concat(theBuilder.root->elems);
        ioPath.flags = static_cast<uint16_t>(ioPath.flags | theBuilder.root->flags);
        return 0;
    }
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    const double* b = thePage ? thePage->pageBox : nullptr;
    const double theBox[4] = {b ? b[0] : 0, b ? b[1] : 0, b ? b[2] : double(mPageSize[0]), b ? b[3] : double(mPageSize[1])};
    const double theCorners[4][2] = {{theBox[0], theBox[1]}, {theBox[0], theBox[3]}, {theBox[2], theBox[3]}, {theBox[2], theBox[1]}};
    theBuilder.moveto(theCorners[0]);
    for (int i = 1; i < 4; ++i) theBuilder.lineto(theCorners[i]);
    theBuilder.closepath();
    ioPath.elems.concat(theBuilder.root->elems);
    ioPath.flags = static_cast<uint16_t>(ioPath.flags | theBuilder.root->flags);
    return 0;
}

void RasDeviceOutput::updateClip(const DevGState* inGState) {
    ClipNode* theClip = inGState ? inGState->clips.current() : nullptr;
    if (theClip == mRegionClip.get() && (mClipRegion || !theClip)) return;
    mClipRegion.reset();
    mRegionClip = Ref<ClipNode>(theClip);
    if (!theClip) return;
    if (theClip->kind == ClipNode::kPathList) {
        auto* theList = static_cast<ClipPathList*>(theClip);
        // A list made for another raster has no place here: it is dropped rather than read.
        if (theList->window == &mRaster->window) mClipRegion = theList->region();
    } else if (theClip->kind == ClipNode::kRegion) {
        mClipRegion.reset(static_cast<ClipRegion*>(theClip->clone()));
    }
    if (!mClipRegion) mRegionClip.reset();
}

ClrComp RasDeviceOutput::deviceColour(const ClrComp& inColour) const {
    const ClrSpace theFrom = inColour.whatSpace(), theTo = clrdef.space();
    const auto isDevice = [](ClrSpace s) { return s == CS_DeviceGray || s == CS_DeviceRGB || s == CS_DeviceCMYK; };
    if (theFrom == theTo || !isDevice(theFrom) || !isDevice(theTo)) return inColour;
    double theComps[4] = {0, 0, 0, 0};
    if (theTo == CS_DeviceGray) inColour.getgray(theComps);
    else if (theTo == CS_DeviceRGB) inColour.getrgb(theComps);
    else inColour.getcmyk(theComps);
    ClrComp theColour;
    ClrDef theDef(theTo, clrdef.ncomp());
    theDef.setOVP(inColour.mDef.getOVP());
    theColour.set(theComps, theDef, inColour.mBlend);
    return theColour;
}

RenProc* RasDeviceOutput::beginPaint(const ClrComp& inColour, DevGState* inGState, int inWhich) {
    if (!mRaster || !mPainters) return nullptr;
    RenProc* theRenderer = deviceRenderer(inColour, inGState, inWhich);
    if (!theRenderer) return nullptr;
    flags |= kMarked;
    updateClip(inGState);
    mPainters->setSink(theRenderer);
    return theRenderer;
}

FillTraverse* RasDeviceOutput::fillerFor(bool inEvenOdd) {
    FillTraverse* theFiller = mPainters->painterFor(false, inEvenOdd);
    theFiller->setClip(mClipRegion.get());
    theFiller->setMatrix(mRaster->window.matrix);
    return theFiller;
}

void RasDeviceOutput::fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kFill)) return;
    const bool theEvenOdd = inFlags & kEvenOdd;
    SubPath::traversePath(inPath, fillerFor(theEvenOdd), theEvenOdd ? 1 : 0);
}

void RasDeviceOutput::fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kFill)) return;
    const bool theEvenOdd = inFlags & kEvenOdd;
    inPoly.traverse(fillerFor(theEvenOdd), theEvenOdd ? 1 : 0);
}

void RasDeviceOutput::strokeWith(const QPSMatrix& inM, DevGState* inGState,
                                 const std::function<void(QPSPolyTraverse&)>& inWalk) {
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    const double theMinWidth = thePage ? thePage->minLineWidth : 0.001;
    const DevGState theFreshPage(ctx, 0.25, nullptr, clrdef);
    const DevGState& g = inGState ? *inGState : theFreshPage;
    QPSStrokePath* theStroker =
        mPainters->strokerFor(inM, g.lineWidth, theMinWidth, g.miterLimit, g.flatness, g.dash, g.lineJoin, g.lineCap);
    FillTraverse* theFiller = mPainters->fillPainter;
    theFiller->setpolybit(ScanTraverse::kEvenOddBit, 0);
    theFiller->setClip(mClipRegion.get());
    theFiller->setMatrix(mRaster->window.matrix);
    inWalk(*theStroker);
}

void RasDeviceOutput::stroke(SubPath& inPath, const QPSMatrix& inM, int, const ClrComp& inColour,
                             DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kStroke)) return;
    strokeWith(inM, inGState, [&](QPSPolyTraverse& ioStroker) { SubPath::traversePath(inPath, &ioStroker, 0); });
}

void RasDeviceOutput::strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int, const ClrComp& inColour,
                                  DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kStroke)) return;
    strokeWith(inM, inGState, [&](QPSPolyTraverse& ioStroker) { inPoly.traverse(&ioStroker, 0); });
}

void RasDeviceOutput::erasepage(const ClrComp& inColour) {
    mPageColour = inColour;
    flags &= ~(kMarked | kShown);
    if (AABuffer* theBuffer = buffer()) {
        theBuffer->erase(&mPageColour, nullptr, nullptr);
        theBuffer->emptyDirty();
    }
    mClipRegion.reset();
    mRegionClip.reset();
}

void RasDeviceOutput::erasepage() { erasepage(ClrComp(mPageColour)); }

void RasDeviceOutput::compositeBackdrop(const ClrComp& inBackdrop, const int32_t* inSize) {
    if (AABuffer* theBuffer = buffer()) theBuffer->compositeBackdrop(inBackdrop, inSize);
}

void RasDeviceOutput::setBackdrop(const ClrComp& inBackdrop) {
    mPageColour = inBackdrop;
    flags |= kBackdropSet;
}

int RasDeviceOutput::getDefaultMatrix(QPSMatrix& outM) {
    outM = mDefault;
    return mDefault.isIdent() ? 0 : 1;
}

DevClipRect* RasDeviceOutput::getCC() { return mRaster ? &mRaster->window : nullptr; }
