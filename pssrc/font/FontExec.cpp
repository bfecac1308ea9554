/*
 * Gives font executors their default behaviour and provides the temporary graphics state a glyph
 * procedure runs in. setShow has to come first, since the two matrix methods start from the show's
 * matrix and add the nesting of a composite font's descendant. GlyphProcedureState saves the
 * graphics state when it is made and restores it when it ends; in between, its user checks
 * error(), runs the procedure and asks glyph() for the result.
 */
#include "pssrc/font/FontExec.h"

#include <algorithm>
#include <cstdint>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/CPoly.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/raster/AABuffer.h"

int FontExec::setShow(ShowState& ioShow) {
    show = &ioShow;
    return 1;
}

void FontExec::prepareGlyph(int32_t) {}

void FontExec::getMatrix(QPSMatrix& outMatrix) const {
    if (font->flags & FontBase::kOwnMatrix) outMatrix = font->fontMatrix;
    else outMatrix = QPSMatrix(MATINIT_Ident);
}

PSError FontExec::renderGlyph(const GlyphSelector&, Ref<GlyphItem>& outItem) {
    // The null item together with noerror lets the show go on as if the glyph drew nothing.
    outItem.reset();
    font->context().message("FontExec::renderGlyph is not available for this font");
    return PSError::noerror;
}

std::unique_ptr<CharCodeReader> FontExec::makeCodeReader(const uint8_t* inBytes, int32_t inLength) {
    return std::make_unique<ByteCodeReader>(inBytes, inLength);
}

void FontExec::mark(int inMode) { font->mark(inMode); }

QPSMatrix FontExec::renderMatrix() const {
    QPSMatrix theMatrix = show->renderMatrix();
    if (mNested) theMatrix.concat(mNesting);
    return theMatrix;
}

QPSMatrix FontExec::glyphToDevice() const {
    QPSMatrix theMatrix = show->glyphToDevice();
    if (mNested) theMatrix.concat(mNesting);
    return theMatrix;
}

// The depth is read before the gsave and the outer floor before it is replaced; the destructor
// needs both old values.
GlyphProcedureState::GlyphProcedureState(FontExec& inExec)
    : mExec(inExec), mStack(GStateStack::of(inExec.font->context())), mDepth(mStack.depth()), mError(mStack.gsave()),
      mOuterFloor(FontState::of(inExec.font->context()).glyphStateFloor()) {
    if (mError != PSError::noerror) return;
    PSContext& theContext = inExec.font->context();
    FontState::of(theContext).glyphStateFloor() = mStack.depth();
    GraphicsState& theState = mStack.current();
    theState.ctm = inExec.glyphToDevice();
    theState.path = makeRef<PSPath>(&theContext);
    // Clipping to an empty path keeps the procedure from painting when the show neither fills nor
    // strokes.
    if (!(inExec.show->showFlags() & (ShowState::kFillGlyphs | ShowState::kStrokeGlyphs))) {
        SubPath theNothing(&theContext);
        theState.clipWithPath(theNothing, false);
    }
    if (inExec.show->showFlags() & ShowState::kCollectOutlines) {
        // The path is shared with the graphics state, so the collected shapes outlive the
        // grestore.
        mPainted = makeRef<PSPath>(&theContext);
        theState.clipPath = mPainted;
    }
}

GlyphProcedureState::~GlyphProcedureState() {
    FontState::of(mExec.font->context()).glyphStateFloor() = mOuterFloor;
    while (mStack.depth() > mDepth) {
        const int theBefore = mStack.depth();
        mStack.grestore();
        // A grestore that no longer lowers the depth would otherwise loop forever here.
        if (mStack.depth() == theBefore) break;
    }
}

Ref<GlyphItem> GlyphProcedureState::glyph() const {
    ShowState& theShow = *mExec.show;
    auto theItem = makeRef<GlyphItem>(&mExec.font->context());
    const ShowState::GlyphMetrics& theMetrics = theShow.glyphMetrics();
    std::copy(theMetrics.w0, theMetrics.w0 + 2, theItem->w0);
    std::copy(theMetrics.w1, theMetrics.w1 + 2, theItem->w1);
    const Ref<CachedItem> theRaster = theShow.takeCachedRaster();
    if (theRaster && theRaster->kind == CachedItem::kRaster) {
        const AABuffer* theBuffer = static_cast<const CachedRaster&>(*theRaster).buffer.get();
        // Multiplied in 64 bits and capped below: 100 row bytes by 50 rows gives 5000, so the item
        // counts 5256 bytes.
        const int64_t theBytes = theBuffer ? int64_t{theBuffer->rowBytes} * theBuffer->height : 0;
        theItem->bytes = static_cast<int32_t>(std::min<int64_t>(256 + theBytes, INT32_MAX));
        theItem->raster = theRaster;
    } else if (theRaster && (theRaster->kind & CachedItem::kOutline)) {
        // An outline a callback host caches: nine bytes a point (two floats and a flag).
        const CPoly* theOutline = static_cast<const PathItem&>(*theRaster).outline.get();
        theItem->bytes = static_cast<int32_t>(std::min<int64_t>(256 + (theOutline ? int64_t{theOutline->count} * 9 : 0), INT32_MAX));
        theItem->raster = theRaster;
    }
    // Without a raster or outline the item holds just widths, so there is no drawing to keep.
    theItem->cacheable = theItem->raster.get() != nullptr;
    if (mPainted) theShow.collectShapes(*mPainted->root);
    return theItem;
}
