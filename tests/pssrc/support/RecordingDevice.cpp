/*
 * Stands in for a raster device: the overridden operations append a Call to `calls` with what they
 * were given and draw nothing themselves. The paint calls and popTrStack also set kMarked in the
 * inherited flags, and the page calls copy that bit into their records, so the log shows whether
 * something was painted before them. showpage, flushpage and erasepage go on to DeviceOutput after
 * recording, while copypage is only recorded. Soft-mask ids travel from pushTrStack through
 * popTrStack to popSMask by way of nextSMaskId and mLastSMaskId.
 */
#include "RecordingDevice.h"

#include <cstdio>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/raster/ClipNode.h"

namespace {
// The group flags that make a soft mask (luminosity, alpha, and the third kind).
constexpr int kSoftMaskGroup = 0x20 | 0x40 | 0x80;
}

RecordingDevice::RecordingDevice(PSContext* inCtx, ClrDef inDef) : DeviceOutput("RecordingDevice", inCtx, inDef) {}

Ref<RecordingDevice> RecordingDevice::install(PSContext& ioContext, PageDevice& ioPage, ClrDef inDef) {
    auto theDevice = makeRef<RecordingDevice>(&ioContext, inDef);
    // The page device comes first: on an error null is answered before this function sets a page
    // or device on ioContext.
    if (ioPage.installDevice(Ref<DeviceOutput>(theDevice.get())) != PSError::noerror) return {};
    ioContext.setPageDevice(&ioPage);
    ioContext.setDevice(theDevice.get());
    return theDevice;
}

const char* RecordingDevice::kindName(Kind inKind) {
    // Indexed by the enumerator's value with no range check, so these names must stay in the order
    // of Kind and a new kind needs its name at the same place.
    static const char* const kNames[] = {
        "fill", "fillCPoly", "stroke", "strokeCPoly", "clip", "initclip", "image", "maskedimage", "shading",
        "cacheitem", "pushgroup", "popgroup", "popsmask", "recyclesmask", "showpage", "copypage", "erasepage",
        "flushpage",
    };
    return kNames[static_cast<int>(inKind)];
}

// The reference points into the `calls` vector, so it holds only until the next record, which may
// move the elements. Callers fill in their fields at once.
RecordingDevice::Call& RecordingDevice::record(Kind inKind) {
    Call& theCall = calls.emplace_back();
    theCall.kind = inKind;
    return theCall;
}

RecordingDevice::Call& RecordingDevice::recordPath(Kind inKind, SubPath& inPath) {
    Call& theCall = record(inKind);
    // Keeps a copy because inPath belongs to the caller and may be changed or gone when a test
    // reads the call.
    theCall.path = std::make_shared<SubPath>(inPath);
    theCall.box = inPath.bbox();
    return theCall;
}

std::string RecordingDevice::describe() const {
    std::string theText;
    char theLine[400];
    for (const Call& theCall : calls) {
        int theLength = std::snprintf(theLine, sizeof theLine, "%s %d [", kindName(theCall.kind), theCall.flags);
        // Components stop once the line has 300 characters, which leaves a quarter of the 400-byte
        // buffer for the bracket and the four box numbers. Components 0.5 and 1 give "[0.5 1]".
        for (int i = 0; i < theCall.colour.ncomp() && theLength < 300; ++i) {
            theLength += std::snprintf(theLine + theLength, sizeof theLine - theLength, i ? " %g" : "%g", theCall.colour[i]);
        }
        theLength += std::snprintf(theLine + theLength, sizeof theLine - theLength, "]");
        // Without a valid box the line ends at the bracket, so a call that has no path shows no
        // coordinates rather than zeros.
        if (theCall.box.valid) {
            std::snprintf(theLine + theLength, sizeof theLine - theLength, " %g %g %g %g", theCall.box.x0, theCall.box.y0,
                          theCall.box.x1, theCall.box.y1);
        }
        theText += theLine;
        theText += '\n';
    }
    return theText;
}

// The pointers lead into `calls` and go stale when another call is recorded or the vector is
// cleared.
std::vector<const RecordingDevice::Call*> RecordingDevice::callsOf(Kind inKind) const {
    std::vector<const Call*> theCalls;
    for (const Call& theCall : calls) {
        if (theCall.kind == inKind) theCalls.push_back(&theCall);
    }
    return theCalls;
}

int RecordingDevice::pushTrStack(int inGroupFlags, const ClrComp* inGroupColour) {
    Call& theCall = record(Kind::PushGroup);
    theCall.flags = inGroupFlags;
    if (inGroupColour) theCall.colour = *inGroupColour;
    // One of the three mask bits is enough to take an id. Flags 0x40, then 0, then 0x20 answer 0,
    // -1 and 1, since a plain group leaves the counter alone.
    theCall.smaskId = inGroupFlags & kSoftMaskGroup ? nextSMaskId++ : -1;
    return theCall.smaskId;
}

