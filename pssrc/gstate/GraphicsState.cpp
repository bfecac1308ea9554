#include "pssrc/gstate/GraphicsState.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"

PSPath& GStatePath::makeUnique(Ref<PSPath>& ioHolder) {
    if (ioHolder->isShared()) ioHolder = Ref<PSPath>(new PSPath(*ioHolder));
    return *ioHolder;
}

QPSMatrix pageDefaultMatrix(PSContext&) {
    // The null page: 595 x 842 points at 72 dpi, y down from the top.
    QPSMatrix theMatrix;
    theMatrix.set(1, 0, 0, -1, 0, 842);
    return theMatrix;
}

namespace {

// The flatness of a fresh page: one device pixel.
constexpr double kDefaultFlatness = 1.0;

ClrDef deviceColours(PSContext& ioContext) {
    DeviceOutput* theDevice = ioContext.device();
    return theDevice ? theDevice->clrdef : ClrDef(CS_DeviceGray);
}

}  // namespace

GraphicsState::GraphicsState(PSContext& ioContext, int32_t inLevel)
    : ExtObject(ioContext, ExtLink::No, "GraphicsState"), level(inLevel) {
    initFromDevice();
}

GraphicsState::GraphicsState(const GraphicsState& inOther)
    : ExtObject(inOther.context(), ExtLink::No, "GraphicsState"),
      flags(inOther.flags & ~kSaveMark),
      softMaskId(inOther.softMaskId),
      undercolorRemoval(inOther.undercolorRemoval),
      blackGeneration(inOther.blackGeneration),
      clipPath(inOther.clipPath),
      path(inOther.path),
      level(inOther.level),
      ctm(inOther.ctm),
      dev(inOther.dev) {
    for (int i = 0; i <= kGraySlot; ++i) slots[i] = inOther.slots[i];
}

GraphicsState::~GraphicsState() = default;

void GraphicsState::assign(const GraphicsState& inOther) {
    flags = inOther.flags & ~kSaveMark;
    level = inOther.level;
    ctm = inOther.ctm;
    softMaskId = inOther.softMaskId;
    path = inOther.path;
    clipPath = inOther.clipPath;
    dev = inOther.dev;
}

void GraphicsState::initFromDevice() {
    softMaskId = -1;
    if (dev) uniqueDev().reset(nullptr);
    else dev = Ref<DevGState>(new DevGState(&context(), kDefaultFlatness, nullptr, deviceColours(context())));
    path = Ref<PSPath>(new PSPath(&context()));
    clipPath.reset();
    ctm = pageDefaultMatrix(context());
}

DeviceOutput* GraphicsState::device() const { return context().device(); }

PSError GraphicsState::filled(PSObject& ioSlot, PSObject& outValue) {
    if (ioSlot.isNull()) {
        if (const PSError theError = PSObject::newArray(context(), 0, ioSlot); theError != PSError::noerror)
            return theError;
        ioSlot.setExec(true);
    }
    outValue = ioSlot;
    return PSError::noerror;
}

PSError GraphicsState::getSlot(int inIndex, PSObject& outValue) { return filled(slots[inIndex], outValue); }

void GraphicsState::mark(int inMode) {
    ExtObject::mark(inMode);
    PSContext& theContext = context();
    undercolorRemoval.mark(theContext, inMode);
    blackGeneration.mark(theContext, inMode);
    for (const PSObject& theSlot : slots) theSlot.mark(theContext, inMode);
    for (const PSObject* theProc : {&beginPage, &endPage, &install}) theProc->mark(theContext, inMode);
    dev->markVM(theContext, inMode);
}
