// The device of a run that only looks for the page a job asks for: it paints nothing, its clip path is
// the page device's page box (as the blank device's), and the first thing painted on it marks the page
// and asks the job to stop, so that the run goes no further than the job's first mark.
//
// Counted like every device; it borrows the page device, which outlives it. Used by the thread that
// runs its context.
#pragma once

#include "pssrc/device/DeviceOutput.h"

class PageDevice;

class FirstMarkDevice final : public DeviceOutput {
public:
    FirstMarkDevice(PSContext* inCtx, const PageDevice& inPage);

    PSError getclippath(ClipNode* inClip, SubPath& ioPath) override;

    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour, DevGState* inGState) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;
    void fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour, DevGState* inGState) override;

private:
    void marked();

    const PageDevice& mPage;
};