void RecordingDevice::popTrStack(const ClrComp* inBackdrop, DevGState* inGState, ClrChain*,
                                 PSFunction*, int inSMaskId) {
    Call& theCall = record(Kind::PopGroup);
    if (inBackdrop) theCall.colour = *inBackdrop;
    theCall.gstate = inGState;
    theCall.smaskId = inSMaskId;
    // A plain group pops with a negative id and must not overwrite the last mask's id, which
    // popSMask still has to answer.
    if (inSMaskId >= 0) mLastSMaskId = inSMaskId;
    flags |= kMarked;
}

// Answers the id of the mask group popped last and does not clear it, so a second call gives the
// same id; before the first such pop it is -1.
int RecordingDevice::popSMask() {
    Call& theCall = record(Kind::PopSMask);
    theCall.smaskId = mLastSMaskId;
    return mLastSMaskId;
}

void RecordingDevice::recycleSMask(int inSMaskId) { record(Kind::RecycleSMask).smaskId = inSMaskId; }

void RecordingDevice::paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) {
    Call& theCall = record(Kind::PaintMaskedImage);
    // A bare pointer that holds no reference: a test may follow it only while something else keeps
    // the graphics state alive.
    theCall.gstate = inGState.get();
    theCall.image = inImage;
    theCall.mask = inMask;
    flags |= kMarked;
}

void RecordingDevice::paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) {
    Call& theCall = record(Kind::PaintImage);
    theCall.image = inImage;
    theCall.colour = inColour;
    theCall.gstate = inGState.get();
    flags |= kMarked;
}

void RecordingDevice::paintShading(const ShadingRef&, const DevGStateRef& inGState) {
    record(Kind::PaintShading).gstate = inGState.get();
    flags |= kMarked;
}

void RecordingDevice::paintcacheitem(CachedItem&, const QPSPnt*, const ClrComp& inColour, DevGState* inGState) {
    Call& theCall = record(Kind::PaintCacheItem);
    theCall.colour = inColour;
    theCall.gstate = inGState;
    flags |= kMarked;
}

Ref<ClipNode> RecordingDevice::clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) {
    Call& theCall = recordPath(Kind::Clip, inPath);
    theCall.flags = inEvenOdd ? 1 : 0;
    theCall.gstate = inGState;
    // Hands back the current clip unchanged, so a recorded clip never narrows what later calls are
    // given.
    return Ref<ClipNode>(inCurrent);
}

Ref<ClipNode> RecordingDevice::initclip() {
    record(Kind::InitClip);
    return {};
}

// A CPoly is not copied, so the record has flags, colour and state but neither path nor box; fill
// keeps both.
void RecordingDevice::fillCPoly(CPoly&, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    Call& theCall = record(Kind::FillCPoly);
    theCall.flags = inFlags;
    theCall.colour = inColour;
    theCall.gstate = inGState;
    flags |= kMarked;
}

void RecordingDevice::fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    Call& theCall = recordPath(Kind::Fill, inPath);
    theCall.flags = inFlags;
    theCall.colour = inColour;
    theCall.gstate = inGState;
    flags |= kMarked;
}

void RecordingDevice::strokeCPoly(CPoly&, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                                  DevGState* inGState) {
    Call& theCall = record(Kind::StrokeCPoly);
    theCall.flags = inFlags;
    theCall.colour = inColour;
    theCall.gstate = inGState;
    theCall.matrix = inM;
    flags |= kMarked;
}

void RecordingDevice::stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                             DevGState* inGState) {
    Call& theCall = recordPath(Kind::Stroke, inPath);
    theCall.flags = inFlags;
    theCall.colour = inColour;
    theCall.gstate = inGState;
    theCall.matrix = inM;
    flags |= kMarked;
}

void RecordingDevice::showpage() {
    // The mark is read before the base class handles the page, so the record shows the state the
    // call found, whatever the base does to flags.
    record(Kind::ShowPage).marked = flags & kMarked;
    DeviceOutput::showpage();
}

void RecordingDevice::copypage() { record(Kind::CopyPage).marked = flags & kMarked; }

void RecordingDevice::flushpage() {
    record(Kind::FlushPage).marked = flags & kMarked;
    DeviceOutput::flushpage();
}

void RecordingDevice::erasepage(const ClrComp& inColour) {
    Call& theCall = record(Kind::ErasePage);
    theCall.colour = inColour;
    theCall.marked = flags & kMarked;
    DeviceOutput::erasepage(inColour);
}

void RecordingDevice::erasepage() {
    record(Kind::ErasePage).marked = flags & kMarked;
    DeviceOutput::erasepage();
}
