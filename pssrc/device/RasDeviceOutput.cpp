/*
 * Paints paths, images, shadings and cached glyphs into one raster through a renderer that the
 * subclass supplies. openRaster, or the glyph-cache constructor, sets up the raster and its
 * painters; after that each paint call goes through beginPaint, which picks the renderer, binds a
 * pattern, brings the clip region up to date and sets the painters' sink. The clip region is
 * cached together with the clip it was built from and is dropped when the raster, its window or
 * the page changes. Coordinates arrive in page pixels, and the window matrix of the raster maps
 * them to raster pixels.
 */
#include "pssrc/device/RasDeviceOutput.h"

#include <algorithm>
#include <optional>

#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/device/RasterClip.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/SubPath.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/ImageRaster.h"
#include "pssrc/raster/MaskCoverage.h"
#include "pssrc/raster/MaskPixRen.h"
#include "pssrc/raster/MaskRen.h"
#include "pssrc/raster/PageBuffer8.h"
#include "pssrc/raster/PageBuffer16.h"
#include "pssrc/raster/PageBufferBW.h"
#include "pssrc/raster/RegionClipRen.h"
#include "pssrc/raster/SpanBatch.h"
#include "pssrc/raster/RasPainters.h"
#include "pssrc/raster/RenProc.h"

namespace {

// The anti-aliasing level of the set-up as the converters' mode word: level 7 smooths vector
// graphics and text; level 8 paints aliased into a supersampled raster; 0 paints aliased.
int antiAliasMode(PSContext* inCtx) {
    const PageDevice* thePage = inCtx ? inCtx->pageDevice() : nullptr;
    return thePage && thePage->mode == 7 ? RasPainters::kAntiAliasText | RasPainters::kAntiAliasVector : 0;
}

}  // namespace

// Makes no raster: until openRaster has run, beginPaint returns null and painting does nothing.
// The mask keeps each entry of the component order within 0..3.
RasDeviceOutput::RasDeviceOutput(const char* inName, PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2],
                                 const uint8_t* inOrder)
    : DeviceOutput(inName, inCtx, inClrDef), mPageSize{inPageSize[0], inPageSize[1]} {
    if (inOrder) {
        for (int i = 0; i < 4; ++i) mOrder[i] = inOrder[i] & 3;
    }
    mPageColour.initonly(inClrDef, ClrBlend());
    mPageColour.transparent(0, 0, 0);
}

// Takes a raster whose buffer already exists; both must be non-null. kOwnsRaster stays clear, so
// releasing the device leaves the pixels to the holder of the raster. inRaster is copied and not
// moved, because the initialisers after it still read it.
RasDeviceOutput::RasDeviceOutput(const char* inName, Ref<CachedRaster> inRaster, ClrDef inClrDef)
    : DeviceOutput(inName, inRaster->ctx, inClrDef),
      mRaster(inRaster),
      mDefault(inRaster->window.matrix),
      mPageSize{inRaster->buffer->width, inRaster->buffer->height} {
    flags |= kGlyphCache;
    mPageColour.initonly(inClrDef, ClrBlend());
    mPageColour.transparent(0, 0, 0);
    mPainters = std::make_unique<RasPainters>(&mRaster->window, antiAliasMode(ctx), mRaster->buffer->bits);
    mRaster->buffer->erase(nullptr, nullptr, nullptr);
    mRaster->buffer->emptyDirty();
}

RasDeviceOutput::~RasDeviceOutput() { releaseRaster(); }

Ref<DeviceOutput> RasDeviceOutput::newCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                                  int64_t inByteLimit) {
    return makeCacheDevice(inMetrics, inDef, inFlags, inByteLimit);
}

// The base device offers no glyph cache; a subclass that can make one overrides this.
Ref<DeviceOutput> RasDeviceOutput::makeCacheDevice(const CharMetrics&, const ClrDef&, int, int64_t) { return {}; }

// The smoothing flags are recorded in the raster so that paintsRaster can later tell whether the
// glyph was drawn the way this page draws.
Ref<CachedRaster> RasDeviceOutput::glyphRaster(const CharMetrics& inMetrics) const {
    auto theRaster = makeRef<CachedRaster>(ctx, inMetrics, mDefault);
    if (mPainters) theRaster->converterMode = mPainters->flags & (RasPainters::kVectorAA | RasPainters::kTextAA);
    return theRaster;
}

