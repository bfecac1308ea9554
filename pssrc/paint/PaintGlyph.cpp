/*
 * Tells from a device's flags how it takes glyphs, and makes and paints glyph rasters.
 * renderGlyphRaster fills an outline on a temporary cache device and detaches the raster, which
 * paintGlyph can then hand to a device with a colour and a position.
 */
#include "pssrc/paint/PaintGlyph.h"

#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/pixel/ClrComp.h"

bool isGlyphCacheDevice(const DeviceOutput& inDevice) { return (inDevice.flags & DeviceOutput::kGlyphCache) != 0; }

bool takesGlyphBitmaps(const DeviceOutput& inDevice) {
    // Three flags are masked out and compared with one: kCallbackOpen must be set, and either of
    // the other two makes the answer false.
    return (inDevice.flags & (DeviceOutput::kCallbackOpen | DeviceOutput::kOutlineGlyphs | DeviceOutput::kGlyphCache)) ==
           DeviceOutput::kCallbackOpen;
}

bool paintsGlyphRaster(const DeviceOutput& inDevice, const CachedItem& inItem) { return inDevice.paintsRaster(inItem); }

Ref<CachedItem> renderGlyphRaster(DeviceOutput& ioDevice, SubPath& inPath, int inFlags, const CharMetrics& inMetrics,
                                  int64_t inByteLimit) {
    ClrDef theCoverage(CS_DeviceGray);
    theCoverage.def(CS_DeviceGray, 0);
    const Ref<DeviceOutput> theCacheDevice = ioDevice.newCacheDevice(inMetrics, theCoverage, 0, inByteLimit);
    if (!theCacheDevice) return {};
    ClrComp theInk;
    theInk.initonly(theCoverage, ClrBlend());
    // The null graphics state keeps the clip of the current show out of a raster that is painted
    // again elsewhere.
    theCacheDevice->fill(inPath, inFlags, theInk, nullptr);
    return theCacheDevice->detachRaster();
}

void paintGlyph(DeviceOutput& ioDevice, CachedItem& ioItem, const QPSPnt& inPosition, const ClrComp& inColour,
                DevGState* inGState) {
    ioDevice.paintcacheitem(ioItem, &inPosition, inColour, inGState);
}
