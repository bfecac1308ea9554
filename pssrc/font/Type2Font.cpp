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
#include "pssrc/font/Type1Charstring.h"
#include "pssrc/font/Type1Font.h"
#include "pssrc/font/Type2Charstring.h"
#include "pssrc/geom/PSPath.h"

namespace {

// The charstrings of a CFF font of CharstringType 1 as a Type 1 program: Type 1 charstrings stored
// plain (no lenIV bytes), callsubr numbering the font's local Subrs INDEX with no bias (the bias is
// the Type 2 format's), no OtherSubrs procedures (flex and hint replacement are the interpreter's).
class CFFType1Program final : public CharstringProgram {
public:
    explicit CFFType1Program(const CFFFont& inFont) : mFont(inFont) { lenIV = -1; }

    // The glyph whose charstring and Subrs are read next.
    void select(uint32_t inGlyph) { mGlyph = inGlyph; }
    PSError mapCID(const PSObject& inKey) override {
        int32_t theGlyph = -1;
        if (inKey.type() == OT_NAME) {
            char theName[256];
            inKey.getNameText(theName, sizeof theName);
            theGlyph = mFont.glyphOfName(theName);
        } else if (inKey.isInt()) {
            theGlyph = mFont.glyphOfCID(static_cast<uint32_t>(inKey.mValue.i));
        }
        if (theGlyph < 0) return PSError::undefined;
        mGlyph = static_cast<uint32_t>(theGlyph);
        return PSError::noerror;
    }
    bool isGlyphProc(const PSObject&, PSObject&) override { return false; }
    bool getSubr(int32_t, PSObject&) override { return false; }
    bool getOtherSubr(int32_t, PSObject&) override { return false; }
    bool getCharstring(const PSObject&, CharstringBytes& outBytes) override { return bytesOf(mFont.charstring(mGlyph), outBytes); }
    bool getSubrCharstring(int32_t inIndex, int32_t, CharstringBytes& outBytes) override {
        const CFFIndex& theSubrs = mFont.privateFor(mGlyph).subrs;
        if (inIndex < 0 || static_cast<uint32_t>(inIndex) >= theSubrs.count) return false;
        return bytesOf(theSubrs.entry(mFont.set().table(), static_cast<uint32_t>(inIndex)), outBytes);
    }
    void mark(PSContext&, int) const override {}

private:
    // The bytes live in the set's table, which the font dictionary's Implementation keeps.
    static bool bytesOf(std::string_view inBytes, CharstringBytes& outBytes) {
        if (inBytes.empty()) return false;
        outBytes.bytes = reinterpret_cast<const uint8_t*>(inBytes.data());
        outBytes.length = static_cast<int32_t>(inBytes.size());
        return true;
    }

    const CFFFont& mFont;
    uint32_t mGlyph = 0;
};

class Type2Dict final : public FontDict {
public:
    Type2Dict(PSContext& ioContext, const PSObject& inDict) : FontDict(ioContext, inDict, "Type2Dict") {
        kind = 2;
        // The dictionary's Implementation keeps the parsed font alive as long as the dictionary.
        cff = cffFontOf(ioContext, dict);
        if (!cff) return;
        if (cff->charstringType() == 1) type1Program = std::make_unique<CFFType1Program>(*cff);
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
    std::unique_ptr<CFFType1Program> type1Program;  // CharstringType 1 only
};

// The executor of a CFF font: "FontType2" running Type 2 charstrings, "FontType1" running the Type 1
// charstrings of a CharstringType 1 font.
template <class Interpreter>
class CFFExec final : public FontExec, private Type1Host {
public:
    explicit CFFExec(Type2Dict& ioFont);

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
        PSError theError = runGlyph(static_cast<uint32_t>(theGlyph), theInfo);
        if (theError == PSError::noerror && inGlyph.kind == GlyphSelector::kCID)
            theError = applyCDevProc(*show, mFont, PSObject::makeInt(inGlyph.value), *mPath, theMatrix, theInfo);
        if (theError != PSError::noerror) return theError;
        outItem = outlineGlyphItem(theContext, mPath, theInfo);
        return PSError::noerror;
    }

private:
    PSError runGlyph(uint32_t inGlyph, Type1GlyphInfo& outInfo);
    PSPath& outlinePath() override { return *mPath; }
    // CFF charstrings run no PostScript.
    PSError runProcedure(const PSObject&) override { return PSError::undefined; }

    Type2Dict& mFont;
    Interpreter mInterpreter;
    QPSMatrix mSetupMatrix{MATINIT_Zero};
    bool mSetUp = false;
    Ref<PSPath> mPath;
};

template <>
CFFExec<Type2Interpreter>::CFFExec(Type2Dict& ioFont) : FontExec(ioFont, "FontType2"), mFont(ioFont), mInterpreter(ioFont.context(), *ioFont.cff) {}

template <>
CFFExec<Type1Interpreter>::CFFExec(Type2Dict& ioFont)
    : FontExec(ioFont, "FontType1"), mFont(ioFont), mInterpreter(ioFont.context(), *ioFont.type1Program) {}

template <>
PSError CFFExec<Type2Interpreter>::runGlyph(uint32_t inGlyph, Type1GlyphInfo& outInfo) {
    return mInterpreter.runGlyph(inGlyph, *this, outInfo);
}

template <>
PSError CFFExec<Type1Interpreter>::runGlyph(uint32_t inGlyph, Type1GlyphInfo& outInfo) {
    mFont.type1Program->select(inGlyph);
    CharstringBytes theBytes;
    if (!mFont.type1Program->getCharstring(PSObject(), theBytes)) return PSError::noerror;
    return mInterpreter.runGlyph(theBytes, *this, nullptr, outInfo);
}

std::unique_ptr<FontExec> Type2Dict::makeExec(ShowState&) {
    if (type1Program) return std::make_unique<CFFExec<Type1Interpreter>>(*this);
    return std::make_unique<CFFExec<Type2Interpreter>>(*this);
}

}  // namespace

std::unique_ptr<FontBase> makeType2Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<Type2Dict>(ioContext, inDict); }
