/*
 * Turns painting, clipping and page operations into calls on a host's callback object. Parameters
 * travel in two ways: geometry and pixmaps as arguments, and colour, line settings, clip and
 * renderer as fields of the host, which prepareHost fills just before a paint call. Clips are
 * opaque host handles wrapped in clip nodes and returned to the host when the last node goes.
 * Adapters and scans handed to the host live on the stack of the calling method, so they are valid
 * only during that call.
 */
#include "pssrc/device/CBDev.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/PolyDevice.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/host/ImagePixmap.h"
#include "pssrc/host/PaintScan.h"
#include "pssrc/host/PathSource.h"
#include "pssrc/host/PixmapAdapter.h"
#include "pssrc/host/QPSCachedItem.h"
#include "pssrc/host/QPSDeviceCB.h"
#include "pssrc/host/ShadingScan.h"
#include "pssrc/pixel/ClrComp.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/raster/ClipNode.h"

namespace {

// A handle the host made; handed back to it once, when the last clip object holding it goes.
class HostHandle {
public:
    HostHandle(const QPSDeviceCB* inHost, void* inHandle) : host(inHost), handle(inHandle) {}
    // A copy would give the same handle back to the host twice; sharing goes through shared_ptr
    // instead.
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;
    ~HostHandle() { host->recycleclip(handle); }

    // Not owned. The destructor calls through this pointer, so the host must outlive each clip
    // made by it, even after the device has turned to another host.
    const QPSDeviceCB* host;
    void* handle;
};

// A clip object of the callback device: the host keeps the geometry, the object only its handle.
// Copies share the handle.
class HostClip : public ClipNode {
public:
    // The kHost kind is what handleOf tests before it casts a ClipNode to this class.
    explicit HostClip(std::shared_ptr<HostHandle> inHandle) : ClipNode(nullptr, kHost), mHandle(std::move(inHandle)) {}
    std::unique_ptr<ClipNode> clone() const override { return std::make_unique<HostClip>(mHandle); }

    const QPSDeviceCB* host() const { return mHandle->host; }
    void* handle() const { return mHandle->handle; }

private:
    std::shared_ptr<HostHandle> mHandle;
};

Ref<ClipNode> holdHandle(const QPSDeviceCB* inHost, void* inHandle) {
    return makeRef<ClipNode, HostClip>(std::make_shared<HostHandle>(inHost, inHandle));
}

// A device coordinate as an integer: truncated toward zero, far values held at ±2^30 so that the
// host's sums cannot overflow; false for a value that is not a number.
bool toDeviceInt(double inValue, int* outValue) {
    // Tested first because fmin and fmax drop a NaN and would return the limit instead. Otherwise
    // 12.9 gives 12, -0.5 gives 0 and 5e12 gives 1073741824.
    if (std::isnan(inValue)) return false;
    constexpr double kFar = 1073741824.0;
    *outValue = static_cast<int>(std::trunc(std::fmax(-kFar, std::fmin(kFar, inValue))));
    return true;
}

// The host's coordinates are device space: cached glyphs are made and placed there.
const QPSMatrix kHostGlyphSpace(MATINIT_Ident);

// Without a graphics state the paint counts as a plain colour, so withPaintSource may use inGState
// freely once this has answered true.
bool isPatternPaint(const DevGState* inGState, int inWhich) {
    return inGState && inGState->paint[inWhich].code == CS_Pattern;
}

}  // namespace

CBDev::CBDev(PSContext* inCtx, ClrDef inClrDef, QPSDeviceCB* inHost)
    : DeviceOutput("CBDev", inCtx, inClrDef), mHost(inHost) {}

// The matrix is ignored, as the host works in device space. The lowest bit of the host's answer
// chooses outline glyphs over rasters; the flag is also cleared, so that reopening can change the
// choice. The result is the number of colour components.
int CBDev::open(const QPSMatrix&) {
    const int theAnswer = mHost->open();
    flags |= kCallbackOpen;
    if (theAnswer & 1) flags |= kOutlineGlyphs;
    else flags &= ~kOutlineGlyphs;
    return clrdef.ncomp();
}

// Null stands for no clip, a clip of another kind or one from another host; clip and getclippath
// pass that null on to the host.
void* CBDev::handleOf(const ClipNode* inClip) const {
    if (!inClip || inClip->kind != ClipNode::kHost) return nullptr;
    const auto* theClip = static_cast<const HostClip*>(inClip);
    // A clip another host made (before setCBdev changed hosts) means nothing to this one.
    return theClip->host() == mHost ? theClip->handle() : nullptr;
}

Ref<ClipNode> CBDev::clip(SubPath& inPath, ClipNode* inCurrent, DevGState*, bool inEvenOdd) {
    // Wraps the path without outliving this call, so the host has to take what it needs before
    // intersectclip returns.
    const PathSource theSource(inPath, inEvenOdd);
    return holdHandle(mHost, mHost->intersectclip(theSource, handleOf(inCurrent)));
}

