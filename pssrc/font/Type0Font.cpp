#include "pssrc/font/Type0Font.h"

#include <memory>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/CIDWidths.h"
#include "pssrc/font/CMap.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/font/ShowState.h"

namespace {

using fontsupport::truncated;

bool entry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror;
}

class Type0Dict final : public FontDict {
public:
    Type0Dict(PSContext& ioContext, const PSObject& inDict);
    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    // The widths of a PDF font come from its CIDFont's W and DW (W2 and DW2 for vertical writing);
    // otherwise from the descendants' glyphs.
    int getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) override;

    int32_t fmapType = 0;
    int32_t escChar = 255;
    int32_t shiftIn = 15;
    int32_t shiftOut = 14;
    int32_t subsWidth = 1;
    std::vector<uint32_t> subsRanges;
    PSObject fontEncoding;  // font numbers -> descendant indices
    PSObject descendants;   // FDepVector
    const CMap* cmap = nullptr;
    std::unique_ptr<CIDWidths> cidWidths;  // a PDF font's

private:
    PSError fail(PSError inError, const char* inMessage) {
        context().message("%s", inMessage);
        return inError;
    }
    PSError read();
};

Type0Dict::Type0Dict(PSContext& ioContext, const PSObject& inDict) : FontDict(ioContext, inDict, "Type0Dict") {
    kind = 0;
    validity = read();
}

PSError Type0Dict::read() {
    PSContext& theContext = context();
    PSObject theValue;
    if (!entry(theContext, dict, "FMapType", theValue) || !theValue.isNumber() || truncated(theValue) < 2 || truncated(theValue) > 9)
        return fail(PSError::rangecheck, "MapType range invalid in Type 0");
    fmapType = truncated(theValue);
    if (!entry(theContext, dict, "Encoding", fontEncoding) || !fontsupport::isArrayLike(fontEncoding))
        return fail(PSError::typecheck, "Encoding invalid in Type 0");
    if (!entry(theContext, dict, "FDepVector", descendants) || !fontsupport::isArrayLike(descendants))
        return fail(PSError::typecheck, "FDepVector invalid in Type 0");
    // Composite descendants are not split again; a font among its own descendants would never end.
    for (int32_t i = 0; i < descendants.mLen; ++i) {
        PSObject theFont, theType;
        if (descendants.element(i, theFont) == PSError::noerror && theFont.type() == OT_DICT && entry(theContext, theFont, "FontType", theType) &&
            theType.isNumber() && truncated(theType) == 0)
            return fail(PSError::invalidfont, "Nested Type 0 fonts are not supported");
    }
    switch (fmapType) {
    case 3:
    case 7:
        if (entry(theContext, dict, "EscChar", theValue) && theValue.isNumber()) escChar = truncated(theValue);
        else dict.dictPutByName(theContext, "EscChar", PSObject::makeInt(escChar));
        break;
    case 6: {
        if (!entry(theContext, dict, "SubsVector", theValue) || theValue.type() != OT_STRING || theValue.mLen < 1)
            return fail(PSError::typecheck, "Invalid SubsVector in Type 0");
        subsWidth = theValue.mValue.bytes[0] + 1;
        if (subsWidth > 4) return fail(PSError::rangecheck, "Invalid SubsVector in Type 0");
        for (int32_t i = 1; i + subsWidth <= theValue.mLen; i += subsWidth)
            subsRanges.push_back(CMap::codeValue(theValue.mValue.bytes + i, subsWidth));
        break;
    }
    case 8:
        if (entry(theContext, dict, "ShiftOut", theValue) && theValue.isNumber()) shiftOut = truncated(theValue);
        else dict.dictPutByName(theContext, "ShiftOut", PSObject::makeInt(shiftOut));
        if (entry(theContext, dict, "ShiftIn", theValue) && theValue.isNumber()) shiftIn = truncated(theValue);
        else dict.dictPutByName(theContext, "ShiftIn", PSObject::makeInt(shiftIn));
        break;
    case 9: {
        PSObject theCodeMap;
        if (!entry(theContext, dict, "CMap", theValue) || theValue.type() != OT_DICT || !entry(theContext, theValue, "CodeMap", theCodeMap) ||
            !(cmap = CMap::of(theCodeMap)))
            return fail(PSError::typecheck, "Invalid CMap in Type 0");
        if (!entry(theContext, dict, "WMode", theValue)) wmode = static_cast<uint8_t>(cmap->wmode);
        break;
    }
    default: break;
    }
    if (!(flags & kOwnMatrix)) fontMatrix = QPSMatrix(MATINIT_Ident);
    return PSError::noerror;
}

