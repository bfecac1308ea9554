/*
 * Turns PostScript and PDF font dictionaries into font objects and answers what the show machinery
 * asks of them. makeFont picks a factory by CIDFontType or FontType; the FontDict constructor then
 * reads the dictionary into the encoding table, matrix, box and metrics that the later methods
 * share. For a PDF font, setupPDF runs after construction and lays the PDF encoding, widths,
 * matrix and box over those values. During a show, mapCode copies a selector out of the encoding
 * table and getMetrics takes that selector, including a PDF width stored in it. validateFontDict
 * and makeScaledFont work on dictionaries alone and build no font object.
 */
#include "pssrc/font/FontBase.h"

#include <algorithm>
#include <cstring>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StandardEncodings.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CIDType0Font.h"
#include "pssrc/font/FontTypes.h"
#include "pssrc/font/Type0Font.h"
#include "pssrc/font/Type2Font.h"
#include "pssrc/font/TrueTypeFont.h"
#include "pssrc/pdf/PDFState.h"

using fontsupport::readNumbers;
using fontsupport::truncated;

namespace {

// The text is handed over as static storage, so pass string literals or text that lives as long as
// the name does.
PSObject nameObject(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Static);
    return theName;
}

// Answers false both for a missing key and for an object that is not a dictionary, so callers need
// no type check of their own first.
bool getEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.type() == OT_DICT && inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror;
}

// An entry of a PDF dictionary, an indirect reference resolved.
bool getPDFEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    // A reference that fails to resolve counts as a missing entry, and the caller then takes its
    // default path.
    return getEntry(ioContext, inDict, inKey, outValue) && resolvePDF(ioContext, outValue) == PSError::noerror;
}

// Flags are added to, not replaced, and indexOrWidth is left alone, so the callers clear the entry
// first when nothing of its old content may survive.
void nameSelector(GlyphSelector& outEntry, const PSObject& inName, int32_t inUniqueID) {
    outEntry.name = inName.mValue.name;
    outEntry.value = 0;
    outEntry.kind = GlyphSelector::kName;
    outEntry.flags |= GlyphSelector::kDefined;
    outEntry.fontId = inUniqueID;
}

}  // namespace

// Goes through a temporary 256-element array: fillEncoding writes the names there and the loop
// turns them into selectors. An unknown name or a failed allocation returns before an entry is
// touched, so the previous encoding stays in force.
void setStandardEncoding(PSContext& ioContext, const char* inName, GlyphSelector* outEntries, int32_t inUniqueID) {
    for (const EncodingData& theEncoding : kStandardEncodings) {
        if (std::strcmp(theEncoding.name, inName) != 0) continue;
        PSObject theVector;
        if (PSObject::newArray(ioContext, 256, theVector) != PSError::noerror) return;
        fillEncoding(ioContext, theEncoding, theVector);
        for (int32_t i = 0; i < 256; ++i) {
            PSObject theGlyph;
            // Clearing comes before the name test, so a code without a name in the built-in
            // encoding ends up undefined instead of keeping its old glyph. Widths stored in the
            // entry go as well, which is why setupPDF stores widths after the encoding is settled.
            outEntries[i].clear();
            if (theVector.element(i, theGlyph) == PSError::noerror && theGlyph.type() == OT_NAME)
                nameSelector(outEntries[i], theGlyph, inUniqueID);
        }
        return;
    }
}

// --- FontBase -----------------------------------------------------------------------------------

FontBase::FontBase(PSContext& ioContext, const char* inTypeName) : ExtObject(ioContext, ExtLink::Yes, inTypeName) {
    fontMatrix.setFlags();
}

FontBase::~FontBase() = default;

ShowState* FontBase::activeShowState() const { return activeExec ? activeExec->show : nullptr; }

// The metrics dictionary is a member of this class, so it is marked here. A subclass that adds
// PSObject members marks them in its own override and calls this one too.
void FontBase::mark(int inMode) {
    ExtObject::mark(inMode);
    metrics.mark(context(), inMode);
}