Ref<ClipNode> CBDev::initclip() { return holdHandle(mHost, mHost->initclip()); }

PSError CBDev::getclippath(ClipNode* inClip, SubPath& ioPath) {
    // The host appends its clip outline to ioPath through this builder.
    PathBuilder theBuilder(ioPath);
    mHost->getclippath(handleOf(inClip), &theBuilder);
    return PSError::noerror;
}

// Has to run before a renderer is installed, since it resets that field to null. It also sets
// kMarked, so callers return early first when a path is empty.
void CBDev::prepareHost(const ClrComp& inColour, const DevGState* inGState, bool inStroke) {
    flags |= kMarked;
    if (inGState) {
        mHost->miterLimit = inGState->miterLimit;
        mHost->flatness = inGState->flatness;
        mHost->lineWidth = inGState->lineWidth;
        mHost->lineCap = inGState->lineCap;
        mHost->lineJoin = inGState->lineJoin;
        if (void* theHandle = handleOf(inGState->clips.current())) mHost->clip = theHandle;
        // The dash is passed on for strokes only; a fill leaves the host's field as it was.
        if (inStroke) mHost->dash = inGState->dash;
    }
    mHost->renderer = nullptr;
    mHost->colour = inColour;
}

void CBDev::fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    // An empty path neither reaches the host nor marks the page.
    if (inPath.elems.count == 0) return;
    prepareHost(inColour, inGState, false);
    withPaintSource(inColour, inGState, DevGState::kFill, [&] { mHost->paintpoly(PathSource(inPath, inFlags & kEvenOdd)); });
}

void CBDev::stroke(SubPath& inPath, const QPSMatrix& inM, int, const ClrComp& inColour, DevGState* inGState) {
    if (inPath.elems.count == 0) return;
    prepareHost(inColour, inGState, true);
    // The even-odd rule has no meaning for a stroke, hence the fixed false. The matrix goes along
    // separately for the host to apply to the pen.
    withPaintSource(inColour, inGState, DevGState::kStroke, [&] { mHost->paintstroke(PathSource(inPath, false), inM); });
}

// Runs inPaint directly for a plain colour, or with the host's renderer set for a pattern. It
// relies on prepareHost having been called, which sets the colour and clears the renderer.
void CBDev::withPaintSource(const ClrComp& inColour, const DevGState* inGState, int inWhich,
                            const std::function<void()>& inPaint) {
    if (!isPatternPaint(inGState, inWhich)) {
        inPaint();
        return;
    }
    // The empty pattern paints nothing; a pattern paints through the host's renderer.
    PaintSource* theSource = inGState->paint[inWhich].source.get();
    if (!theSource) return;
    const PaintScan theScan(*theSource, inColour, pageSize()[0]);
    // theScan is a local object, so the pointer is cleared again after the paint; otherwise the
    // host would keep the address of a dead object.
    mHost->renderer = &theScan;
    inPaint();
    mHost->renderer = nullptr;
}

// Takes the larger of the device size and the page size rounded up, for each axis: a device width
// of 595 with a page width of 595.28 gives 596. Without a page device both are 0, which makes
// paintShading paint nothing.
std::array<int, 2> CBDev::pageSize() const {
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    if (!thePage) return {0, 0};
    return {std::max(thePage->pageDevSize.x, int(std::ceil(thePage->pageWidth()))),
            std::max(thePage->pageDevSize.y, int(std::ceil(thePage->pageHeight())))};
}

void CBDev::paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) {
    if (!inShading || !inGState) return;
    prepareHost(inGState->paint[DevGState::kFill].chain.converted, inGState.get(), false);
    // The matrix is set before extents is asked for the box.
    inShading->setmatrix(inShading->userMatrix);
    int theBox[4];
    if (!inShading->extents(theBox)) return;
    const auto [theWidth, theHeight] = pageSize();
    // The box lists both x bounds and then both y bounds, while the rectangle holds its two
    // corners, inclusive. On a page 600 wide, x from -20 to 650 becomes 0 to 599.
    const int theRect[2][2] = {{std::max(theBox[0], 0), std::max(theBox[2], 0)},
                               {std::min(theBox[1], theWidth - 1), std::min(theBox[3], theHeight - 1)}};
    // A box wholly off the page comes out reversed, for instance x from 610 to 599, and is dropped
    // here.
    if (theRect[1][0] < theRect[0][0] || theRect[1][1] < theRect[0][1]) return;
    const ShadingScan theScan(*inShading, theWidth);
    mHost->renderer = &theScan;
    mHost->paintext(theRect);
    mHost->renderer = nullptr;
}