// Decides whether a cached glyph's pixels can go onto this page unchanged. The kind is tested
// before the cast, which depends on it. A glyph-cache device declines, so cached glyphs are not
// painted into other cached glyphs.
bool RasDeviceOutput::paintsRaster(const CachedItem& inItem) const {
    if (inItem.kind != CachedItem::kRaster || !mRaster || !mPainters) return false;
    const auto& theItem = static_cast<const CachedRaster&>(inItem);
    const AABuffer* thePage = buffer();
    if (!theItem.buffer || !thePage || (flags & kGlyphCache)) return false;
    // One-bit glyphs on one-bit pages, eight-bit coverage on the others.
    const bool theOneBit = thePage->bufferType() == kBufferBW;
    if (theItem.buffer->bufferType() != (theOneBit ? kBufferBW : kBuffer8)) return false;
    if (theItem.converterMode != (mPainters->flags & (RasPainters::kVectorAA | RasPainters::kTextAA))) return false;
    const QPSMatrix& a = theItem.window.matrix;
    // Cached pixels cannot be scaled or turned, so the linear parts must be equal exactly. The
    // translations may differ, because paintcacheitem works out the position for each showing.
    return a.a == mDefault.a && a.b == mDefault.b && a.c == mDefault.c && a.d == mDefault.d;
}

namespace {

// A device coordinate truncated toward zero, kept within the integers.
int truncatedPixel(double inV) {
    // A NaN differs from itself and becomes 0. The clamp comes before the cast because converting
    // a double beyond the range of int is undefined. 3.9 gives 3 and -0.7 gives 0.
    if (!(inV == inV)) return 0;
    return static_cast<int>(std::clamp(inV, -1073741824.0, 1073741824.0));
}

}  // namespace

void RasDeviceOutput::paintcacheitem(CachedItem& inItem, const QPSPnt* inPosition, const ClrComp& inColour,
                                     DevGState* inGState) {
    if (!paintsRaster(inItem)) return;
    auto& theItem = static_cast<CachedRaster&>(inItem);
    RenProc* theRenderer = beginPaint(inColour, inGState, DevGState::kFill);
    if (!theRenderer) return;
    QPSPnt thePlace;
    // The window matrix is used and not mDefault, so that a band origin set by setBandOrigin is
    // taken into account. Without a position the glyph goes to the origin in its metrics.
    mRaster->window.matrix.mul(inPosition ? *inPosition : theItem.metrics.origin(), &thePlace);
    const QPSPnt& theOffset = theItem.metrics.deviceOffset();
    // The sum is truncated, not its parts: 10.6 + 1.5 gives pixel 12, where truncating first would
    // give 11.
    const int thePosition[2] = {truncatedPixel(thePlace.x + theOffset.x), truncatedPixel(thePlace.y + theOffset.y)};
    // The clip stage is constructed in either case but put in the chain just when there is a
    // region; without one the glyph goes straight to the renderer.
    RegionClipRen theClip(theRenderer, mClipRegion.get());
    RenProc* theTarget = mClipRegion ? static_cast<RenProc*>(&theClip) : theRenderer;
    if (theItem.buffer->bufferType() == kBufferBW) {
        paintBWRaster(static_cast<const PageBufferBW&>(*theItem.buffer), thePosition, theTarget);
        return;
    }
    // The row buffer is made for the first eight-bit glyph and reused for later ones.
    if (!mGlyphRow) mGlyphRow = std::make_unique<ScanAlClr8>();
    renderPageBuffer8(static_cast<PageBuffer8&>(*theItem.buffer), thePosition[0], thePosition[1], theTarget, *mGlyphRow);
}

void RasDeviceOutput::releaseRaster() {
    mClipRegion.reset();
    mRegionClip.reset();
    // Clip objects may keep the raster for its window: its pixels go now.
    if (mRaster && (flags & kOwnsRaster)) mRaster->buffer.reset();
    mRaster.reset();
    flags &= ~kOwnsRaster;
}

