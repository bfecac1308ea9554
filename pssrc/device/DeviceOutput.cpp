/*
 * Supplies the default behaviour a derived device inherits for the operations it does not
 * override: painting calls return without effect, and queries answer zero, null or an empty Ref.
 * The transparency-group calls and getCC also report a stub with file and line before they answer.
 * The state kept here is in flags and the page counters: showpage, flushpage and erasepage move
 * the marked and shown bits. Nothing here sets kMarked, so a device that paints has to set it
 * before flushpage will show its page.
 */
#include "pssrc/device/DeviceOutput.h"

#include "pssrc/base/StubReport.h"
#include "pssrc/device/CachedItem.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/raster/ClipNode.h"

namespace {
constexpr const char* kFile = "pssrc/device/DeviceOutput.cpp";
}

int DeviceOutput::open(const QPSMatrix&) { return 0; }
void DeviceOutput::initGState(GraphicsState&) {}

// An empty Ref is also the answer for a glyph over the byte limit, so a caller meets one case, not
// two.
Ref<DeviceOutput> DeviceOutput::newCacheDevice(const CharMetrics&, const ClrDef&, int, int64_t) { return {}; }
Ref<CachedItem> DeviceOutput::detachRaster() { return {}; }
void DeviceOutput::paintcacheitem(CachedItem&, const QPSPnt*, const ClrComp&, DevGState*) {}
bool DeviceOutput::paintsRaster(const CachedItem&) const { return false; }

int DeviceOutput::pushTrStack(int, const ClrComp*) {
    reportStubbed("DeviceOutput::pushTrStack()", kFile, __LINE__);
    return -1;
}
void DeviceOutput::popTrStack(const ClrComp*, DevGState*, ClrChain*, PSFunction*, int) {
    reportStubbed("DeviceOutput::popTrStack()", kFile, __LINE__);
}
int DeviceOutput::popSMask() {
    reportStubbed("DeviceOutput::popSMask()", kFile, __LINE__);
    return -1;
}
void DeviceOutput::recycleSMask(int) { reportStubbed("DeviceOutput::recycleSMask()", kFile, __LINE__); }

void DeviceOutput::paintMaskedImage(const ImageRef&, const ImageRef&, const DevGStateRef&) {}
void DeviceOutput::paintImage(const ImageRef&, const ClrComp&, const DevGStateRef&) {}
void DeviceOutput::paintShading(const ShadingRef&, const DevGStateRef&) {}

Ref<ClipNode> DeviceOutput::rectclip(PSContext& ioContext, const QPSPnt inRect[2], ClipNode* inCurrent,
                                     DevGState* inGState) {
    // The rectangle goes through the virtual clip, so a device that overrides just clip also gets
    // its rectangles. The path is a local: an override that needs it after the call must copy it.
    // Even-odd and non-zero winding give the same area for a plain rectangle.
    SubPath theRect(&ioContext, inRect[0], inRect[1]);
    return clip(theRect, inCurrent, inGState, true);
}
Ref<ClipNode> DeviceOutput::clip(SubPath&, ClipNode* inCurrent, DevGState*, bool) { return Ref<ClipNode>(inCurrent); }
Ref<ClipNode> DeviceOutput::initclip() { return {}; }
// Answers success and appends nothing, so the caller's path stays as it was.
PSError DeviceOutput::getclippath(ClipNode*, SubPath&) { return PSError::noerror; }
void DeviceOutput::recycleclip(ClipNode*) {}

void DeviceOutput::fillCPoly(CPoly&, int, const ClrComp&, DevGState*) {}
void DeviceOutput::fill(SubPath&, int, const ClrComp&, DevGState*) {}
void DeviceOutput::strokeCPoly(CPoly&, const QPSMatrix&, int, const ClrComp&, DevGState*) {}
void DeviceOutput::stroke(SubPath&, const QPSMatrix&, int, const ClrComp&, DevGState*) {}

void DeviceOutput::showpage() {
    // A marked page (0x80) becomes 0x180 and then 0x100: shown and no longer marked, so a
    // following flushpage does not show it again.
    flags = (flags | kShown) & ~kMarked;
    ++pagesShown;
    endPageReason = 0;
}
void DeviceOutput::copypage() {}
void DeviceOutput::flushpage() {
    // Both bits are tested together: 0x80 shows the page, while 0x100 and 0x180 do not. The call
    // is virtual, so a derived showpage does its own delivery here.
    if ((flags & (kMarked | kShown)) == kMarked) showpage();
}
void DeviceOutput::erasepage(const ClrComp&) { flags &= ~(kMarked | kShown); }
void DeviceOutput::erasepage() { flags &= ~(kMarked | kShown); }

void DeviceOutput::compositeBackdrop(const ClrComp&, const int32_t*) {}
void DeviceOutput::setBackdrop(const ClrComp&) {}
int DeviceOutput::nextBand(int32_t[4]) { return 0; }
// Zero means no row was delivered; outRow is left unwritten.
int DeviceOutput::getScanLine(int32_t, const int32_t[2], const int*, uint8_t*) { return 0; }
const ScanAlClr8* DeviceOutput::getScanLine(int32_t) { return nullptr; }
int DeviceOutput::getAlphaScanLine(int32_t, const int32_t[2], uint8_t*) { return 0; }
int DeviceOutput::getRenderLimits(int32_t[2], int32_t[2]) { return 0; }
void DeviceOutput::reduce2char() {}

void DeviceOutput::setAlphaPlane(int inOn) {
    if (inOn) {
        flags |= kAlphaPlane;
    } else {
        flags &= ~kAlphaPlane;
    }
}
int DeviceOutput::getDefaultMatrix(QPSMatrix& outM) {
    outM = QPSMatrix(MATINIT_Ident);
    return 0;
}
DevClipRect* DeviceOutput::getCC() {
    reportStubbed("DeviceOutput::getCC()", kFile, __LINE__);
    return nullptr;
}
void DeviceOutput::getClrDef(ClrDef& outDef) { outDef = clrdef; }
int DeviceOutput::bitsPerComponent() {
    // Looked up at each call, so a changed page device takes effect at once. Without a context or
    // a page device the answer is 8.
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    return thePage ? thePage->bitsPerComponent : 8;
}