// These defaults describe a font that cannot draw: no executor, no PDF setup, no metrics, and
// undefined for a character code. mapCID instead succeeds and leaves the selector as it is, so a
// font without CIDs need not override it.
std::unique_ptr<FontExec> FontBase::makeExec(ShowState&) { return nullptr; }
int FontBase::setupPDF(const PSObject&, const FontRequest&) { return 0; }
bool FontBase::getCDevProc(PSObject&) const { return false; }
int FontBase::getMetrics(const GlyphSelector&, FontMetrics&) { return 0; }
PSError FontBase::mapCode(GlyphSelector&) { return PSError::undefined; }
PSError FontBase::mapCID(GlyphSelector&) { return PSError::noerror; }
bool FontBase::acceptsEncodingName(const PSObject&) const { return true; }
bool FontBase::usesPDFEncoding() const { return true; }

void FontBase::loadEncoding() {
    setStandardEncoding(context(), "StandardEncoding", encoding, uniqueID);
    flags |= kEncodingLoaded;
}

// --- FontDict -----------------------------------------------------------------------------------

FontDict::FontDict(PSContext& ioContext, const PSObject& inDict, const char* inTypeName)
    : FontBase(ioContext, inTypeName), dict(inDict) {
    // A font given no usable dictionary gets an empty one, so the reads and the dictPut below have
    // something to work on. If even that fails, the constructor leaves with the member defaults
    // and validity still at invalidfont.
    if (dict.type() != OT_DICT || !dict.hasStorage()) {
        if (PSObject::newDict(ioContext, 50, dict) != PSError::noerror) return;
    }
    PSObject theValue;
    // The identity first: encoding entries carry it.
    if (getEntry(ioContext, dict, "UniqueID", theValue) && theValue.isNumber()) {
        uniqueID = truncated(theValue);
    } else {
        uniqueID = FontState::of(ioContext).nextFontIdentity();
        // Stored back so that another font object built from the same dictionary reads this
        // identity instead of drawing a new one; FontCache compares glyphs by selectors that carry
        // it.
        dict.dictPut(ioContext, nameObject(ioContext, "UniqueID"), PSObject::makeInt(uniqueID));
    }
    if (getEntry(ioContext, dict, "Encoding", theValue)) {
        if (theValue.type() == OT_NAME) {
            // A name is looked up among the built-in encodings. One that is not found leaves the
            // entries as they were, yet kEncodingLoaded is still set below.
            char theText[64];
            theValue.getNameText(theText, sizeof theText);
            setStandardEncoding(ioContext, theText, encoding, uniqueID);
        } else {
            encodingFromArray(theValue);
        }
        flags |= kEncodingLoaded;
    }
    double theBox[4];
    if (getEntry(ioContext, dict, "FontBBox", theValue) && readNumbers(theValue, theBox, 4)) std::copy(theBox, theBox + 4, bbox);
    // Settled before the metrics are read, because the writing mode decides between Metrics and
    // Metrics2. A number that does not truncate to 1 means horizontal.
    if (getEntry(ioContext, dict, "WMode", theValue) && theValue.isNumber()) wmode = truncated(theValue) == 1 ? 1 : 0;
    if (getEntry(ioContext, dict, "FontName", theValue) && (theValue.type() == OT_NAME || theValue.type() == OT_STRING)) {
        char theText[kMaxNameLength + 1] = {};
        if (theValue.type() == OT_NAME) theValue.getNameText(theText, sizeof theText);
        else theValue.getCString(theText, sizeof theText);
        fontName = theText;
    }
    if (getEntry(ioContext, dict, "CDevProc", theValue)) cdevProc = theValue;
    // kOwnMatrix is set only when six numbers were read. Otherwise the default 0.001 scale stays,
    // and glyphSpaceWidth, finding the flag unset, gives widths back in text space.
    if (getEntry(ioContext, dict, "FontMatrix", theValue)) {
        double theSix[6];
        if (readNumbers(theValue, theSix, 6)) {
            fontMatrix.set(theSix);
            flags |= kOwnMatrix;
        } else {
            ioContext.message("Invalid Font Matrix");
        }
    }
    if (getEntry(ioContext, dict, wmode == 0 ? "Metrics" : "Metrics2", theValue) && theValue.type() == OT_DICT) metrics = theValue;
}

void FontDict::mark(int inMode) {
    FontBase::mark(inMode);
    dict.mark(context(), inMode);
    cdevProc.mark(context(), inMode);
}

