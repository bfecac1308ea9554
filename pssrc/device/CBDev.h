// The device of a host that paints by itself: every device operation becomes a call on the host's
// QPSDeviceCB. Paths go out as path sources walked on demand, cached glyphs as QPSCachedItem records,
// clips as the host's own handles. Before each painting call the host's fields are written: line
// parameters, clip handle, colour, and the dash for strokes. The device keeps no page raster.
//
// The host object is borrowed and must outlive the context (clip objects hand their handles back to
// it when the last graphics state lets go of them). Used by the thread of its context.
#pragma once

#include <array>
#include <functional>

#include "pssrc/device/DeviceOutput.h"

class QPSDeviceCB;

class CBDev : public DeviceOutput {
public:
    CBDev(PSContext* inCtx, ClrDef inClrDef, QPSDeviceCB* inHost);

    int open(const QPSMatrix& inAxis) override;

    Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) override;
    Ref<ClipNode> initclip() override;
    PSError getclippath(ClipNode* inClip, SubPath& ioPath) override;

    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                        DevGState* inGState) override;
    // Images go to the host as pixmaps of device colours with their image-to-device matrix; a masked
    // image with its mask's pixmap.
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    // The host fills the shading's device rectangle (paintext) through the renderer, which answers
    // each row with the shading's colours.
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;
    Ref<DeviceOutput> newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                     int64_t inByteLimit) override;
    // A host that takes glyph bitmaps (its open answer without bit 1) is handed the glyph rasters: its own
    // cache's eight-bit rasters and the font engine's bitmaps as they are; one that takes outlines the
    // outlines its cache devices gathered.
    bool paintsRaster(const CachedItem& inItem) const override;

    void showpage() override;
    void copypage() override;
    void erasepage(const ClrComp& inColour) override;
    // A white, fully transparent colour of the device's definition.
    void erasepage() override;

    DevClipRect* getCC() override;

    // The glyph-cache device: with inFlags bit 1 an outline recorder, else an eight-bit glyph raster
    // within inByteLimit (the raster devices' kind); the host gets either back in paintcacheitem.
    Ref<DeviceOutput> makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                      int64_t inByteLimit);

private:
    // Runs inPaint, the host's painting call: for a Pattern colour (paint state inWhich of inGState)
    // with the pattern's renderer set on the host, for the empty pattern not at all.
    void withPaintSource(const ClrComp& inColour, const DevGState* inGState, int inWhich,
                         const std::function<void()>& inPaint);
    // The page in device pixels (width, height): the widest row a host hands a renderer.
    std::array<int, 2> pageSize() const;
    // Marks the page and writes the host's fields for a paint in inColour under inGState (may be null);
    // with inStroke also the dash.
    void prepareHost(const ClrComp& inColour, const DevGState* inGState, bool inStroke);
    // The host's handle of inClip when it is one of this host's clips, else null.
    void* handleOf(const ClipNode* inClip) const;

    QPSDeviceCB* mHost;
};