void CBDev::paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour, DevGState* inGState) {
    flags |= kMarked;  // also when there is nothing to send
    // Positions are device space already, the space of the host's paths (the page's default matrix is
    // part of every CTM).
    const QPSPnt thePlace = inPosition ? *inPosition : inItem.metrics.origin();
    int thePos[2];
    // The offset is added before truncation: 100.6 with an offset of -0.8 gives 99, whereas
    // truncating the two separately would give 100. A coordinate that is not a number drops the
    // glyph.
    if (!toDeviceInt(thePlace.x + inItem.metrics.deviceOffset().x, &thePos[0]) ||
        !toDeviceInt(thePlace.y + inItem.metrics.deviceOffset().y, &thePos[1])) {
        return;
    }
    QPSCachedItem theRecord;
    theRecord.value = inItem.value;
    // The kind decides the cast: an item with the outline bit is taken as a PathItem, any other as
    // a CachedRaster. One without its outline or buffer is skipped before the host's fields are
    // touched.
    if (inItem.kind & CachedItem::kOutline) {
        const auto& theItem = static_cast<PathItem&>(inItem);
        if (!theItem.outline) return;
        const OutlineSource theOutline(*theItem.outline);
        theRecord.outline = &theOutline;
        prepareHost(inColour, inGState, false);
        mHost->paintcacheitem(theRecord, thePos);
        return;
    }
    auto& theItem = static_cast<CachedRaster&>(inItem);
    if (!theItem.buffer) return;
    const PixmapAdapter theRaster(theItem.buffer.get());
    theRecord.raster = &theRaster;
    prepareHost(inColour, inGState, false);
    mHost->paintcacheitem(theRecord, thePos);
}

void CBDev::paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) {
    // Set ahead of the checks, so even an image that cannot be painted marks the page.
    flags |= kMarked;
    if (!inImage || !inImage->valid()) return;
    const ImagePixmap thePixmap(*inImage);
    prepareHost(inColour, inGState.get(), false);
    mHost->paintpixmap(thePixmap, inImage->imageToDevice);
}

void CBDev::paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) {
    flags |= kMarked;
    // A mask of another kind paints nothing (the image operators refuse it): never the image unmasked.
    if (!inImage || !inImage->valid() || !inMask || !inMask->masks()) return;
    // Only the clip is handed over here. prepareHost is not used, so the host's colour and line
    // settings stay as the last paint left them.
    if (inGState) {
        if (void* theHandle = handleOf(inGState->clips.current())) mHost->clip = theHandle;
    }
    const ImagePixmap thePixmap(*inImage), theMask(*inMask);
    // The host gets one matrix, that of the image.
    mHost->paintpixmap(thePixmap, theMask, inImage->imageToDevice);
}

Ref<DeviceOutput> CBDev::newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                        int64_t inByteLimit) {
    return makeCacheDevice(inMetrics, inDef, inFlags, inByteLimit);
}

// Tells whether a cached item has the form this host asked for in open: outlines when
// kOutlineGlyphs is set, otherwise a raster that has a buffer.
bool CBDev::paintsRaster(const CachedItem& inItem) const {
    if (flags & kOutlineGlyphs) return (inItem.kind & CachedItem::kOutline) != 0;
    return inItem.kind == CachedItem::kRaster && static_cast<const CachedRaster&>(inItem).buffer;
}

Ref<DeviceOutput> CBDev::makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                         int64_t inByteLimit) {
    // A glyph raster of eight bits within the limit: the host gets it back as a cached item.
    if (!(inFlags & kCacheOutline))
        return PMDeviceOutput::cacheDevice(makeRef<CachedRaster>(ctx, inMetrics, kHostGlyphSpace), inDef, inByteLimit);
    auto theItem = makeRef<PathItem>(ctx, inMetrics, kHostGlyphSpace);
    return makeRef<DeviceOutput, PolyDevice>(ctx, inDef, theItem);
}

void CBDev::showpage() {
    // The host shows the page before the base class does its own part.
    mHost->showpage();
    DeviceOutput::showpage();
}

void CBDev::copypage() { mHost->copypage(); }

void CBDev::erasepage(const ClrComp& inColour) {
    mHost->erasepage(inColour);
    // A blank page counts as neither marked nor shown.
    flags &= ~(kMarked | kShown);
}

void CBDev::erasepage() {
    // White is built from the device's own colour definition, so it has the components that the
    // host expects.
    ClrComp theWhite;
    theWhite.initonly(clrdef, ClrBlend());
    theWhite.transparent(1.0, 0.0, 0.0);
    erasepage(theWhite);
}

// The rectangle belongs to the page device: callers must not free it or keep it beyond that
// device's life. Without a page device the answer is null.
DevClipRect* CBDev::getCC() {
    PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    return thePage ? &thePage->deviceClip : nullptr;
}