// Overlays the table instead of rebuilding it: codes past the end of the array, and elements that
// are neither name nor number, keep their earlier selector. A number 12 at position 65 makes code
// 65 a kIndex selector with value 12.
void FontDict::encodingFromArray(const PSObject& inArray) {
    const int32_t theCount = std::min<int32_t>(fontsupport::arrayLength(inArray), 256);
    for (int32_t i = 0; i < theCount; ++i) {
        PSObject theElement;
        if (inArray.element(i, theElement) != PSError::noerror) continue;
        if (theElement.type() == OT_NAME) {
            encoding[i].clear();
            nameSelector(encoding[i], theElement, uniqueID);
        } else if (theElement.isNumber()) {
            encoding[i].clear();
            encoding[i].value = truncated(theElement);
            encoding[i].kind = GlyphSelector::kIndex;
            encoding[i].flags |= GlyphSelector::kDefined;
            encoding[i].fontId = uniqueID;
        }
    }
}

bool FontDict::getCDevProc(PSObject& outProc) const {
    if (cdevProc.isNull()) return false;
    outProc = cdevProc;
    return true;
}

// Sources are tried in order: the font's metrics dictionary, the width carried by the selector,
// then the default width. The returned bits tell the caller which fields were filled, and
// kMetricDefaultWidth keeps a fallback width distinguishable from one given for the glyph.
int FontDict::getMetrics(const GlyphSelector& inGlyph, FontMetrics& outMetrics) {
    PSContext& theContext = context();
    if (metrics.type() == OT_DICT) {
        // Glyphs selected by name are looked up under the name, others under their integer value,
        // so an index glyph 12 uses the key 12.
        PSObject theKey = inGlyph.kind == GlyphSelector::kName && inGlyph.name ? PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false)
                                                                                 : PSObject::makeInt(inGlyph.value);
        PSObject theValue;
        if (metrics.dictGet(theKey, theValue) == PSError::noerror) {
            // The shape of the entry decides its meaning: a number is the width, two numbers are
            // side bearing and width, and four depend on the writing mode. In horizontal mode [50
            // 0 600 0] gives sbx 50, sby 0 and width 600, and the fourth number is not used.
            if (theValue.isNumber()) {
                outMetrics.width = theValue.numberValue();
                return kMetricWidth;
            }
            double theNumbers[4];
            if (readNumbers(theValue, theNumbers, 2)) {
                outMetrics.sbx = theNumbers[0];
                outMetrics.width = theNumbers[1];
                return kMetricWidth | kMetricSideBearingX;
            }
            if (readNumbers(theValue, theNumbers, 4)) {
                if (wmode == 1) {
                    // Metrics2: [w1x w1y vx vy].
                    outMetrics.w1x = theNumbers[0];
                    outMetrics.width = theNumbers[1];
                    outMetrics.v[0] = theNumbers[2];
                    outMetrics.v[1] = theNumbers[3];
                    return kMetricWidth | kMetricVerticalOrigin;
                }
                outMetrics.sbx = theNumbers[0];
                outMetrics.sby = theNumbers[1];
                outMetrics.width = theNumbers[2];
                return kMetricWidth | kMetricSideBearingX | kMetricSideBearingY;
            }
            // An entry that exists but has none of these shapes ends the search; the PDF widths
            // below are not consulted for it.
            return 0;
        }
    }
    (void)theContext;
    if (inGlyph.flags & GlyphSelector::kHasIndexOrWidth) {
        outMetrics.width = glyphSpaceWidth(inGlyph.indexOrWidth);
        return kMetricWidth;
    }
    if (flags & kDefaultWidthValid) {
        outMetrics.width = glyphSpaceWidth(defaultWidth);
        return kMetricDefaultWidth;
    }
    return 0;
}

double FontDict::glyphSpaceWidth(int32_t inThousandths) const {
    // PDF widths are thousandths of text space; the show takes widths through the font matrix.
    double theText[2] = {0, 0}, theGlyph[2] = {0, 0};
    theText[wmode == 1 ? 1 : 0] = inThousandths * 0.001;
    if (!(flags & kOwnMatrix) || !fontMatrix.ivdmul(theText, theGlyph)) return theText[wmode == 1 ? 1 : 0];
    return theGlyph[wmode == 1 ? 1 : 0];
}