// Gives the raster away with its pixels. mRaster is then null, so the destructor's releaseRaster
// finds no buffer to drop, and later paint calls do nothing.
Ref<CachedItem> RasDeviceOutput::detachRaster() {
    Ref<CachedItem> theRaster(mRaster.get());
    mRaster.reset();
    mClipRegion.reset();
    mRegionClip.reset();
    flags &= ~kOwnsRaster;
    return theRaster;
}

// Takes ownership of inBuffer at once. The old raster goes before the new buffer is tested, so a
// null buffer returns -1 and leaves the device without a raster. On success the result is the
// number of components.
int RasDeviceOutput::openRaster(const QPSMatrix& inMatrix, const int inRasterSize[2], AABuffer* inBuffer) {
    std::unique_ptr<AABuffer> theBuffer(inBuffer);
    releaseRaster();
    if (!theBuffer) return -1;
    mDefault = inMatrix;
    mBandOrigin = 0;
    auto theRaster = makeRef<CachedRaster>(ctx, inRasterSize, inMatrix);
    theRaster->buffer = std::move(theBuffer);
    mRaster = theRaster;
    const int theBits = theRaster->buffer->bits;
    // The painters are given the address of this raster's window, so they are made anew with each
    // raster; later changes to the window are made in place.
    mPainters = std::make_unique<RasPainters>(&mRaster->window, antiAliasMode(ctx), theBits);
    flags |= kOwnsRaster;
    // The page starts in the page colour, and the dirty area is emptied after the erase so that it
    // begins with nothing in it.
    mRaster->buffer->erase(&mPageColour, nullptr, nullptr);
    mRaster->buffer->emptyDirty();
    return clrdef.ncomp();
}

// A clip made for another raster (a device opened again) is dropped rather than read.
RasterClip* RasDeviceOutput::ownClip(ClipNode* inClip) const {
    // The kind is tested before the cast. A null result makes callers treat a foreign clip as no
    // clip at all.
    if (!inClip || inClip->kind != RasterClip::kRasterChain || !mRaster) return nullptr;
    auto* theClip = static_cast<RasterClip*>(inClip);
    return theClip->raster.get() == mRaster.get() ? theClip : nullptr;
}

// Adds a link to the chain of clips and builds no region yet; that happens in updateClip or
// getclippath. If the current clip belongs to another raster, ownClip gives null and the new clip
// starts a chain of its own. Without a raster the current clip comes back unchanged.
Ref<ClipNode> RasDeviceOutput::clip(SubPath& inPath, ClipNode* inCurrent, DevGState* inGState, bool inEvenOdd) {
    if (!mRaster) return Ref<ClipNode>(inCurrent);
    // An empty path clips everything away (an empty polygon covers nothing), as the language says.
    // The path stays in page pixels: its region maps it through the raster window.
    auto* thePoly = new CPoly(inPath, nullptr);
    return makeRef<ClipNode, RasterClip>(Ref<RasterClip>(ownClip(inCurrent)), thePoly, inEvenOdd,
                                         inGState ? inGState->flatness : 0.25, mRaster);
}

// Turns the region of the clip back into a path through the window matrix. With no clip of this
// raster the answer is the page box of the page device, or the device's own page size when the
// context has no page device.
PSError RasDeviceOutput::getclippath(ClipNode* inClip, SubPath& ioPath) {
    if (const RasterClip* theClip = ownClip(inClip)) {
        PSPath theBuilder(ioPath.ctx);
        theClip->region()->toPath(theBuilder, mRaster->window.matrix);
        ioPath.elems.concat(theBuilder.root->elems);
        ioPath.flags = static_cast<uint16_t>(ioPath.flags | theBuilder.root->flags);
        return PSError::noerror;
    }
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    const double* b = thePage ? thePage->pageBox : nullptr;
    const double theBox[4] = {b ? b[0] : 0, b ? b[1] : 0, b ? b[2] : double(mPageSize[0]), b ? b[3] : double(mPageSize[1])};
    appendBoxPath(theBox, ioPath);
    return PSError::noerror;
}

