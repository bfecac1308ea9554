// Glyphs on a device: a glyph's outline rendered once into a raster on a cache device of the current
// device, and that raster painted wherever the glyph is shown again.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"

class CachedItem;
class ClrComp;
class DevGState;
class DeviceOutput;
class QPSPnt;
class SubPath;
struct CharMetrics;

// Whether inDevice is a cache device, painting a glyph's coverage.
bool isGlyphCacheDevice(const DeviceOutput& inDevice);
// Whether inDevice takes glyph bitmaps the font engine renders: an opened callback device whose host
// asks for no outlines.
bool takesGlyphBitmaps(const DeviceOutput& inDevice);
// Whether inDevice paints inItem: a raster made by a cache device of its kind, resolution and converters.
bool paintsGlyphRaster(const DeviceOutput& inDevice, const CachedItem& inItem);
// inPath (device space) filled with inFlags (PaintPath's) as coverage on a cache device of ioDevice for
// the glyph box of inMetrics; null when the device makes no cache device that size (over inByteLimit)
// or gives no raster.
Ref<CachedItem> renderGlyphRaster(DeviceOutput& ioDevice, SubPath& inPath, int inFlags, const CharMetrics& inMetrics,
                                  int64_t inByteLimit);
// Paints the glyph raster ioItem in inColour at inPosition (device space) under inGState.
void paintGlyph(DeviceOutput& ioDevice, CachedItem& ioItem, const QPSPnt& inPosition, const ClrComp& inColour,
                DevGState* inGState);