// A selector already defined passes through unchanged. Otherwise the table entry overwrites the
// whole selector, so the code is saved first and put back after. A code with no glyph still
// returns noerror; its selector simply lacks kDefined.
PSError FontDict::mapCode(GlyphSelector& ioGlyph) {
    if (ioGlyph.flags & GlyphSelector::kDefined) return PSError::noerror;
    if (ioGlyph.code < 0 || ioGlyph.code > 255) return PSError::rangecheck;
    const int32_t theCode = ioGlyph.code;
    ioGlyph = encoding[theCode];
    ioGlyph.code = theCode;
    return PSError::noerror;
}

void FontDict::loadEncoding() {
    PSObject theValue;
    if (getEntry(context(), dict, "Encoding", theValue)) {
        if (fontsupport::isArrayLike(theValue)) {
            // Unlike encodingFromArray this starts from an empty table, so codes past the array's
            // end or with a non-name element become undefined.
            for (GlyphSelector& theEntry : encoding) theEntry.clear();
            const int32_t theCount = std::min<int32_t>(theValue.mLen, 256);
            for (int32_t i = 0; i < theCount; ++i) {
                PSObject theElement;
                if (theValue.element(i, theElement) == PSError::noerror && theElement.type() == OT_NAME)
                    nameSelector(encoding[i], theElement, uniqueID);
            }
        }
    } else {
        // Used when the dictionary has no Encoding at all. An Encoding that is not an array leaves
        // the table alone, since the constructor has already applied a name.
        setStandardEncoding(context(), flags & kSymbolic ? "SymbolEncoding" : "StandardEncoding", encoding, uniqueID);
    }
    flags |= kEncodingLoaded;
}

void FontDict::applyDifferences(const PSObject& inDict) {
    PSContext& theContext = context();
    PSObject theValue;
    // Chooses the base that the differences are laid over: the named BaseEncoding if names are
    // honoured, else the encoding loaded earlier, else a fresh load. Skipping the load when
    // kEncodingLoaded is set keeps what the constructor read.
    if (!(flags & kIgnorePDFEncodingNames) && getPDFEntry(theContext, inDict, "BaseEncoding", theValue) && theValue.type() == OT_NAME) {
        char theText[64];
        theValue.getNameText(theText, sizeof theText);
        setStandardEncoding(theContext, theText, encoding, uniqueID);
    } else if (!(flags & kEncodingLoaded)) {
        loadEncoding();
    }
    if (!getPDFEntry(theContext, inDict, "Differences", theValue) || !fontsupport::isArrayLike(theValue)) return;
    // Numbers set the current code and each name takes it and moves on: [39 /quotesingle 96 /grave
    // /a] fills 39, 96 and 97. Names outside 0 to 255 are dropped but still advance the count, and
    // 64 bits keep that advance from overflowing after a large number.
    int64_t theCode = 0;
    for (int32_t i = 0; i < theValue.mLen; ++i) {
        PSObject theElement;
        if (theValue.element(i, theElement) != PSError::noerror) continue;
        if (theElement.isInt()) {
            theCode = theElement.mValue.i;
        } else if (theElement.type() == OT_NAME) {
            if (theCode >= 0 && theCode < 256) {
                encoding[theCode].clear();
                nameSelector(encoding[theCode], theElement, uniqueID);
            }
            ++theCode;
        }
    }
}