void RasDeviceOutput::setBandOrigin(int32_t inOrigin, int32_t inRows) {
    if (!mRaster || !buffer()) return;
    QPSMatrix theMatrix = mDefault;
    // Starts from mDefault and not from the present window, so successive calls do not add up.
    // With an origin of 100, what would fall on row 130 falls on row 30 of the raster.
    theMatrix.f -= inOrigin;
    // The band cannot be higher than the buffer: 142 rows asked of a buffer of 100 give a window
    // of 100.
    const int theSize[2] = {mRaster->window.width, std::clamp(inRows, 0, buffer()->height)};
    mRaster->window.set(theMatrix, theSize);
    mBandOrigin = inOrigin;
    // The cached region was made for the old window, so it must be rebuilt at the next paint.
    mClipRegion.reset();
    mRegionClip.reset();
}

PSError RasDeviceOutput::getclippathOver(const DevClipRect& inWindow, ClipNode* inClip, SubPath& ioPath) {
    if (!mRaster) return getclippath(inClip, ioPath);
    // Only the clip regions made here see the other window; the one painting uses stays as it is.
    struct Restore {
        DevClipRect& window;
        DevClipRect saved;
        ~Restore() { window = saved; }
    } theRestore{mRaster->window, mRaster->window};
    mRaster->window = inWindow;
    return getclippath(inClip, ioPath);
}

// Keeps mClipRegion in step with the current clip and does nothing when the clip is the one it was
// built for. mRegionClip holds a reference, so that clip stays alive and its address cannot be
// taken by a new clip, which would make the comparison wrong.
void RasDeviceOutput::updateClip(const DevGState* inGState) {
    RasterClip* theClip = ownClip(inGState ? inGState->clips.current() : nullptr);
    if (theClip == mRegionClip.get()) return;
    // A clip that narrows the one the region was made for adds its path to that region.
    std::unique_ptr<ClipRegion> theParentRegion;
    // If the region is for A and the new clip is B with parent A, B is built from A's region.
    // Going back from B to A gets no such help, since B is not A's parent. The region moved out
    // here is freed when the function ends.
    if (theClip && theClip->parent && theClip->parent.get() == mRegionClip.get()) theParentRegion = std::move(mClipRegion);
    mClipRegion = theClip ? theClip->region(theParentRegion.get()) : nullptr;
    mRegionClip = Ref<RasterClip>(theClip);
}

ClrComp RasDeviceOutput::deviceColour(const ClrComp& inColour) const { return deviceColour(inColour, clrdef); }

// Converts among gray, RGB and CMYK; a colour already in the target space, or with another space
// on either side, is returned as it is. The overprint setting and the blend of the source colour
// are carried over.
ClrComp RasDeviceOutput::deviceColour(const ClrComp& inColour, const ClrDef& inTarget) const {
    const ClrSpace theFrom = inColour.whatSpace(), theTo = inTarget.space();
    const auto isDevice = [](ClrSpace s) { return s == CS_DeviceGray || s == CS_DeviceRGB || s == CS_DeviceCMYK; };
    if (theFrom == theTo || !isDevice(theFrom) || !isDevice(theTo)) return inColour;
    double theComps[4] = {0, 0, 0, 0};
    if (theTo == CS_DeviceGray) inColour.getgray(theComps);
    else if (theTo == CS_DeviceRGB) inColour.getrgb(theComps);
    else inColour.getcmyk(theComps);
    ClrComp theColour;
    ClrDef theDef(theTo, inTarget.ncomp());
    theDef.setOVP(inColour.mDef.getOVP());
    theColour.set(theComps, theDef, inColour.mBlend);
    return theColour;
}