int Type0Dict::getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) {
    if (!cidWidths) return 0;
    if (wmode == 1) {
        const int theFlags = cidWidths->verticalMetrics(inGlyph.cid, outMetrics.v, outMetrics.width);
        return (theFlags & (kMetricWidth | kMetricDefaultWidth)) | kMetricVerticalOrigin;
    }
    return cidWidths->width(inGlyph.cid, outMetrics.width);
}

class Type0Exec final : public FontExec {
public:
    Type0Exec(Type0Dict& ioFont) : FontExec(ioFont, "FontType0"), mFont(ioFont), mDescendants(static_cast<size_t>(ioFont.descendants.mLen)) {}
    ~Type0Exec() override {
        for (Descendant& theDescendant : mDescendants) {
            theDescendant.exec.reset();
            delete theDescendant.font;
        }
    }

    std::unique_ptr<CharCodeReader> makeCodeReader(const uint8_t* inBytes, int32_t inLength) override;
    // A descendant's glyphs are kept under its own matrix: descendants sharing a UniqueID (a font and
    // its makefont copy) draw the same glyph at different sizes.
    QPSMatrix cacheMatrix() const override { return mCurrent ? mCurrent->exec->glyphToDevice() : FontExec::cacheMatrix(); }
    GlyphSelector cacheKey(const GlyphSelector& inGlyph) const override {
        return mCurrent ? mCurrent->exec->cacheKey(inGlyph) : FontExec::cacheKey(inGlyph);
    }
    bool placesVertically() const override { return mCurrent && mCurrent->exec->placesVertically(); }
    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override;
    void mark(int inMode) override {
        FontExec::mark(inMode);
        for (Descendant& theDescendant : mDescendants) {
            if (theDescendant.font) theDescendant.font->mark(inMode);
            if (theDescendant.exec) theDescendant.exec->mark(inMode);
        }
    }

    // A vector of the current descendant's glyph space in the composite font's.
    void toCompositeSpace(double* ioVector) const {
        double theVector[2];
        mCurrent->nesting.dmul(ioVector, theVector);
        ioVector[0] = theVector[0];
        ioVector[1] = theVector[1];
    }

    // Completes the selector of a code shown by font number inFont: false when that descendant
    // cannot show (its codes show nothing).
    bool select(int32_t inFont, int32_t inCode, bool inCID, GlyphSelector& outGlyph);
    // Vertical writing by the descendant's CDevProc, else its Metrics2 (a CIDFont without either by the
    // default metrics): the outline moves so that the glyph's vertical origin sits on the current point, and the advance is
    // its w1.
    void placeVertically(const GlyphSelector& inGlyph, GlyphItem& ioItem);

    Type0Dict& mFont;

private:
    struct Descendant {
        FontBase* font = nullptr;
        std::unique_ptr<FontExec> exec;
        QPSMatrix nesting{MATINIT_Ident};
        bool cidKeyed = false;
        bool tried = false;
    };
    Descendant* descendant(int32_t inFont);

    std::vector<Descendant> mDescendants;
    Descendant* mCurrent = nullptr;
};

Type0Exec::Descendant* Type0Exec::descendant(int32_t inFont) {
    PSContext& theContext = mFont.context();
    int32_t theIndex = 0;
    PSObject theElement;
    if (inFont >= 0 && inFont < mFont.fontEncoding.mLen && mFont.fontEncoding.element(inFont, theElement) == PSError::noerror && theElement.isNumber())
        theIndex = truncated(theElement);
    if (theIndex < 0 || static_cast<size_t>(theIndex) >= mDescendants.size()) return nullptr;
    Descendant& theDescendant = mDescendants[static_cast<size_t>(theIndex)];
    if (!theDescendant.tried) {
        theDescendant.tried = true;
        PSObject theDict, theValue;
        if (mFont.descendants.element(theIndex, theDict) != PSError::noerror || theDict.type() != OT_DICT) return nullptr;
        theDescendant.font = makeFont(theContext, theDict);
        if (!theDescendant.font) return nullptr;
        theDescendant.cidKeyed = entry(theContext, theDict, "CIDFontType", theValue);
        // A PDF composite font places every glyph by its own W2 and DW2: its descendants draw their
        // glyphs as in horizontal writing.
        theDescendant.font->wmode = mFont.cidWidths ? 0 : mFont.wmode;
        // Built before it knew the writing mode, the descendant read Metrics; vertically it has Metrics2.
        if (theDescendant.font->wmode == 1) {
            theDescendant.font->metrics = PSObject();
            if (entry(theContext, theDict, "Metrics2", theValue) && theValue.type() == OT_DICT) theDescendant.font->metrics = theValue;
        }
        theDescendant.exec = theDescendant.font->makeExec(*show);
        if (!theDescendant.exec) return nullptr;
        theDescendant.exec->setShow(*show);
        theDescendant.exec->getMatrix(theDescendant.nesting);
        theDescendant.exec->nestIn(theDescendant.nesting);
    }
    return theDescendant.exec ? &theDescendant : nullptr;
}

