// The glyph slot of a glyph being rendered, with the cache device its glyph procedure may ask for
// (setcachedevice, setcachedevice2, d1). Once open, the cache device is the context's device, so the
// procedure paints the glyph's coverage into a raster of the box it declared (or, on a device that
// caches glyphs as outlines, gathers its outline); that item, taken when the procedure ends, is the
// glyph kept in the glyph cache and painted in the colour of each show. The device the show paints on
// comes back when the item is taken, and at the latest when the slot goes, whatever way the procedure
// ended.
//
// Lives on the stack of the show rendering the glyph; the interpreter's slot keeps the cache device.
// One thread, as its context.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/device/CachedItem.h"

class DeviceOutput;
class GraphicsState;
class Interpreter;
class PSContext;

class GlyphCacheDevice {
public:
    // Takes a glyph slot of the interpreter (none when glyphs already nest as deep as it allows).
    explicit GlyphCacheDevice(Interpreter& ioInterp);
    ~GlyphCacheDevice();
    GlyphCacheDevice(const GlyphCacheDevice&) = delete;
    GlyphCacheDevice& operator=(const GlyphCacheDevice&) = delete;

    bool hasSlot() const { return mSlot != nullptr; }
    // A cache device of the current device for the device box of inMetrics (origin: where the glyph is
    // shown), within the glyph byte limit, made the context's device; false, and nothing changed, when
    // one is open already, when the current device is itself a cache device or has none for the box.
    bool open(const CharMetrics& inMetrics);
    // Prepares ioState, its clip reset, for painting on the open cache device.
    void prepare(GraphicsState& ioState);
    // The raster or outline the cache device made (null when none was open, or when the glyph painted
    // what an outline cannot hold); the show's device is current again.
    Ref<CachedItem> takeRaster();
    // Whether the cache device gave nothing for what the procedure painted there: the glyph reached no
    // page and must be drawn again without a cache device (this slot opens none any more).
    bool refused() const { return mRefused; }
    // For a glyph refused before: the slot opens no cache device.
    void openNone() { mOpensNone = true; }

private:
    // The show's device is the context's again, unless the procedure installed another.
    void restoreDevice();

    PSContext& mContext;
    Interpreter& mInterp;
    RefCounted** mSlot;
    DeviceOutput* mCacheDevice = nullptr;  // held by the slot
    Ref<DeviceOutput> mShowDevice;         // the device current when the cache device opened
    bool mRefused = false;
    bool mOpensNone = false;
};
