#include "pssrc/font/Type3Font.h"

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontTypes.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"

FontBase* makeType3Font(PSContext& ioContext, const PSObject& inDict) { return new FontType3Dict(ioContext, inDict); }

FontType3Dict::FontType3Dict(PSContext& ioContext, const PSObject& inDict) : FontDict(ioContext, inDict, "FontType3Dict") {
    kind = 3;
    if (dict.dictGetByName(ioContext, "BuildChar", buildChar) != PSError::noerror) {
        validity = PSError::undefined;
        return;
    }
    if (dict.dictGetByName(ioContext, "BuildGlyph", buildGlyph) != PSError::noerror) buildGlyph = PSObject();
    if (!(flags & kEncodingLoaded)) loadEncoding();
    validity = PSError::noerror;
}

FontExec* FontType3Dict::makeExec(ShowState&) { return new Type3Exec(*this); }

void FontType3Dict::mark(int inMode) {
    FontDict::mark(inMode);
    buildChar.mark(context(), inMode);
    buildGlyph.mark(context(), inMode);
}

bool Type3Exec::codeOf(const GlyphSelector& inGlyph, int32_t& outCode) const {
    for (int32_t i = 0; i < 256; ++i) {
        const GlyphSelector& theEntry = mFont.encoding[i];
        if (theEntry.kind == inGlyph.kind && theEntry.name == inGlyph.name && theEntry.value == inGlyph.value &&
            theEntry.fontId == inGlyph.fontId) {
            outCode = i;
            return true;
        }
    }
    PSObject theNotdef;
    theNotdef.makeName(mFont.context(), ".notdef", TextStorage::Static);
    for (int32_t i = 0; i < 256; ++i) {
        const GlyphSelector& theEntry = mFont.encoding[i];
        if (theEntry.kind == GlyphSelector::kName && theEntry.name == theNotdef.mValue.name) {
            outCode = i;
            return true;
        }
    }
    return false;
}

PSError Type3Exec::renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) {
    outItem.reset();
    PSContext& theContext = mFont.context();
    Interpreter& theInterp = theContext.interpreter();
    PSObject theOperand;
    const PSObject* theProc = &mFont.buildGlyph;
    if (!mFont.buildGlyph.isNull()) {
        theOperand = inGlyph.kind == GlyphSelector::kName && inGlyph.name ? PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false)
                                                                          : PSObject::makeInt(inGlyph.value);
    } else {
        // A shown code goes to BuildChar as it is; a glyph shown by name takes the code of its encoding.
        int32_t theCode = inGlyph.code;
        if (show->kind() == ShowState::kGlyphshow && !codeOf(inGlyph, theCode)) return PSError::invalidfont;
        theOperand = PSObject::makeInt(theCode);
        theProc = &mFont.buildChar;
    }
    const GlyphProcedureState theState(*this);
    if (theState.error() != PSError::noerror) return theState.error();
    const PSObject theFontDict = mFont.dict;
    const PSObject theProcedure = *theProc;
    const RootGuard theGuard(theContext, &theProcedure, 1);
    if (!theInterp.push(theFontDict) || !theInterp.push(theOperand)) return PSError::stackoverflow;
    theInterp.execute(theProcedure);
    return PSError::noerror;
}
