// A device that records what the interpreter asks of it: each paint, clip, group and page call with
// its flags, colour, device-level graphics state and the device box of its path. Painting marks the
// page, as a raster device's does, so that page procedures and flushpage see a marked page; soft-mask
// groups get the ids 0, 1, 2 ... in order. A test double for the operators' tests: make one with
// RecordingDevice::install (or new, kept in a Ref: it is counted) and read `calls`, or `describe()`
// for one line per call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pssrc/device/DeviceOutput.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/geom/PathBBox.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ClrComp.h"

class PageDevice;

class RecordingDevice : public DeviceOutput {
public:
    enum class Kind {
        Fill, FillCPoly, Stroke, StrokeCPoly, Clip, InitClip, PaintImage, PaintMaskedImage, PaintShading,
        PaintCacheItem, PushGroup, PopGroup, PopSMask, RecycleSMask, ShowPage, CopyPage, ErasePage, FlushPage,
    };
    struct Call {
        Kind kind = Kind::Fill;
        int flags = 0;  // fill and stroke flags; the group flags; 1 for an even-odd clip
        ClrComp colour;  // the paint or group colour (default for calls without one)
        ImageRef image, mask;  // what paintImage and paintMaskedImage were given
        DevGState* gstate = nullptr;
        PathBBox box;    // device box of the path painted or clipped by
        std::shared_ptr<SubPath> path;  // a copy of that path
        QPSMatrix matrix{MATINIT_Ident};  // the stroke matrix
        int smaskId = -1;  // the id pushTrStack answered, or popTrStack and recycleSMask were given
        bool marked = false;  // at a page call: the page was marked before it
    };

    std::vector<Call> calls;
    int nextSMaskId = 0;

    explicit RecordingDevice(PSContext* inCtx, ClrDef inDef = ClrDef(CS_DeviceGray));

    // A new device opened under ioPage's geometry (the page device keeps it) and made ioContext's
    // device; null when the geometry cannot be installed.
    static Ref<RecordingDevice> install(PSContext& ioContext, PageDevice& ioPage, ClrDef inDef = ClrDef(CS_DeviceGray));

    // One line per call: the kind, flags and colour components, e.g. "fill 4 [0.5] 100 100 150 150".
    std::string describe() const;
    // The calls of one kind.
    std::vector<const Call*> callsOf(Kind inKind) const;
    static const char* kindName(Kind inKind);

    int pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) override;
    void popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
                    PSFunction* inTransfer, int inSMaskId) override;
    int popSMask() override;
    void recycleSMask(int inSMaskId) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;
    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                        DevGState* inGState) override;
    Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) override;
    Ref<ClipNode> initclip() override;
    void fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                     DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    void showpage() override;
    void copypage() override;
    void flushpage() override;
    void erasepage(const ClrComp& inColour) override;
    void erasepage() override;

private:
    Call& record(Kind inKind);
    Call& recordPath(Kind inKind, SubPath& inPath);
    int mLastSMaskId = -1;
};
