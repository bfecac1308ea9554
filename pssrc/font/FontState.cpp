/*
 * Hangs one font state on each context and builds its finder, engine and name table when first
 * asked for. Text objects form a stack split by mTextFloor: begin, current and end touch only
 * entries at or above it, and GlyphTextScope raises it around a glyph procedure.
 */
#include "pssrc/font/FontState.h"

#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FreeTypeEngine.h"
#include "pssrc/font/GlyphNameTable.h"

FontState& FontState::of(PSContext& ioContext) {
    if (ContextPart* thePart = ioContext.fonts()) return static_cast<FontState&>(*thePart);
    auto theState = std::make_unique<FontState>(ioContext);
    FontState& theResult = *theState;
    ioContext.setFonts(std::move(theState));
    return theResult;
}

// Members initialise in declaration order, mCache before mContext, so the cache parameters must
// come from the argument.
FontState::FontState(PSContext& ioContext) : mCache(ioContext.fontCacheParams()), mContext(ioContext) {}

// Defined here because the unique_ptr members need their complete types to be destroyed.
FontState::~FontState() = default;

FontFinder& FontState::finder() {
    if (!mFinder) mFinder = std::make_unique<FontFinder>(mContext);
    return *mFinder;
}

FreeTypeEngine& FontState::freeType() {
    if (!mFreeType) mFreeType = std::make_unique<FreeTypeEngine>(mContext);
    return *mFreeType;
}

const GlyphNameTable& FontState::glyphNames() {
    if (!mGlyphNames) mGlyphNames = std::make_unique<GlyphNameTable>(mContext);
    return *mGlyphNames;
}

FontState::TextObject& FontState::beginTextObject() {
    // With two objects and a floor of 2, the top one belongs to an outer show, so a third is
    // pushed.
    if (mTextObjects.size() <= mTextFloor || mTextObjects.back()->open) mTextObjects.push_back(std::make_unique<TextObject>());
    TextObject& theObject = *mTextObjects.back();
    theObject.open = true;
    theObject.textMatrix = QPSMatrix(MATINIT_Ident);
    theObject.lineMatrix = QPSMatrix(MATINIT_Ident);
    theObject.show.reset();
    return theObject;
}

FontState::TextObject* FontState::currentTextObject() {
    return mTextObjects.size() > mTextFloor && mTextObjects.back()->open ? mTextObjects.back().get() : nullptr;
}

void FontState::endTextObject() {
    if (mTextObjects.size() > mTextFloor) mTextObjects.pop_back();
}

FontState::GlyphTextScope::GlyphTextScope(FontState& ioFonts) : mFonts(ioFonts), mOuterFloor(ioFonts.mTextFloor) {
    mFonts.mTextFloor = mFonts.mTextObjects.size();
}

FontState::GlyphTextScope::~GlyphTextScope() {
    // This can only shrink the stack, since endTextObject stops at the floor.
    mFonts.mTextObjects.resize(mFonts.mTextFloor);
    mFonts.mTextFloor = mOuterFloor;
}