// Prepares for one paint operation and returns the renderer at the head of the chain. Null means
// there is nothing to paint, and the caller must stop. inWhich selects the fill or the stroke
// paint of the state; inOwnColours is set for images and shadings that bring their own colours, so
// a current pattern does not replace them.
RenProc* RasDeviceOutput::beginPaint(const ClrComp& inColour, DevGState* inGState, int inWhich, bool inOwnColours) {
    if (!mRaster || !mPainters) return nullptr;
    RenProc* theRenderer = deviceRenderer(inColour, inGState, inWhich);
    if (!theRenderer) return nullptr;
    if (inGState && !inOwnColours && inGState->paint[inWhich].code == CS_Pattern) {
        // The empty pattern (a Pattern space's initial colour) paints nothing.
        PaintSource* theSource = inGState->paint[inWhich].source.get();
        if (!theSource) return nullptr;
        // The source wraps the device renderer, so pattern colours still reach the page through
        // it. The window matrix places the pattern on the raster.
        theRenderer = theSource->bind(theRenderer, mRaster->window.matrix);
    }
    // Set after the early returns, so an empty pattern leaves the page unmarked.
    flags |= kMarked;
    // Must precede fillerFor and the clip stages in the callers, which read mClipRegion.
    updateClip(inGState);
    mPainters->setSink(theRenderer);
    if (mPainters->touchFiller && inGState) mPainters->touchFiller->setFlatness(inGState->flatness);
    return theRenderer;
}

// The painters are shared between calls, so the clip and the matrix are set anew each time. Call
// it after beginPaint, which brings the region up to date.
FillTraverse* RasDeviceOutput::fillerFor(bool inEvenOdd, bool inGlyph) {
    FillTraverse* theFiller = mPainters->painterFor(inGlyph, inEvenOdd);
    theFiller->setClip(mClipRegion.get());
    theFiller->setMatrix(mRaster->window.matrix);
    return theFiller;
}

// The fill rule goes to the choice of painter and to the path traversal, and the two must agree.
// kGlyphOutline asks for the text painter, which may smooth differently from vector graphics.
void RasDeviceOutput::fill(SubPath& inPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kFill)) return;
    const bool theEvenOdd = inFlags & kEvenOdd;
    SubPath::traversePath(inPath, fillerFor(theEvenOdd, inFlags & kGlyphOutline), theEvenOdd ? 1 : 0);
}

void RasDeviceOutput::fillCPoly(CPoly& inPoly, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kFill)) return;
    const bool theEvenOdd = inFlags & kEvenOdd;
    inPoly.traverse(fillerFor(theEvenOdd), theEvenOdd ? 1 : 0);
}

// Prepares the stroker and the filler behind it, then lets inWalk send the path through. fill and
// stroke paths differ here: the stroker turns the path into an outline, and fillPainter paints
// that outline. beginPaint must have set the sink already.
void RasDeviceOutput::strokeWith(const QPSMatrix& inM, DevGState* inGState,
                                 const std::function<void(QPSPolyTraverse&)>& inWalk) {
    const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
    const double theMinWidth = thePage ? thePage->minLineWidth : 0.001;
    // Without a state, a fresh page's: thin, solid, butt caps and miter joins.
    std::optional<DevGState> theFreshPage;
    // The optional lives to the end of the function, because g refers into it while the path is
    // walked.
    if (!inGState) theFreshPage.emplace(ctx, 0.25, nullptr, clrdef);
    const DevGState& g = inGState ? *inGState : *theFreshPage;
    QPSStrokePath* theStroker =
        mPainters->strokerFor(inM, g.lineWidth, theMinWidth, g.miterLimit, g.flatness, g.dash, g.lineJoin, g.lineCap);
    FillTraverse* theFiller = mPainters->fillPainter;
    // Stroke outlines overlap at joins and crossings, so they are filled by the winding rule. The
    // bit is cleared because the shared painter may still carry the even-odd rule, under which
    // those overlaps would become holes.
    theFiller->setpolybit(ScanTraverse::kEvenOddBit, 0);
    theFiller->setClip(mClipRegion.get());
    theFiller->setMatrix(mRaster->window.matrix);
    inWalk(*theStroker);
}

void RasDeviceOutput::stroke(SubPath& inPath, const QPSMatrix& inM, int, const ClrComp& inColour,
                             DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kStroke)) return;
    strokeWith(inM, inGState, [&](QPSPolyTraverse& ioStroker) { SubPath::traversePath(inPath, &ioStroker, 0); });
}

void RasDeviceOutput::strokeCPoly(CPoly& inPoly, const QPSMatrix& inM, int, const ClrComp& inColour,
                                  DevGState* inGState) {
    if (!beginPaint(inColour, inGState, DevGState::kStroke)) return;
    strokeWith(inM, inGState, [&](QPSPolyTraverse& ioStroker) { inPoly.traverse(&ioStroker, 0); });
}