bool Type0Exec::select(int32_t inFont, int32_t inCode, bool inCID, GlyphSelector& outGlyph) {
    Descendant* theDescendant = descendant(inFont);
    if (!theDescendant) return false;
    outGlyph.clear();
    if (inCID && theDescendant->cidKeyed) {
        outGlyph.value = outGlyph.cid = inCode;
        outGlyph.kind = GlyphSelector::kCID;
        outGlyph.fontId = theDescendant->font->uniqueID;
        // The descendant maps the CID to its glyph (a TrueType font through its CIDMap); a CID its map
        // does not reach draws the .notdef glyph.
        if (theDescendant->font->mapCID(outGlyph) != PSError::noerror) {
            outGlyph.kind = GlyphSelector::kIndex;
            outGlyph.value = 0;
        }
    } else {
        outGlyph.code = inCode & 0xFF;
        if (theDescendant->font->mapCode(outGlyph) != PSError::noerror) return false;
    }
    outGlyph.code = inCode;
    outGlyph.flags |= GlyphSelector::kDefined;
    if (mFont.wmode == 1) outGlyph.flags |= GlyphSelector::kVertical;
    mCurrent = theDescendant;
    return true;
}

PSError Type0Exec::renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) {
    outItem.reset();
    if (!mCurrent) return PSError::noerror;
    mCurrent->font->activeExec = mCurrent->exec.get();
    const PSError theError = mCurrent->exec->renderGlyph(inGlyph, outItem);
    mCurrent->font->activeExec = nullptr;
    if (theError != PSError::noerror) return theError;
    // The widths in the composite font's glyph space: the item's, or those a glyph procedure gave the
    // show (setcachedevice, setcharwidth) when it painted without an item.
    if (outItem) {
        for (double* theWidth : {outItem->w0, outItem->w1, outItem->sideBearing}) toCompositeSpace(theWidth);
        if (mFont.wmode == 1) placeVertically(inGlyph, *outItem);
    } else if (ShowState::GlyphMetrics& theMetrics = show->glyphMetrics(); !theMetrics.fromFont) {
        for (double* theWidth : {theMetrics.w0, theMetrics.w1}) toCompositeSpace(theWidth);
    }
    return PSError::noerror;
}

void Type0Exec::placeVertically(const GlyphSelector& inGlyph, GlyphItem& ioItem) {
    // The show places glyphs by the composite font's own vertical origins (they are not the glyph's).
    if (placesVertically() || show->glyphMetrics().fontOrigin) return;
    FontMetrics theMetrics;
    double theV[2];
    if (ioItem.hasVerticalOrigin) {
        // The CDevProc's vertical origin; its w1 is the item's already.
        theV[0] = ioItem.verticalOrigin[0];
        theV[1] = ioItem.verticalOrigin[1];
        toCompositeSpace(theV);
    } else if (mCurrent->font->getMetrics(inGlyph, theMetrics) & kMetricVerticalOrigin) {
        ioItem.w1[0] = theMetrics.w1x;
        ioItem.w1[1] = theMetrics.width;
        theV[0] = theMetrics.v[0];
        theV[1] = theMetrics.v[1];
        toCompositeSpace(ioItem.w1);
        toCompositeSpace(theV);
    } else if (mCurrent->cidKeyed) {
        // Without Metrics2 a CIDFont's glyph advances one em down and hangs from the point half its
        // width across and 0.88 em above its horizontal origin (the composite font's space: em 1).
        ioItem.w1[0] = 0;
        ioItem.w1[1] = -1;
        theV[0] = ioItem.w0[0] / 2;
        theV[1] = 0.88;
    } else {
        return;
    }
    const double theBack[2] = {-theV[0], -theV[1]};
    double theShift[2];
    show->renderMatrix().dmul(theBack, theShift);
    QPSMatrix theMove(1.0, 0.0, 0.0, 1.0, theShift[0], theShift[1], 0);
    theMove.setFlags();
    ioItem.outline.transform(theMove);
}

// FMapType 2 to 8: the codes of the string's bytes and the font numbers the mapping gives them.
class Type0CodeReader final : public CharCodeReader {
public:
    Type0CodeReader(Type0Exec& ioExec, const uint8_t* inBytes, int32_t inLength) : mExec(ioExec), mBytes(inBytes), mLength(inLength) {}

