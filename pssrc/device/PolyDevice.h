// The glyph-cache device of the callback device when glyphs are cached as outlines: it keeps the
// device-space path the glyph paints in a PathItem instead of pixels. A stroke records its centre
// line, not the stroke's outline. Used by the thread of its context.
#pragma once

#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DeviceOutput.h"

class PolyDevice : public DeviceOutput {
public:
    PolyDevice(PSContext* inCtx, ClrDef inClrDef, Ref<PathItem> inItem);

    // The path painted last becomes the item's outline.
    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    // The item, handed over: the device keeps it no longer.
    Ref<CachedItem> detachRaster() override;

private:
    void record(SubPath& inPath);

    Ref<PathItem> mItem;
};