// Sends an image's rows to inTarget, which may already include clip or mask stages. Images with
// colours go to one of two sampling painters. Stencils must be one-bit; they are painted as
// coverage, as widened strokes or as plain spans, depending on whether they belong to a glyph and
// on how the page smooths.
void RasDeviceOutput::paintImageRows(ImageRaster& ioImage, RenProc* inTarget, bool inGlyphMask) {
    const QPSMatrix& theRaster = mRaster->window.matrix;
    if (!(ioImage.imageFlags & ImageRaster::kStencil)) {
        // The page device's smoothing bit, not the image's Interpolate, chooses the supersampled
        // painter; a one-bit delivery has no levels to smooth with.
        const PageDevice* thePage = ctx ? ctx->pageDevice() : nullptr;
        if (thePage && (thePage->mode & PageDevice::kSmoothImages) && thePage->bitsPerComponent > 1) {
            ioImage.renbuffer8AA(theRaster, inTarget);
        } else {
            ioImage.renbuffer8(theRaster, inTarget);
        }
        return;
    }
    if (ioImage.samples->bufferType() != kBufferBW) return;
    auto* theMask = static_cast<PageBufferBW*>(ioImage.samples.get());
    ImageMap theMap;
    theMap.setup(ioImage.imageToDevice, ioImage.width, ioImage.height);
    // The map is first from the image to page pixels; this adds the step from page pixels to the
    // raster, so the box below is in raster pixels.
    theMap.setupConcat(theRaster);
    int theBox[4];
    theMap.deviceBBox(theBox);
    const AABuffer* theBuffer = buffer();
    // The box is inclusive at both ends. On a raster of 100 x 100, columns -5..20 and rows 90..130
    // become 0..20 and 90..99, which is ten rows.
    const int x0 = std::max(theBox[0], 0), x1 = std::min(theBox[1], theBuffer->width - 1);
    const int y0 = std::max(theBox[2], 0), y1 = std::min(theBox[3], theBuffer->height - 1);
    if (x1 < x0 || y1 < y0) return;
    // A glyph's mask on an anti-aliased glyph raster keeps its coverage, as the glyph's outlines do: a
    // bitmap font drawn smaller than its bitmaps keeps its thin strokes. A PostScript glyph's strokes
    // are widened by a quarter of a sub-pixel at each edge, as PostScript renderers draw the masks of
    // glyphs; a PDF glyph's mask is sampled at the centres alone, as PDF renderers draw it.
    if ((flags & kGlyphCache) && (mPainters->flags & RasPainters::kTextAA) && mPainters->coverage) {
        const int theClipped[4] = {x0, x1, y0, y1};
        // The spread applies in PostScript mode; in PDF mode, or without a context, it is zero.
        const double theSpread = ctx && !ctx->pdfMode() ? 0.25 : 0;
        paintMaskCoverage(*theMask, theMap, *mPainters->coverage, inTarget, theClipped, theSpread);
        return;
    }
    // A PostScript glyph's mask on an aliased or one-bit page, kept or drawn where it is shown: its strokes
    // widened by a quarter of a pixel at each edge, so that a stroke of half a pixel keeps a pixel
    // wherever it runs, as PostScript renderers draw the masks of glyphs.
    if (((flags & kGlyphCache) || inGlyphMask) && !(mPainters->flags & RasPainters::kTextAA) && ctx && !ctx->pdfMode()) {
        const int theClipped[4] = {x0, x1, y0, y1};
        paintMaskSpread(*theMask, theMap, inTarget, theClipped, 0.25);
        return;
    }
    // A mask thinner than a pixel (a table rule) paints the pixels it touches, as a filled rectangle does.
    ImageClipRen theStencil(inTarget, theMask, theMap, true);
    // The rows are announced to the target before any spans arrive.
    inTarget->setrange(y0, y1);
    // Whole rows of the box: the stencil keeps the columns inside the quadrilateral whose bit paints.
    SpanBatch theBatch;
    for (int y = y0; y <= y1; ++y) {
        theBatch.spans[theBatch.count++] = {y, kSpanBetweenCrossings, double(x0), double(x1)};
        // A full batch is sent at once and its count reset, so the next row has a slot; the rows
        // left over go out after the loop.
        if (theBatch.count == SpanBatch::kCapacity) {
            theStencil.renderspans(&theBatch);
            theBatch.count = 0;
        }
    }
    if (theBatch.count > 0) theStencil.renderspans(&theBatch);
}

