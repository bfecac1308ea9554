#include "pssrc/font/Type3Font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/font/FontTypes.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/pdf/PDFState.h"

namespace {

// The name of the error the last stopped run met ($error's errorname), or empty.
std::string lastErrorName(PSContext& ioContext) {
    PSObject theName;
    if (ioContext.interpreter().wellKnown(WellKnown::DollarError).dictGetByName(ioContext, "errorname", theName) != PSError::noerror ||
        theName.type() != OT_NAME)
        return {};
    char theText[64];
    return std::string(theText, std::min(theName.getNameText(theText, sizeof theText), sizeof theText - 1));
}

// Runs a glyph's content stream. An error passes over the operator it stands in, as one in a page's
// content does: the glyph goes on, and so does the string that shows it. An error that read nothing
// more ends the glyph (noerror, no glyph). A job cut off (its deadline, its memory cap, a stop) or a
// limit met (glyphs showing glyphs too deep) ends the show with the error.
PSError runGlyphContent(PSContext& ioContext, const PSObject& inContent, bool& outDone) {
    Interpreter& theInterp = ioContext.interpreter();
    outDone = false;
    if (inContent.type() != OT_FILE || !inContent.mValue.stream) {
        outDone = theInterp.execute(inContent);
        return PSError::noerror;
    }
    CPSStream& theStream = *inContent.mValue.stream;
    ObjStack& theOperands = theInterp.operands();
    const int32_t theBase = theOperands.depth();
    for (int64_t theErrorAt = -1;;) {
        if (theInterp.executeStopped(inContent)) {
            outDone = true;
            return PSError::noerror;
        }
        if (theInterp.failed() || theInterp.jobEnded()) return PSError::noerror;
        const std::string theError = lastErrorName(ioContext);
        if (theError == "timeout") return PSError::timeout;
        if (theError == "VMerror") return PSError::VMerror;
        if (theError == "limitcheck") return PSError::limitcheck;  // glyphs nested too deep, among others
        const int64_t thePosition = theStream.position();
        if (theOperands.depth() > theBase) theOperands.pop(theOperands.depth() - theBase);
        if (thePosition <= theErrorAt) return PSError::noerror;
        if (theErrorAt < 0) ioContext.message("An error in a glyph's content (/%s): the operator was passed over", theError.c_str());
        theErrorAt = thePosition;
    }
}

}  // namespace

std::unique_ptr<FontBase> makeType3Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<FontType3Dict>(ioContext, inDict); }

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

std::unique_ptr<FontExec> FontType3Dict::makeExec(ShowState&) { return std::make_unique<Type3Exec>(*this); }

void FontType3Dict::mark(int inMode) {
    FontDict::mark(inMode);
    buildChar.mark(context(), inMode);
    buildGlyph.mark(context(), inMode);
}

Type3Exec::Type3Exec(FontType3Dict& ioFont) : FontExec(ioFont, "FontType3"), mFont(ioFont) {
    PSObject theNotdef;
    theNotdef.makeName(ioFont.context(), ".notdef", TextStorage::Static);
    mNotdef = theNotdef.mValue.name;
}

bool Type3Exec::codeOf(const GlyphSelector& inGlyph, int32_t& outCode) const {
    outCode = inGlyph.code;
    if (show->kind() != ShowState::kGlyphshow) return true;
    for (int32_t i = 0; i < 256; ++i) {
        const GlyphSelector& theEntry = mFont.encoding[i];
        if (theEntry.kind == inGlyph.kind && theEntry.name == inGlyph.name && theEntry.value == inGlyph.value &&
            theEntry.fontId == inGlyph.fontId) {
            outCode = i;
            return true;
        }
    }
    for (int32_t i = 0; i < 256; ++i) {
        const GlyphSelector& theEntry = mFont.encoding[i];
        if (theEntry.kind == GlyphSelector::kName && theEntry.name == mNotdef) {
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
        int32_t theCode = 0;
        if (!codeOf(inGlyph, theCode)) return PSError::invalidfont;
        theOperand = PSObject::makeInt(theCode);
        theProc = &mFont.buildChar;
    }
    const GlyphProcedureState theState(*this);
    if (theState.error() != PSError::noerror) return theState.error();
    const PSObject theFontDict = mFont.dict;
    const PSObject theProcedure = *theProc;
    const RootGuard theGuard(theContext, &theProcedure, 1);
    if (!theInterp.push(theFontDict) || !theInterp.push(theOperand)) return PSError::stackoverflow;
    if (theInterp.execute(theProcedure)) outItem = theState.glyph();
    return PSError::noerror;
}

GlyphSelector Type3Exec::cacheKey(const GlyphSelector& inGlyph) const {
    if (!mFont.buildGlyph.isNull() || (inGlyph.kind == GlyphSelector::kName && inGlyph.name != mNotdef)) return inGlyph;
    GlyphSelector theKey = inGlyph;
    theKey.name = nullptr;
    theKey.kind = GlyphSelector::kNone;
    codeOf(inGlyph, theKey.value);
    return theKey;
}

namespace {

class Type3PDFDict final : public FontDict {
public:
    Type3PDFDict(PSContext& ioContext, const PSObject& inCharProcs, const PSObject& inResources, const PSObject& inMatrix,
                 const std::array<double, 256>& inWidths);
    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    // A code advances by its Widths entry, a glyph-space number the show takes through the FontMatrix
    // (so a FontMatrix other than 0.001 does not shrink the advances to nothing), whatever its d0 or d1
    // declares, as the peers advance it; a code the Widths leave out advances by its d0 or d1.
    int getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) override;
    void mark(int inMode) override {
        FontDict::mark(inMode);
        charProcs.mark(context(), inMode);
        resources.mark(context(), inMode);
    }
    // The glyph's key in CharProcs: its name, or its value as an integer.
    static PSObject procedureKey(const GlyphSelector& inGlyph) {
        return inGlyph.kind == GlyphSelector::kName && inGlyph.name ? PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false)
                                                                     : PSObject::makeInt(inGlyph.value);
    }

    PSObject charProcs;
    PSObject resources;  // null when the font has none

    // Widths by code, as they stand (glyph space); NaN for a code without an entry.
    std::array<double, 256> widths;
};

