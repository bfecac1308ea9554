#include "pssrc/font/Type2Font.h"

#include <string>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CFFFontSet.h"
#include "pssrc/font/CharstringFont.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/font/Type2Charstring.h"
#include "pssrc/geom/PSPath.h"

namespace {

class Type2Dict final : public FontDict {
public:
    Type2Dict(PSContext& ioContext, const PSObject& inDict) : FontDict(ioContext, inDict, "Type2Dict") {
        kind = 2;
        // The dictionary's Implementation keeps the parsed font alive as long as the dictionary.
        cff = cffFontOf(ioContext, dict);
        if (!cff) return;
        if (!cff->cidKeyed() && !(flags & kEncodingLoaded)) loadEncoding();
        validity = PSError::noerror;
    }
    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    // A name-keyed CFF program serving as a CIDFont (a PDF CIDFontType0 descendant) draws CID n as its
    // glyph n.
    PSError mapCID(GlyphSelector& ioGlyph) override {
        if (ioGlyph.kind == GlyphSelector::kCID && !cff->cidKeyed()) ioGlyph.kind = GlyphSelector::kIndex;
        return PSError::noerror;
    }

    const CFFFont* cff = nullptr;
};

class Type2Exec final : public FontExec, private Type1Host {
public:
    explicit Type2Exec(Type2Dict& ioFont) : FontExec(ioFont, "FontType2"), mFont(ioFont), mInterpreter(ioFont.context(), *ioFont.cff) {}

    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override {
        outItem.reset();
        PSContext& theContext = mFont.context();
        const CFFFont& theCFF = *mFont.cff;
        int32_t theGlyph = 0;
        if (inGlyph.kind == GlyphSelector::kCID) {
            theGlyph = theCFF.glyphOfCID(static_cast<uint32_t>(inGlyph.value));
        } else if (inGlyph.kind == GlyphSelector::kIndex) {
            theGlyph = inGlyph.value;
        } else if (inGlyph.kind == GlyphSelector::kName && inGlyph.name) {
            char theName[256];
            PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false).getNameText(theName, sizeof theName);
            theGlyph = theCFF.glyphOfName(theName);
        }
        // A glyph the font lacks is drawn as glyph 0 (.notdef, CID 0).
        if (theGlyph < 0 || static_cast<uint32_t>(theGlyph) >= theCFF.glyphCount()) theGlyph = 0;
        const QPSMatrix theMatrix = renderMatrix();
        if (!mSetUp || !theMatrix.isSameScale(mSetupMatrix)) {
            Type1ShowSetup theSetup;
            theSetup.toDevice = theMatrix;
            theSetup.hinting = false;
            theSetup.wmode = mFont.wmode;
            for (int i = 0; i < 4; ++i) theSetup.fontBBox[i] = mFont.bbox[i];
            mInterpreter.setShow(theSetup);
            mSetupMatrix = theMatrix;
            mSetUp = true;
        }
        mPath = makeRef<PSPath>(&theContext);
        Type1GlyphInfo theInfo;
        PSError theError = mInterpreter.runGlyph(static_cast<uint32_t>(theGlyph), *this, theInfo);
        if (theError == PSError::noerror && inGlyph.kind == GlyphSelector::kCID)
            theError = applyCDevProc(*show, mFont, PSObject::makeInt(inGlyph.value), *mPath, theMatrix, theInfo);
        if (theError != PSError::noerror) return theError;
        outItem = outlineGlyphItem(theContext, mPath, theInfo);
        return PSError::noerror;
    }

private:
    PSPath& outlinePath() override { return *mPath; }
    // Type 2 charstrings run no PostScript.
    PSError runProcedure(const PSObject&) override { return PSError::undefined; }

    Type2Dict& mFont;
    Type2Interpreter mInterpreter;
    QPSMatrix mSetupMatrix{MATINIT_Zero};
    bool mSetUp = false;
    Ref<PSPath> mPath;
};

std::unique_ptr<FontExec> Type2Dict::makeExec(ShowState&) { return std::make_unique<Type2Exec>(*this); }

}  // namespace

std::unique_ptr<FontBase> makeType2Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<Type2Dict>(ioContext, inDict); }