// The order matters: the encoding is settled first, because replacing entries would discard the
// widths that are written into them afterwards.
int FontDict::setupPDF(const PSObject& inPDFDict, const FontRequest& inRequest) {
    PSContext& theContext = context();
    PSObject theValue, theWidths;
    int32_t theFirstChar = 0;
    // An array that is missing or unusable leaves theHasWidths false, and then neither per-code
    // widths nor the default-width flag is set here.
    const bool theHasWidths = getPDFEntry(theContext, inPDFDict, "Widths", theWidths) && fontsupport::isArrayLike(theWidths);
    if (theHasWidths && getPDFEntry(theContext, inPDFDict, "FirstChar", theValue) && theValue.isNumber())
        theFirstChar = truncated(theValue);
    if (usesPDFEncoding()) {
        if (getPDFEntry(theContext, inPDFDict, "Encoding", theValue)) {
            if (theValue.type() == OT_NAME) {
                // A name is skipped when the font ignores or refuses it, and the current encoding
                // then stands. A dictionary still goes to applyDifferences, which applies the same
                // flag to BaseEncoding but not to the differences themselves.
                if (!(flags & kIgnorePDFEncodingNames) && acceptsEncodingName(theValue)) {
                    char theText[64];
                    theValue.getNameText(theText, sizeof theText);
                    setStandardEncoding(theContext, theText, encoding, uniqueID);
                }
            } else if (theValue.type() == OT_DICT) {
                applyDifferences(theValue);
            } else {
                encodingFromArray(theValue);
            }
        }
    } else if (!(flags & kIgnorePDFEncodingNames)) {
        loadEncoding();
    }
    flags |= kEncodingLoaded;
    // DW has priority over the descriptor's missing width. getMetrics uses the value only while
    // kDefaultWidthValid is set.
    if (getPDFEntry(theContext, inPDFDict, "DW", theValue) && theValue.isNumber()) defaultWidth = truncated(theValue);
    else defaultWidth = inRequest.missingWidth;
    // A font with Widths gives the codes they leave out the missing width (0 unless the descriptor
    // says otherwise), not the program's; a Type 3 glyph keeps the width its d0 or d1 gives.
    if (theHasWidths) {
        if (kind != 3) flags |= kDefaultWidthValid;
        bool theStored = false;
        for (int32_t i = 0; i < theWidths.mLen; ++i) {
            // Position i belongs to code FirstChar + i, so with FirstChar 32 the width at 33 is
            // for code 65. The sum is made in 64 bits so that an extreme FirstChar cannot overflow
            // before the range check.
            const int64_t theCode = int64_t{theFirstChar} + i;
            PSObject theWidth;
            if (theCode < 0 || theCode > 255) continue;
            if (theWidths.get(i, theWidth) != PSError::noerror || resolvePDF(theContext, theWidth) != PSError::noerror ||
                !theWidth.isNumber())
                continue;
            GlyphSelector& theEntry = encoding[theCode];
            // A width already in the entry wins, so setting the same font up again does not
            // replace it unless the entry was cleared in between.
            if (theEntry.flags & GlyphSelector::kHasIndexOrWidth) continue;
            theEntry.indexOrWidth = truncated(theWidth);
            theEntry.flags |= GlyphSelector::kHasIndexOrWidth;
            theStored = true;
        }
        if (theStored) flags |= kEncodingCarriesWidths;
    }
    // A matrix in the PDF dictionary replaces the one read at construction; a malformed one is
    // reported and the earlier matrix stays.
    if (getPDFEntry(theContext, inPDFDict, "FontMatrix", theValue)) {
        double theSix[6];
        if (readNumbers(theValue, theSix, 6)) {
            fontMatrix.set(theSix);
            flags |= kOwnMatrix;
        } else {
            theContext.message("Invalid Font QPSMatrix");
        }
    }
    // The request's box replaces the one from FontBBox unconditionally, even when it is all zeros.
    for (int i = 0; i < 4; ++i) bbox[i] = inRequest.bbox[i];
    return 1;
}

// --- the factory and definefont's checks -----------------------------------------------------------

FontBase* makeFont(PSContext& ioContext, const PSObject& inDict) {
    if (inDict.type() != OT_DICT) return nullptr;
    PSObject theValue;
    // Checked before FontType: with an integer CIDFontType present, FontType is not looked at.
    // Values other than 0 and 2 leave theFont null and end in the message below.
    if (getEntry(ioContext, inDict, "CIDFontType", theValue) && theValue.isInt()) {
        std::unique_ptr<FontBase> theFont;
        // CIDFontType 0 with CFF data behind Implementation, or with Type 1 glyph data; 2 over TrueType.
        if (theValue.mValue.i == 0) theFont = cffFontOf(ioContext, inDict) ? makeType2Font(ioContext, inDict) : makeCIDType0Font(ioContext, inDict);
        else if (theValue.mValue.i == 2) theFont = makeCIDType2Font(ioContext, inDict);
        // A factory may return an object whose construction did not succeed, so validity is tested
        // as well as null. The unique_ptr destroys such a font on return.
        if (!theFont || theFont->validity != PSError::noerror) {
            ioContext.message("Invalid CID font dictionary (type %d)", theValue.mValue.i);
            return nullptr;
        }
        return theFont.release();  // its save level keeps it from here
    }
    // Stays -1 when FontType is missing or not a number, which falls to the default case and is
    // reported as unknown type -1.
    int32_t theType = -1;
    if (getEntry(ioContext, inDict, "FontType", theValue) && theValue.isNumber()) theType = truncated(theValue);
    std::unique_ptr<FontBase> theFont;
    switch (theType) {
    case 0: theFont = makeType0Font(ioContext, inDict); break;
    case 1: theFont = makeType1Font(ioContext, inDict); break;
    case 2: theFont = makeType2Font(ioContext, inDict); break;
    case 3: theFont = makeType3Font(ioContext, inDict); break;
    case 42: theFont = makeType42Font(ioContext, inDict); break;
    default: break;
    }
    if (!theFont) {
        ioContext.message("Unknown FontType: %d", theType);
        return nullptr;
    }
    if (theFont->validity != PSError::noerror) {
        ioContext.message("Invalid font dictionary (type %d)", theType);
        return nullptr;
    }
    return theFont.release();  // its save level keeps it from here
}