// The Widths from FirstChar on, by code.
std::array<double, 256> type3Widths(PSContext& ioContext, const PSObject& inFirstChar, const PSObject& inWidths) {
    std::array<double, 256> theWidths;
    theWidths.fill(std::numeric_limits<double>::quiet_NaN());
    if (!inFirstChar.isNumber() || !fontsupport::isArrayLike(inWidths)) return theWidths;
    const double theFirst = inFirstChar.numberValue();
    for (int32_t i = 0; i < inWidths.mLen; ++i) {
        const double theCode = theFirst + i;
        PSObject theWidth;
        if (!(theCode >= 0 && theCode < 256) || inWidths.get(i, theWidth) != PSError::noerror ||
            resolvePDF(ioContext, theWidth) != PSError::noerror || !theWidth.isNumber())
            continue;
        theWidths[static_cast<size_t>(theCode)] = theWidth.numberValue();
    }
    return theWidths;
}

// The executor "Type3PDF": runs the glyph's content stream as Type3Exec runs BuildChar.
class Type3PDFExec final : public FontExec {
public:
    explicit Type3PDFExec(Type3PDFDict& ioFont) : FontExec(ioFont, "Type3PDF"), mFont(ioFont) {}
    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override;

private:
    Type3PDFDict& mFont;
};

Type3PDFDict::Type3PDFDict(PSContext& ioContext, const PSObject& inCharProcs, const PSObject& inResources, const PSObject& inMatrix,
                           const std::array<double, 256>& inWidths)
    : FontDict(ioContext, PSObject(), "Type3PDFDict"), charProcs(inCharProcs), widths(inWidths) {
    kind = 3;
    if (charProcs.type() != OT_DICT) {
        validity = PSError::undefined;
        return;
    }
    if (inResources.type() == OT_DICT) resources = inResources;
    if (double theSix[6]; fontsupport::readNumbers(inMatrix, theSix, 6)) {
        fontMatrix.set(theSix);
        flags |= kOwnMatrix;
    }
    validity = PSError::noerror;
}

std::unique_ptr<FontExec> Type3PDFDict::makeExec(ShowState&) { return std::make_unique<Type3PDFExec>(*this); }

int Type3PDFDict::getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) {
    if (inGlyph.code < 0 || inGlyph.code > 255 || std::isnan(widths[static_cast<size_t>(inGlyph.code)])) return 0;
    outMetrics.width = widths[static_cast<size_t>(inGlyph.code)];
    return kMetricWidth;
}

PSError Type3PDFExec::renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) {
    outItem.reset();
    PSContext& theContext = mFont.context();
    PSObject theProc;
    if (mFont.charProcs.dictGet(Type3PDFDict::procedureKey(inGlyph), theProc) != PSError::noerror ||
        resolvePDF(theContext, theProc) != PSError::noerror)
        return PSError::noerror;
    const GlyphProcedureState theState(*this);
    if (theState.error() != PSError::noerror) return theState.error();
    // A content stream runs from its start each time the glyph is drawn.
    if (theProc.type() == OT_FILE && theProc.mValue.stream) {
        if (!theProc.mValue.stream->setPosition(0)) return PSError::ioerror;
    }
    theProc.setExec(true);
    const RootGuard theGuard(theContext, &theProc, 1);
    // The glyph's names (fonts, images, graphics states) are the font's Resources while it runs.
    struct ResourceScope {
        PDFState* state;
        ~ResourceScope() {
            if (state) state->popResources();
        }
    } theScope{mFont.resources.type() == OT_DICT ? PDFState::current(theContext) : nullptr};
    if (theScope.state) theScope.state->pushResources(mFont.resources);
    bool theDone = false;
    MV_TRY(runGlyphContent(theContext, theProc, theDone));
    if (theDone) outItem = theState.glyph();
    return PSError::noerror;
}

}  // namespace

FontBase* makePDFType3Font(PSContext& ioContext, const PSObject& inPDFDict) {
    // The values are read before the font object exists: reading an indirect value runs the object
    // reader, whose reclaim would free a font object nothing holds yet.
    const char* const kKeys[] = {"CharProcs", "Resources", "FontMatrix", "FirstChar", "Widths"};
    PSObject theValues[std::size(kKeys)];
    const RootGuard theGuard(ioContext, theValues, std::size(kKeys));
    for (size_t i = 0; i < std::size(kKeys); ++i) {
        if (inPDFDict.type() != OT_DICT || inPDFDict.dictGetByName(ioContext, kKeys[i], theValues[i]) != PSError::noerror ||
            resolvePDF(ioContext, theValues[i]) != PSError::noerror)
            theValues[i] = PSObject();
    }
    const std::array<double, 256> theWidths = type3Widths(ioContext, theValues[3], theValues[4]);
    return new Type3PDFDict(ioContext, theValues[0], theValues[1], theValues[2], theWidths);
}
