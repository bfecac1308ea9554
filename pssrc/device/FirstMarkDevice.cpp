/*
 * Every paint call here ignores its arguments and ends in marked(), so a fill, a stroke, an image
 * or a shading all stop the run in the same way.
 */
#include "pssrc/device/FirstMarkDevice.h"

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"

FirstMarkDevice::FirstMarkDevice(PSContext* inCtx, const PageDevice& inPage)
    : DeviceOutput("firstmark", inCtx, ClrDef()), mPage(inPage) {}

// The clip node is not read: the path added to ioPath comes from the page box, whatever clip the
// caller passes.
PSError FirstMarkDevice::getclippath(ClipNode*, SubPath& ioPath) {
    appendBoxPath(mPage.pageBox, ioPath);
    return PSError::noerror;
}

// Needs a context, since it reaches the interpreter through ctx. The flag is set before the stop
// is requested, so the page already counts as marked when the interpreter acts on it.
void FirstMarkDevice::marked() {
    flags |= kMarked;
    ctx->interpreter().requestStop();
}

void FirstMarkDevice::paintcacheitem(CachedItem&, const QPSPnt*, const ClrComp&, DevGState*) { marked(); }
void FirstMarkDevice::paintMaskedImage(const ImageRef&, const ImageRef&, const DevGStateRef&) { marked(); }
void FirstMarkDevice::paintImage(const ImageRef&, const ClrComp&, const DevGStateRef&) { marked(); }
void FirstMarkDevice::paintShading(const ShadingRef&, const DevGStateRef&) { marked(); }
void FirstMarkDevice::fillCPoly(CPoly&, int, const ClrComp&, DevGState*) { marked(); }
void FirstMarkDevice::fill(SubPath&, int, const ClrComp&, DevGState*) { marked(); }
void FirstMarkDevice::strokeCPoly(CPoly&, const QPSMatrix&, int, const ClrComp&, DevGState*) { marked(); }
void FirstMarkDevice::stroke(SubPath&, const QPSMatrix&, int, const ClrComp&, DevGState*) { marked(); }