// The checks run in a fixed order and stop at the first failure, so the message names just that
// one. A non-dictionary gives typecheck without a message.
PSError validateFontDict(PSContext& ioContext, const PSObject& inDict) {
    const auto fail = [&](const char* inMessage) {
        ioContext.message("%s", inMessage);
        return PSError::invalidfont;
    };
    if (inDict.type() != OT_DICT) return PSError::typecheck;
    PSObject theValue;
    if (!getEntry(ioContext, inDict, "FontType", theValue)) return fail("Missing FontType");
    if (!theValue.isNumber()) return fail("FontType not number");
    const int32_t theType = truncated(theValue);
    if (!getEntry(ioContext, inDict, "FontMatrix", theValue)) return fail("Missing FontMatrix");
    double theSix[6];
    if (!readNumbers(theValue, theSix, 6)) return fail("Bad FontMatrix");
    // Type 0 fonts leave here, so the 256-element Encoding and the FontBBox are demanded of the
    // other types only.
    if (theType == 0) return PSError::noerror;
    if (!getEntry(ioContext, inDict, "Encoding", theValue) || !fontsupport::isArrayLike(theValue) || theValue.mLen != 256)
        return fail("Missing FontEncoding");
    if (!getEntry(ioContext, inDict, "FontBBox", theValue)) return fail("Missing FontBBox");
    if (!fontsupport::isArrayLike(theValue)) return fail("Bad FontBBox");
    if (theValue.mLen != 4) return fail("FontBBox wrong size");
    return PSError::noerror;
}

// FontMatrix accumulates while ScaleMatrix holds just the latest matrix. Scaling a 0.001 font by
// 10 and the result by 2 gives a FontMatrix scale of 0.02 and a ScaleMatrix scale of 2.
PSError makeScaledFont(PSContext& ioContext, const PSObject& inFont, const QPSMatrix& inMatrix, PSObject& outFont) {
    PSObject theValue;
    double theSix[6];
    if (!getEntry(ioContext, inFont, "FontMatrix", theValue) || !readNumbers(theValue, theSix, 6)) return PSError::invalidfont;
    QPSMatrix theProduct;
    theProduct.set(theSix);
    theProduct.concat2(inMatrix);
    PSObject theOrig;
    const bool theHasOrig = getEntry(ioContext, inFont, "OrigFont", theOrig);
    MV_TRY(inFont.copyDict(ioContext, outFont, theHasOrig ? 1 : 2));
    // Added only when absent, so a font scaled repeatedly keeps pointing to the first font and not
    // to the intermediate copy.
    if (!theHasOrig) {
        MV_TRY(outFont.dictPutByName(ioContext, "OrigFont", inFont));
    }
    const double theProductSix[6] = {theProduct.a, theProduct.b, theProduct.c, theProduct.d, theProduct.e, theProduct.f};
    const double theScaleSix[6] = {inMatrix.a, inMatrix.b, inMatrix.c, inMatrix.d, inMatrix.e, inMatrix.f};
    for (const auto& [theKey, theNumbers] : {std::pair{"FontMatrix", theProductSix}, std::pair{"ScaleMatrix", theScaleSix}}) {
        PSObject theArray;
        // A new array is made for each key because a write into the copied FontMatrix array could
        // show through in the source font, if both dictionaries refer to it.
        MV_TRY(PSObject::newArray(ioContext, 6, theArray));
        for (int32_t i = 0; i < 6; ++i) theArray.put(ioContext, i, PSObject::makeReal(theNumbers[i]));
        MV_TRY(outFont.dictPutByName(ioContext, theKey, theArray));
    }
    return PSError::noerror;
}