    int next(GlyphSelector& ioGlyph) override {
        const Type0Dict& theDict = mExec.mFont;
        for (;;) {
            if (mPosition >= mLength) return 1;
            const int32_t theLeft = mLength - mPosition;
            const uint8_t* b = mBytes + mPosition;
            int32_t theNumber = mEscFont, theCode = 0;
            switch (theDict.fmapType) {
            case 2:
                if (theLeft < 2) return 2;
                theNumber = b[0], theCode = b[1], mPosition += 2;
                break;
            case 3:
            case 7:
                if (b[0] == theDict.escChar) {
                    if (theLeft < 2) return 2;
                    if (theDict.fmapType == 7 && b[1] == theDict.escChar) {
                        if (theLeft < 3) return 2;
                        mEscFont = b[2] + 256, mPosition += 3;
                    } else {
                        mEscFont = b[1], mPosition += 2;
                    }
                    continue;
                }
                theCode = b[0], ++mPosition;
                break;
            case 4: theNumber = b[0] >> 7, theCode = b[0] & 0x7F, ++mPosition; break;
            case 5:
                if (theLeft < 2) return 2;
                theNumber = b[0] * 2 + (b[1] >> 7), theCode = b[1] & 0x7F, mPosition += 2;
                break;
            case 6: {
                if (theLeft < theDict.subsWidth) return 2;
                uint32_t theValue = CMap::codeValue(b, theDict.subsWidth);
                mPosition += theDict.subsWidth;
                // The ranges follow each other from code 0: the font number is the range the code
                // falls into, the character code its offset there.
                theNumber = 0;
                for (const uint32_t theSize : theDict.subsRanges) {
                    if (theValue < theSize) break;
                    theValue -= theSize;
                    ++theNumber;
                }
                if (theValue > 255) {
                    theDict.context().message("Charcode > 255 in Type 0");
                    return 2;
                }
                theCode = static_cast<int32_t>(theValue);
                break;
            }
            default:
                if (b[0] == theDict.shiftIn || b[0] == theDict.shiftOut) {
                    mEscFont = b[0] == theDict.shiftOut ? 1 : 0;
                    ++mPosition;
                    continue;
                }
                theCode = b[0], ++mPosition;
                break;
            }
            if (mExec.select(theNumber, theCode, false, ioGlyph)) return 0;
        }
    }

private:
    Type0Exec& mExec;
    const uint8_t* mBytes;
    int32_t mLength;
    int32_t mPosition = 0;
    int32_t mEscFont = 0;  // the font number of the escape and shift mappings
};

// FMapType 9: codes through the CMap; a code outside the code space or without a CID ends the string.
class CMapCodeReader final : public CharCodeReader {
public:
    CMapCodeReader(Type0Exec& ioExec, const uint8_t* inBytes, int32_t inLength) : mExec(ioExec), mBytes(inBytes), mLength(inLength) {}

    int next(GlyphSelector& ioGlyph) override {
        const CMap& theCMap = *mExec.mFont.cmap;
        for (;;) {
            if (mPosition >= mLength) return 1;
            uint32_t theValue = 0;
            int theLength = 0;
            int32_t theFont = 0, theCID = 0;
            if (!theCMap.matchCodeSpace(mBytes + mPosition, mLength - mPosition, theValue, theLength, theFont)) return 1;
            if (!theCMap.lookupCID(theValue, theLength, theCID, theFont)) return 1;
            mPosition += theLength;
            if (mExec.select(theFont, theCID, true, ioGlyph)) {
                ioGlyph.code = static_cast<int32_t>(theValue);
                return 0;
            }
        }
    }

private:
    Type0Exec& mExec;
    const uint8_t* mBytes;
    int32_t mLength;
    int32_t mPosition = 0;
};

std::unique_ptr<CharCodeReader> Type0Exec::makeCodeReader(const uint8_t* inBytes, int32_t inLength) {
    if (mFont.fmapType == 9) return std::make_unique<CMapCodeReader>(*this, inBytes, inLength);
    return std::make_unique<Type0CodeReader>(*this, inBytes, inLength);
}

std::unique_ptr<FontExec> Type0Dict::makeExec(ShowState&) { return std::make_unique<Type0Exec>(*this); }

}  // namespace

std::unique_ptr<FontBase> makeType0Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<Type0Dict>(ioContext, inDict); }

FontBase* makePDFType0Font(PSContext& ioContext, const PSObject& inDict, const PSObject& inCIDFont) {
    // The widths are read before the font object exists: reading an indirect value runs the object
    // reader, whose reclaim would free a font object nothing holds yet.
    auto theWidths = std::make_unique<CIDWidths>(ioContext, inCIDFont);
    auto* theFont = new Type0Dict(ioContext, inDict);
    if (theFont->validity == PSError::noerror) theFont->cidWidths = std::move(theWidths);
    return theFont;
}
