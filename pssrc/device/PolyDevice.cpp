#include "pssrc/device/PolyDevice.h"

#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/SubPath.h"

PolyDevice::PolyDevice(PSContext* inCtx, ClrDef inClrDef, Ref<PathItem> inItem)
    : DeviceOutput("PolyDevice", inCtx, inClrDef), mItem(std::move(inItem)) {
    flags |= kOutlineGlyphs;
}

void PolyDevice::record(SubPath& inPath) {
    flags |= kMarked;
    if (!mItem) return;
    mItem->outline = makeRef<CPoly>(inPath, nullptr);
    mItem->box = inPath.bbox();
}

void PolyDevice::fill(SubPath& inPath, int, const ClrComp&, DevGState*) { record(inPath); }

void PolyDevice::stroke(SubPath& inPath, const QPSMatrix&, int, const ClrComp&, DevGState*) { record(inPath); }

Ref<CachedItem> PolyDevice::detachRaster() {
    Ref<CachedItem> theItem(mItem.get());
    mItem.reset();
    return theItem;
}