void RasDeviceOutput::paintImage(const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState) {
    if (!inImage || !inImage->valid()) return;
    const bool theStencil = inImage->imageFlags & ImageRaster::kStencil;
    // A stencil is painted in the current colour, so a pattern may apply to it. An image with
    // colours of its own bypasses the pattern.
    RenProc* theRenderer = beginPaint(inColour, inGState.get(), DevGState::kFill, !theStencil);
    if (!theRenderer) return;
    RegionClipRen theClip(theRenderer, mClipRegion.get());
    paintImageRows(*inImage, mClipRegion ? static_cast<RenProc*>(&theClip) : theRenderer,
                   inGState && (inGState->flags & DevGState::kGlyphMasks));
}

void RasDeviceOutput::paintMaskedImage(const ImageRef& inImage, const ImageRef& inMask, const DevGStateRef& inGState) {
    // A mask of another kind paints nothing (the image operators refuse it): never the image unmasked.
    if (!inImage || !inImage->valid() || !inMask || !inMask->masks()) return;
    const BufferKind theMaskKind = inMask->samples->bufferType();
    // The fill colour is handed to beginPaint for the choice of renderer; the colours painted come
    // from the image.
    const ClrComp theColour = inGState ? inGState->paint[DevGState::kFill].chain.converted : ClrComp();
    // The image's rows pass through the mask stage, then the clip region if there is one, then the
    // device renderer.
    RenProc* theRenderer = beginPaint(theColour, inGState.get(), DevGState::kFill, true);
    if (!theRenderer) return;
    RegionClipRen theClip(theRenderer, mClipRegion.get());
    RenProc* theTarget = mClipRegion ? static_cast<RenProc*>(&theClip) : theRenderer;
    ImageMap theMap;
    // The mask is mapped by its own matrix and size, so it need not have the resolution or the
    // placement of the image.
    theMap.setup(inMask->imageToDevice, inMask->width, inMask->height);
    theMap.setupConcat(mRaster->window.matrix);
    // A one-bit mask keeps what its bits paint; a soft mask scales coverage by its samples (a 16-bit one
    // in 16-bit rows, which a 16-bit page keeps).
    if (theMaskKind == kBufferBW) {
        ImageClipRen theMaskStage(theTarget, static_cast<PageBufferBW*>(inMask->samples.get()), theMap);
        paintImageRows(*inImage, &theMaskStage);
        return;
    }
    if (theMaskKind == kBuffer16) {
        MaskPixRen16 theMaskStage(theTarget, static_cast<PageBuffer16*>(inMask->samples.get()), theMap);
        paintImageRows(*inImage, &theMaskStage);
        return;
    }
    // Whatever is neither one-bit nor sixteen-bit is cast to an eight-bit buffer, so masks() must
    // not let a fourth kind through.
    auto* theSoft = static_cast<PageBuffer8*>(inMask->samples.get());
    MaskPixRen theMaskStage(theTarget, theSoft->alphaPlane(), theSoft->width, theMap);
    paintImageRows(*inImage, &theMaskStage);
}

