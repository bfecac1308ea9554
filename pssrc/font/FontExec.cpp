#include "pssrc/font/FontExec.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/gstate/GStateStack.h"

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
    outItem.reset();
    font->context().message("FontExec::renderGlyph is not available for this font");
    return PSError::noerror;
}

CharCodeReader* FontExec::makeCodeReader(const uint8_t* inBytes, int32_t inLength) { return new ByteCodeReader(inBytes, inLength); }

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

GlyphProcedureState::GlyphProcedureState(FontExec& inExec)
    : mStack(GStateStack::of(inExec.font->context())), mDepth(mStack.depth()), mError(mStack.gsave()) {
    if (mError != PSError::noerror) return;
    PSContext& theContext = inExec.font->context();
    GraphicsState& theState = mStack.current();
    theState.ctm = inExec.glyphToDevice();
    theState.path = Ref<PSPath>(new PSPath(&theContext));
    if (!(inExec.show->showFlags() & (ShowState::kFillGlyphs | ShowState::kStrokeGlyphs))) {
        SubPath theNothing(&theContext);
        theState.clipWithPath(theNothing, false);
    }
}

GlyphProcedureState::~GlyphProcedureState() {
    while (mStack.depth() > mDepth) {
        const int theBefore = mStack.depth();
        mStack.grestore();
        if (mStack.depth() == theBefore) break;
    }
}
