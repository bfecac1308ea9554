// The base of the devices that paint into pixels of their own: it keeps the page raster (window and
// buffer), the default matrix, the scan converters, the clip region made from the current clip and
// the page (backdrop) colour, and does what does not depend on the pixel depth: clipping, the clip
// outline, erasing and painting paths. A paint runs the scan converter for the path into the
// subclass's device renderer, cut to the clip region.
//
// Counted as every device; owns its raster (kOwnsRaster once open) and its converters. One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "pssrc/device/CachedItem.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/pixel/ClrComp.h"

class AABuffer;
class ClipRegion;
class FillTraverse;
class QPSPolyTraverse;
class RasPainters;
class RasterClip;
class RenProc;
class ScanAlClr8;

class RasDeviceOutput : public DeviceOutput {
public:
    // A device for a raster of inPageSize pixels (width, height); inOrder is the delivery's component
    // order (borrowed; null: 0 1 2 3). The page colour starts fully transparent.
    RasDeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2],
                    const uint8_t* inOrder);
    ~RasDeviceOutput() override;

    // The glyph cache: newCacheDevice asks the subclass's makeCacheDevice for a device painting
    // coverage into a raster of the glyph's device box (null: none, or over inByteLimit bytes).
    Ref<DeviceOutput> newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                     int64_t inByteLimit) override;
    virtual Ref<DeviceOutput> makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                              int64_t inByteLimit);
    Ref<CachedItem> detachRaster() override;
    // A glyph raster placed at the raster matrix applied to the position (null: the item's origin)
    // plus the item's device offset, truncated toward zero, painted in the colour through the clip:
    // one-bit rasters as one-bit coverage rows, eight-bit ones as coverage rows.
    void paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                        DevGState* inGState) override;
    bool paintsRaster(const CachedItem& inItem) const override;

    // Each clip is a new RasterClip narrowing the current one; a path without elements clips
    // everything away.
    Ref<ClipNode> clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) override;
    // The clip's outline, or without one the page box, in page pixels.
    PSError getclippath(ClipNode* inClip, SubPath& ioPath) override;

    void fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) override;
    void stroke(SubPath& inPath, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                DevGState* inGState) override;
    void strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int inFlags, const ClrComp& inColour,
                     DevGState* inGState) override;

    // The raster erased to the colour, which becomes the page colour.
    // Images paint through the clip region: a stencil as coverage where its bits paint, in the fill
    // colour; any other image as its own colour rows (nearest sample). A masked image keeps only the
    // pixels whose mask sample is set. Images that were not read whole paint nothing.
    void paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) override;
    void paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) override;
    // The shading over the rectangle it can paint, through the clip.
    void paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) override;

    void erasepage(const ClrComp& inColour) override;
    void erasepage() override;
    void compositeBackdrop(const ClrComp& inBackdrop, const int32_t* inSize) override;
    void setBackdrop(const ClrComp& inBackdrop) override;
    int getDefaultMatrix(QPSMatrix& outM) override;
    DevClipRect* getCC() override;
    // Eight-bit alpha of columns x0..x1 of a page row; 0 outside the page or without a raster.
    int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) override;

    // Band devices: the window becomes inRows rows (at most the raster's) from row inOrigin of the
    // whole page's raster on, and the clip region is made again for them at the next paint.
    void setBandOrigin(int32_t inOrigin, int32_t inRows);
    // The page raster row the raster's first row holds: 0 unless the device renders a band.
    int32_t bandOrigin() const { return mBandOrigin; }
    // getclippath as if the raster's window were inWindow (a band device asked for the whole page's).
    PSError getclippathOver(const DevClipRect& inWindow, ClipNode* inClip, SubPath& ioPath);

    // The page size in device pixels (the raster is larger on supersampled devices).
    int pageWidth() const { return mPageSize[0]; }
    int pageHeight() const { return mPageSize[1]; }
    const ClrComp& pageColour() const { return mPageColour; }

protected:
    // The glyph-cache form: paints into inRaster (its buffer erased), whose window gives the matrix.
    RasDeviceOutput(const char* inName, Ref<CachedRaster> inRaster, ClrDef inClrDef);
    // The raster of a cache device for the glyph box of inMetrics under the default matrix, marked
    // with this device's converters; no buffer yet.
    Ref<CachedRaster> glyphRaster(const CharMetrics& inMetrics) const;
    // Makes the page raster of inRasterSize under inMatrix with the buffer inBuffer (owned; null: the
    // raster cannot be had) and hands its window to the scan converters: the component count, or -1.
    int openRaster(const QPSMatrix& inMatrix, const int inRasterSize[2], AABuffer* inBuffer);
    AABuffer* buffer() const { return mRaster ? mRaster->buffer.get() : nullptr; }
    // Fills and strokes paint every pixel their outline touches, not anti-aliased (pattern cells).
    void fillTouchedPixels();
    // Whether fills and strokes are anti-aliased.
    bool smoothsVectors() const;
    // The component order rows are delivered in.
    const int* order() const { return mOrder; }
    // inColour in the device's colour space: the device spaces convert into each other (gray to
    // CMYK as black ink alone); other spaces pass as they are.
    ClrComp deviceColour(const ClrComp& inColour) const;
    // The same into the device space inTarget (a group's).
    ClrComp deviceColour(const ClrComp& inColour, const ClrDef& inTarget) const;
    // The render procedure that takes the spans of a paint in inColour (fill or stroke paint state
    // inWhich of inGState, which may be null); null paints nothing.
    virtual RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) = 0;

private:
    // The renderer set up for a paint and the clip brought up to date; null when nothing can paint. A
    // Pattern colour paints through its source in front of the renderer, unless inOwnColours (the paint
    // brings its colours: images, shadings).
    RenProc* beginPaint(const ClrComp& inColour, DevGState* inGState, int inWhich, bool inOwnColours = false);
    // The filler of a fill (anti-aliased or not, by the set-up; a glyph outline's samples sub-pixel
    // centres), cut to the clip, under the raster matrix.
    FillTraverse* fillerFor(bool inEvenOdd, bool inGlyph = false);
    // Sends the image through inTarget: its samples, or for a stencil the coverage of its quadrilateral
    // kept where its bits paint. inGlyphMask: a glyph procedure's mask drawn where its glyph is shown.
    void paintImageRows(ImageRaster& ioImage, RenProc* inTarget, bool inGlyphMask = false);
    void strokeWith(const QPSMatrix& inM, DevGState* inGState, const std::function<void(QPSPolyTraverse&)>& inWalk);
    // Forgets the raster (freeing its pixels when owned) and the clip region.
    void releaseRaster();
    // The clip region of the current clip, rebuilt when the clip object changed.
    void updateClip(const DevGState* inGState);

    Ref<CachedRaster> mRaster;
    QPSMatrix mDefault{MATINIT_Ident};
    int mOrder[4] = {0, 1, 2, 3};
    std::unique_ptr<RasPainters> mPainters;
    // inClip when it is a clip of this raster, else null.
    RasterClip* ownClip(ClipNode* inClip) const;

    // The clip region and the clip it was made for (kept, so that no new clip takes its place).
    std::unique_ptr<ClipRegion> mClipRegion;
    Ref<RasterClip> mRegionClip;
    int mPageSize[2];
    int32_t mBandOrigin = 0;
    ClrComp mPageColour;
    // The row eight-bit glyph rasters are painted through, kept from glyph to glyph.
    std::unique_ptr<ScanAlClr8> mGlyphRow;
};