// Paints a shading by filling a rectangle over its extents with the shading as the source of
// colour. The clip applies through the filler, as for an ordinary path.
void RasDeviceOutput::paintShading(const ShadingRef& inShading, const DevGStateRef& inGState) {
    if (!inShading || !inGState) return;
    const ClrComp& theColour = inGState->paint[DevGState::kFill].chain.converted;
    RenProc* theRenderer = beginPaint(theColour, inGState.get(), DevGState::kFill, true);
    if (!theRenderer) return;
    const QPSMatrix& theWindow = mRaster->window.matrix;
    const AABuffer* theBuffer = buffer();
    // The raster's pixels per page pixel, at least 1: a buffer 2380 wide for a page of 595 gives
    // 4. The inner maximum avoids a division by zero.
    inShading->rasterScale = std::max(1, theBuffer->width / std::max(1, pageWidth()));
    // Must come before extents, which is asked for the box under this matrix.
    inShading->setmatrix(QPSMatrix(inShading->userMatrix, theWindow));
    int theBox[4];
    if (!inShading->extents(theBox)) return;
    // The extents name whole pixels, both ends included, while a path needs edges: columns 10..19
    // become the span 10 to 20. A box wholly right of the raster ends with x1 below x0 and paints
    // nothing.
    const double x0 = std::max(theBox[0], 0), x1 = std::min(theBox[1], theBuffer->width - 1) + 1.0;
    const double y0 = std::max(theBox[2], 0), y1 = std::min(theBox[3], theBuffer->height - 1) + 1.0;
    if (x1 <= x0 || y1 <= y0) return;
    // The rectangle in page pixels: the filler maps it through the window again.
    QPSMatrix theToPage;
    theToPage.invert(theWindow);
    PSPath theBuilder(ctx);
    const double theCorners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        double p[2];
        theToPage.mul(theCorners[i], p);
        if (i == 0) theBuilder.moveto(p);
        else theBuilder.lineto(p);
    }
    theBuilder.closepath();
    ShadeSpanProc theSource(inShading.get(), theRenderer);
    mPainters->setSink(&theSource);
    SubPath::traversePath(*theBuilder.root, fillerFor(false), 0);
    // theSource is a local object, so the sink must go back to the device renderer before it is
    // destroyed; otherwise the painters would keep a dangling pointer.
    mPainters->setSink(theRenderer);
}

// Keeps the colour for later erases and makes the page count as neither marked nor shown, even
// when there is no buffer to erase.
void RasDeviceOutput::erasepage(const ClrComp& inColour) {
    mPageColour = inColour;
    flags &= ~(kMarked | kShown);
    if (AABuffer* theBuffer = buffer()) {
        theBuffer->erase(&mPageColour, nullptr, nullptr);
        theBuffer->emptyDirty();
    }
    mClipRegion.reset();
    mRegionClip.reset();
}

// Passes a copy, because the other form assigns its argument to mPageColour and would otherwise be
// assigning the member to itself.
void RasDeviceOutput::erasepage() { erasepage(ClrComp(mPageColour)); }

void RasDeviceOutput::compositeBackdrop(const ClrComp& inBackdrop, const int32_t* inSize) {
    if (AABuffer* theBuffer = buffer()) theBuffer->compositeBackdrop(inBackdrop, inSize);
}

// Changes no pixels: the colour takes effect the next time the page is erased to mPageColour.
void RasDeviceOutput::setBackdrop(const ClrComp& inBackdrop) {
    mPageColour = inBackdrop;
    flags |= kBackdropSet;
}

bool RasDeviceOutput::smoothsVectors() const { return mPainters && (mPainters->flags & RasPainters::kVectorAA); }

void RasDeviceOutput::fillTouchedPixels() {
    if (mPainters && mRaster) mPainters->fillTouchedPixels(&mRaster->window);
}

// Returns 0 for the identity and 1 otherwise. The matrix is the one the raster was opened with,
// without any band shift.
int RasDeviceOutput::getDefaultMatrix(QPSMatrix& outM) {
    outM = mDefault;
    return mDefault.isIdent() ? 0 : 1;
}

// Points at the live window, not a copy, so setBandOrigin changes what the caller sees. The
// pointer is good for as long as the raster is.
DevClipRect* RasDeviceOutput::getCC() { return mRaster ? &mRaster->window : nullptr; }

// A row outside the page, or a device without a buffer, gives 0 and leaves outRow untouched.
int RasDeviceOutput::getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) {
    AABuffer* theBuffer = buffer();
    if (!theBuffer || inRow < 0 || inRow >= pageHeight()) return 0;
    const int theRange[2] = {inColumns[0], inColumns[1]};
    return theBuffer->getAlphaScanBuffer8(inRow, theRange, outRow);
}
