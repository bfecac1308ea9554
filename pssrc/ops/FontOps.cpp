// The text and font group: font selection (setfont, currentfont, rootfont, selectfont, scalefont,
// makefont), the show operators, the glyph operators of glyph procedures (setcachedevice,
// setcachedevice2, setcharwidth, d0, d1) and the PDF text objects and text-showing operators. The
// handlers check operands and hand over to the font machinery (ShowState).
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/core/BinaryToken.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CMap.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/Type1Font.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/resource/ResourceManager.h"

namespace {

// Handlers read their operands by depth, with operand(0) on top, and inSubCode from kEntries
// selects the operator where several share one handler. A PostScript show operator builds a
// ShowState for that one call, gives it offsets, numbers or a procedure, then takes it through
// begin, run or renderOne, and finish. PDF text instead keeps a ShowState in the open text object,
// and the text matrix is copied between the two so that strings follow on from each other. The
// current font is a pair in the graphics state, dictionary and font object, which must change
// together. Operators that rely on other PostScript operators leave those names on the execution
// stack and return before they run.
bool isProcedure(const PSObject& inObject) {
    return (inObject.type() == OT_ARRAY || inObject.type() == OT_PACKEDARRAY) && inObject.isExec();
}

// The font object of the current graphics state: invalidfont without one.
PSError currentFont(PSContext& ioContext, FontBase*& outFont, PSObject& outDict) {
    GraphicsState& theState = currentGState(ioContext);
    if (!theState.fontObject || theState.font.type() != OT_DICT) return PSError::invalidfont;
    outFont = static_cast<FontBase*>(theState.fontObject);
    outDict = theState.font;
    return PSError::noerror;
}

// Makes the dictionary the current font: invalidfont when it is none.
PSError selectFontDict(PSContext& ioContext, const PSObject& inDict) {
    GraphicsState& theState = currentGState(ioContext);
    // The same dictionary again keeps its font object.
    if (theState.fontObject && theState.font.type() == OT_DICT && theState.font.mValue.ptr == inDict.mValue.ptr) return PSError::noerror;
    // The new font object is made before the graphics state is touched, so a dictionary that makes
    // no font leaves the previous font selected.
    FontBase* theFont = makeFont(ioContext, inDict);
    if (!theFont) return PSError::invalidfont;
    // Both halves are replaced together. The identity test above looks at the dictionary alone, so
    // a dictionary stored without its own font object would later be taken as already selected.
    theState.font = inDict;
    theState.fontObject = theFont;
    return PSError::noerror;
}

// currentfont (0), rootfont (1). Before a font is set both answer the prolog's null font, which
// setfont takes back; invalidfont only where the prolog has not defined it.
PSError opCurrentfont(Interpreter& ioInterp, int inSubCode) {
    GraphicsState& theState = currentGState(ioInterp.context());
    // rootfont answers the current font when no root font dictionary is set.
    PSObject theFont = inSubCode == 1 && theState.rootFont.type() == OT_DICT ? theState.rootFont : theState.font;
    if (theFont.type() != OT_DICT &&
        (ioInterp.wellKnown(WellKnown::SystemDict).dictGetByName(ioInterp.context(), "_nullfont", theFont) != PSError::noerror ||
         theFont.type() != OT_DICT))
        return PSError::invalidfont;
    MV_PUSH(ioInterp, theFont);
    return PSError::noerror;
}

PSError opSetfont(Interpreter& ioInterp, int) { return selectFontDict(ioInterp.context(), ioInterp.operand(0)); }

// The numbers of xshow, yshow and xyshow: an array of numbers or an encoded number string.
PSError showNumbers(const PSObject& inOperand, std::vector<double>& outNumbers) {
    // A string goes to decodeNumberString, whose error is passed on as it is. An array is instead
    // checked here element by element.
    if (inOperand.type() == OT_STRING) return decodeNumberString(inOperand.mValue.bytes, inOperand.mLen, outNumbers);
    if (inOperand.type() != OT_ARRAY && inOperand.type() != OT_PACKEDARRAY) return PSError::typecheck;
    for (int32_t i = 0; i < inOperand.mLen; ++i) {
        PSObject theElement;
        // A non-number stops the loop with the earlier numbers already appended; opShow then
        // returns without using them.
        if (inOperand.get(i, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
        outNumbers.push_back(theElement.numberValue());
    }
    return PSError::noerror;
}

// show 0, ashow 1, kshow 2, cshow 3, xshow 4, yshow 5, xyshow 6, widthshow 7, awidthshow 8, charpath 9,
// stringwidth 10, glyphshow 11.
PSError opShow(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    // Showing can run PostScript, such as kshow's procedure, so the operands are rooted for the
    // whole call. Six covers awidthshow, which takes the most.
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 6);
    // The string, or glyphshow's name or CID, is on top by default. The xshow family and charpath
    // have another operand above it and redirect this pointer to operand(1).
    const PSObject* theString = &ioInterp.operand(0);
    std::vector<double> theNumbers;
    switch (inSubCode) {
    case ShowState::kKshow:
    case ShowState::kCshow:
        // The operator's spec leaves this slot open with OT_NULL, so the test for a procedure has
        // to be made here.
        if (!isProcedure(ioInterp.operand(1))) return PSError::typecheck;
        break;
    case ShowState::kXshow:
    case ShowState::kYshow:
    case ShowState::kXYshow:
        theString = &ioInterp.operand(1);
        if (theString->type() != OT_STRING) return PSError::typecheck;
        // The numbers are read before any ShowState exists, so a bad number array fails with
        // nothing shown. Their count is not compared with the string's length here.
        MV_TRY(showNumbers(ioInterp.operand(0), theNumbers));
        break;
    case ShowState::kCharpath:
        if (!ioInterp.operand(0).isBool()) return PSError::typecheck;
        theString = &ioInterp.operand(1);
        break;
    default: break;
    }
    // glyphshow takes a glyph name, or a CID for a CIDFont.
    if (inSubCode == ShowState::kGlyphshow && theString->type() != OT_NAME && !theString->isInt()) return PSError::typecheck;
    // glyphshow's operand is known to be a name or an integer at this point, so the check for read
    // access concerns the strings of the other operators.
    if (inSubCode != ShowState::kGlyphshow && !theString->checkAccess(Access::ReadOnly)) return PSError::invalidaccess;
    FontBase* theFont = nullptr;
    PSObject theDict;
    MV_TRY(currentFont(theContext, theFont, theDict));
    // kshow's procedure runs between two glyphs of one base font, and glyphshow names a glyph of one: a
    // composite font has neither.
    if (PSObject theType; (inSubCode == ShowState::kKshow || inSubCode == ShowState::kGlyphshow) &&
                          theDict.dictGetByName(theContext, "FontType", theType) == PSError::noerror && theType.isNumber() &&
                          truncatedInt(theType) == 0)
        return PSError::invalidfont;
    // An integer operand counts as a CID only if the font dictionary has a CIDFontType; for any
    // other font it is a typecheck. A glyph name passes this test.
    PSObject theCIDFontType;
    if (inSubCode == ShowState::kGlyphshow && theString->isInt() &&
        theDict.dictGetByName(theContext, "CIDFontType", theCIDFontType) != PSError::noerror)
        return PSError::typecheck;
    GraphicsState& theState = currentGState(theContext);
    // cshow and stringwidth work without a current point. The others, charpath included, are
    // refused here before a ShowState is built.
    if (inSubCode != ShowState::kCshow && inSubCode != ShowState::kStringwidth && !theState.path->hasCurrentPoint())
        return PSError::nocurrentpoint;
    ShowState theShow(ioInterp, *theFont, theDict);
    theShow.reset();
    const QPSMatrix& theCtm = theState.ctm;
    const auto toDevice = [&](const PSObject& inX, const PSObject& inY, double* outD) {
        // Offsets are given in user space and wanted in device space. dmul converts them as
        // distances, without the matrix's translation: under [2 0 0 2 100 50] an offset of (1, 0)
        // becomes (2, 0), not (102, 50).
        const double theUser[2] = {inX.numberValue(), inY.numberValue()};
        theCtm.dmul(theUser, outD);
    };
    double theD[2];
    switch (inSubCode) {
    case ShowState::kAshow:
        // The operands were pushed as ax ay string, so x lies deepest at operand(2) and y at
        // operand(1).
        toDevice(ioInterp.operand(2), ioInterp.operand(1), theD);
        theShow.setAdvance(theD[0], theD[1]);
        break;
    case ShowState::kKshow:
    case ShowState::kCshow: theShow.setProc(ioInterp.operand(1)); break;
    case ShowState::kXshow:
    case ShowState::kYshow:
    case ShowState::kXYshow: theShow.setNumbers(std::move(theNumbers)); break;
    case ShowState::kWidthshow:
        toDevice(ioInterp.operand(3), ioInterp.operand(2), theD);
        theShow.setWidthChar(truncatedInt(ioInterp.operand(1)), theD[0], theD[1]);
        break;
    case ShowState::kAwidthshow:
        // The operands are cx cy char ax ay string, from operand(5) up to operand(0). theD serves
        // both offsets in turn, so the first pair is handed over before the second overwrites it.
        toDevice(ioInterp.operand(5), ioInterp.operand(4), theD);
        theShow.setWidthChar(truncatedInt(ioInterp.operand(3)), theD[0], theD[1]);
        toDevice(ioInterp.operand(2), ioInterp.operand(1), theD);
        theShow.setAdvance(theD[0], theD[1]);
        break;
    default: break;
    }
    MV_TRY(theShow.begin(inSubCode, 0, nullptr));
    PSError theError = PSError::noerror;
    if (inSubCode == ShowState::kGlyphshow) {
        // The operand already names one glyph, so no code reader is needed to split a string into
        // character codes.
        theError = theShow.renderOne(ioInterp.operand(0));
    } else {
        const std::unique_ptr<CharCodeReader> theReader = theShow.makeCodeReader(theString->mValue.bytes, theString->mLen);
        theError = theShow.run(*theReader);
    }
    // finish is reached only after a pass without error; a failing glyph or procedure returns its
    // own error instead.
    if (theError != PSError::noerror) return theError;
    return theShow.finish();
}

// setcachedevice 0, setcachedevice2 1, setcharwidth 2 (d1 0 and d0 2 in PDF): the glyph's metrics for
// the running show (unless the font's own metrics give them). setcachedevice, setcachedevice2 and d1
// also give the glyph a cache device for its box, so that it is kept in the glyph cache; a glyph of
// setcharwidth or d0 (which may paint in colours of its own) paints on the page and is not kept.
PSError opSetcachedevice(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    GraphicsState& theState = currentGState(theContext);
    FontBase* theFont = static_cast<FontBase*>(theState.fontObject);
    // The running show is found through the current font. When no show is active for that font, as
    // when a page calls setcachedevice directly, the result is invalidfont.
    ShowState* theShow = theFont ? theFont->activeShowState() : nullptr;
    if (!theShow) return PSError::invalidfont;
    // The counts are w0 and the box (6), the same followed by w1 and v (10), or a single width
    // (2).
    const int theCount = inSubCode == 0 ? 6 : inSubCode == 1 ? 10 : 2;
    double theValues[10];
    // The loop turns top-first operands back into the order they were written. For setcharwidth
    // with operands wx wy, theValues[0] takes operand(1), which is wx, and theValues[1] takes
    // operand(0), which is wy.
    for (int i = 0; i < theCount; ++i) theValues[i] = ioInterp.operand(theCount - 1 - i).numberValue();
    ShowState::GlyphMetrics& theMetrics = theShow->glyphMetrics();
    // Metrics that came from the font win over the procedure's own, so the widths here, and w1 and
    // v below, are left alone in that case.
    if (!theMetrics.fromFont) {
        theMetrics.w0[0] = theValues[0];
        theMetrics.w0[1] = theValues[1];
        // setcharwidth has a single width vector, which serves horizontal and vertical writing
        // alike.
        if (inSubCode == 2) {
            theMetrics.w1[0] = theValues[0];
            theMetrics.w1[1] = theValues[1];
        }
    }
    // Returning here leaves the box unset and opens no cache device, which is what lets the glyph
    // paint directly on the page.
    if (inSubCode == 2) return PSError::noerror;
    // The box is taken from the operands even when the widths come from the font, because
    // openCacheDevice below needs it.
    for (int i = 0; i < 4; ++i) theMetrics.bbox[i] = theValues[2 + i];
    if (inSubCode == 1 && !theMetrics.fromFont) {
        theMetrics.w1[0] = theValues[6];
        theMetrics.w1[1] = theValues[7];
        theMetrics.v[0] = theValues[8];
        theMetrics.v[1] = theValues[9];
        // Shown vertically, the glyph's vertical origin v sits on the current point: what the
        // procedure paints from here moves by -v.
        if (theFont->wmode == 1) {
            // The shift is a distance, so it goes through dmul and is then added to the
            // translation. With v = (500, 880) and a matrix scaling by 0.01, e drops by 5 and f by
            // 8.8.
            const double theBack[2] = {-theValues[8], -theValues[9]};
            double theShift[2];
            theState.ctm.dmul(theBack, theShift);
            theState.ctm.e += theShift[0];
            theState.ctm.f += theShift[1];
            // e and f were written directly, so the matrix's flags have to be worked out again
            // before it is used.
            theState.ctm.setFlags();
        }
    }
    // This comes after the vertical shift, so the cache device is opened under the matrix the rest
    // of the procedure paints with.
    theShow->openCacheDevice(theMetrics.bbox);
    return PSError::noerror;
}

// scalefont 0, makefont 1.
PSError opMakefont(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    QPSMatrix theMatrix;
    if (inSubCode == 0) {
        const double theScale = ioInterp.operand(0).numberValue();
        // Infinity and NaN are refused, while zero and negative scales pass. A scale of 12 gives
        // the matrix [12 0 0 12 0 0].
        if (!std::isfinite(theScale)) return PSError::rangecheck;
        theMatrix.set(theScale, 0, 0, theScale, 0, 0);
    } else {
        const PSObject& theArray = ioInterp.operand(0);
        // makefont's spec leaves the top operand open, so its type is tested here. The wrong type
        // is a typecheck, and an array of any length but six a rangecheck.
        if (theArray.type() != OT_ARRAY && theArray.type() != OT_PACKEDARRAY) return PSError::typecheck;
        if (theArray.mLen != 6) return PSError::rangecheck;
        double theSix[6];
        for (int32_t i = 0; i < 6; ++i) {
            PSObject theElement;
            if (theArray.get(i, theElement) != PSError::noerror || !theElement.isNumber()) return PSError::typecheck;
            theSix[i] = theElement.numberValue();
            if (!std::isfinite(theSix[i])) return PSError::rangecheck;
        }
        theMatrix.set(theSix);
    }
    PSObject theFont;
    // The scaled font is a result on the operand stack only; the current font does not change
    // until setfont is given it.
    MV_TRY(makeScaledFont(theContext, ioInterp.operand(1), theMatrix, theFont));
    MV_PUSH(ioInterp, theFont);
    return PSError::noerror;
}

// key scale-or-matrix selectfont: runs findfont, exch, scalefont or makefont, setfont.
PSError opSelectfont(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const PSObject& theScale = ioInterp.operand(0);
    PSObject theKey = ioInterp.operand(1);
    // A string key is turned into a name, so (Helvetica) and /Helvetica look up the same font.
    if (theKey.type() == OT_STRING) theKey = PSObject::nameFromString(theContext, theKey);
    const bool theNumber = theScale.isNumber();
    if (!theNumber && theScale.type() != OT_ARRAY && theScale.type() != OT_PACKEDARRAY) return PSError::typecheck;
    // The scale goes below the key, so that findfont finds the key on top and replaces it with the
    // font. exch then brings the scale back to the top, as scalefont and makefont expect.
    MV_PUSH(ioInterp, theScale);
    MV_PUSH(ioInterp, theKey);
    // The execution stack runs its top entry first, so the names are pushed in reverse: setfont
    // goes in first and runs last. An unknown font is therefore reported by findfont, after this
    // handler has returned.
    for (const char* theName : {"setfont", theNumber ? "scalefont" : "makefont", "exch", "findfont"}) {
        PSObject theOperator;
        theOperator.makeName(theContext, theName, TextStorage::Static);
        // Without the executable attribute the name would be pushed as data instead of being run.
        theOperator.setExec(true);
        if (!ioInterp.pushExec(theOperator)) return PSError::execstackoverflow;
    }
    return PSError::noerror;
}

// count (Binary|Hex) StartData in a CIDFont file: the current dictionary is the CIDFont; count bytes of
// the current file become its GlyphData, then it is defined as a CIDFont resource and the two
// dictionaries the file began are left.
PSError opStartDataCIDFont(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 2);
    const double theCount = ioInterp.operand(0).numberValue();
    // The count is on top and the mode string below it. The text is copied with its explicit
    // length, since a PostScript string need not end in a zero byte.
    const std::string theMode(reinterpret_cast<const char*>(ioInterp.operand(1).mValue.bytes), ioInterp.operand(1).mLen);
    if (theMode != "Hex" && theMode != "Binary") return PSError::rangecheck;
    // Written as a negated range so that NaN fails too. The upper limit is the largest 32-bit
    // signed integer, and a fraction is dropped by the later cast: 100.7 reads as 100.
    if (!(theCount >= 0 && theCount <= 2147483647.0)) return PSError::rangecheck;
    // The two end calls at the bottom need two dictionaries. Checking now means a shortage is
    // reported before any glyph data is consumed.
    if (ioInterp.dictStack().depth() < 2) return PSError::dictstackunderflow;
    PSObject theFont = ioInterp.dictStack().top();
    // The glyph data is taken from the stream the interpreter is reading tokens from, so reading
    // it also moves that stream past the data.
    CPSStream* theSource = ioInterp.currentTokenStream();
    if (!theSource) return PSError::ioerror;
    MV_TRY(loadFDArray(theContext, theFont));
    MV_TRY(readGlyphData(theContext, theFont, *theSource, static_cast<int64_t>(theCount), theMode == "Hex"));
    PSObject theName;
    if (theFont.dictGetByName(theContext, "CIDFontName", theName) != PSError::noerror) return PSError::invalidfont;
    PSObject theCategory, theDefine, thePop;
    theCategory.makeName(theContext, "CIDFont", TextStorage::Static);
    theDefine.makeName(theContext, "defineresource", TextStorage::Static);
    thePop.makeName(theContext, "pop", TextStorage::Static);
    theDefine.setExec(true);
    thePop.setExec(true);
    // defineresource expects key, instance and category, with the category on top. It leaves the
    // instance behind, which the queued pop removes.
    MV_PUSH(ioInterp, theName);
    MV_PUSH(ioInterp, theFont);
    MV_PUSH(ioInterp, theCategory);
    // pop is pushed first so that it runs after defineresource.
    if (!ioInterp.pushExec(thePop) || !ioInterp.pushExec(theDefine)) return PSError::execstackoverflow;
    for (int i = 0; i < 2; ++i) {
        // Both dictionaries are left now, before the queued defineresource runs. The font remains
        // available to it as an operand.
        MV_TRY(ioInterp.end());
    }
    return PSError::noerror;
}

// key CMap fonts composefont: a Type 0 font of FMapType 9 over the CMap and the fonts (CIDFonts or
// fonts, found by name when not given as dictionaries), defined as a Font resource under the key.
PSError opComposefont(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 3);
    const auto asName = [&](const PSObject& inObject) {
        return inObject.type() == OT_STRING ? PSObject::nameFromString(theContext, inObject) : inObject;
    };
    const auto category = [&](const char* inName) {
        PSObject theName;
        theName.makeName(theContext, inName, TextStorage::Static);
        return theName;
    };
    ResourceManager& theResources = ResourceManager::of(theContext);
    // What is made and found here stays reachable while the lookups run PostScript.
    PSObject theKept[3];
    const RootGuard theKeptGuard(theContext, theKept, 3);
    // These names are references into the rooted array, so whatever is assigned through them is
    // rooted at once. Separate local objects would not be covered by the guard.
    PSObject& theCMapDict = theKept[0];
    PSObject& theVector = theKept[1];
    PSObject& theEncoding = theKept[2];
    theCMapDict = asName(ioInterp.operand(1));
    if (theCMapDict.type() != OT_DICT) {
        MV_TRY(theResources.findCategoryResource(theCMapDict, category("CMap"), theCMapDict));
    }
    PSObject theCodeMap;
    const CMap* theCMap = nullptr;
    // The C++ CMap is reached through the dictionary's CodeMap entry and assigned inside the
    // condition. A value that is no dictionary, a missing CodeMap and one that yields no CMap all
    // end in the same typecheck.
    if (theCMapDict.type() != OT_DICT || theCMapDict.dictGetByName(theContext, "CodeMap", theCodeMap) != PSError::noerror ||
        !(theCMap = CMap::of(theCodeMap))) {
        theContext.message("Invalid CMap in composefont");
        return PSError::typecheck;
    }
    const PSObject& theFonts = ioInterp.operand(0);
    PSObject theDict, theMatrix;
    // Both arrays get one slot for each given font, which keeps the direct element writes in the
    // loop below within bounds.
    PSError theError = PSObject::newArray(theContext, theFonts.mLen, theVector);
    if (theError == PSError::noerror) theError = PSObject::newArray(theContext, theFonts.mLen, theEncoding);
    if (theError != PSError::noerror) return theError;
    for (int32_t i = 0; i < theFonts.mLen; ++i) {
        PSObject theFont;
        theFonts.get(i, theFont);
        theFont = asName(theFont);
        if (theFont.type() != OT_DICT) {
            PSObject theFound;
            // A name is tried as a CIDFont first and as a Font second. When both lookups fail, the
            // error of the CIDFont lookup is the one reported.
            const PSError theFirst = theResources.findCategoryResource(theFont, category("CIDFont"), theFound);
            if (theFirst != PSError::noerror && theResources.findCategoryResource(theFont, category("Font"), theFound) != PSError::noerror)
                return theFirst;
            theFont = theFound;
        }
        // The CMap may hold a matrix of its own for font number i. The font is then scaled by it
        // before it enters the vector, and the font that was passed in is not the one used.
        if (QPSMatrix theUse; theCMap->findUseMatrix(i, theUse)) {
            PSObject theScaled;
            MV_TRY(makeScaledFont(theContext, theFont, theUse, theScaled));
            theFont = theScaled;
        }
        theVector.mValue.elems[i] = theFont;
        // Encoding maps each font number to itself, so font i of the CMap selects entry i of
        // FDepVector; two fonts give [0 1].
        theEncoding.mValue.elems[i] = PSObject::makeInt(i);
    }
    theError = PSObject::newDict(theContext, 10, theDict);
    if (theError == PSError::noerror) theError = PSObject::newArray(theContext, 6, theMatrix);
    if (theError != PSError::noerror) return theError;
    // Elements 0 and 3 are the diagonal, so this is the identity matrix [1 0 0 1 0 0].
    for (int32_t i = 0; i < 6; ++i) theMatrix.mValue.elems[i] = PSObject::makeReal(i == 0 || i == 3 ? 1.0 : 0.0);
    const std::pair<const char*, PSObject> kEntries[] = {
        {"CMap", theCMapDict}, {"Encoding", theEncoding}, {"FDepVector", theVector}, {"FontMatrix", theMatrix},
        {"FontName", ioInterp.operand(2)}, {"WMode", PSObject::makeInt(theCMap->wmode)}, {"FMapType", PSObject::makeInt(9)},
        {"FontType", PSObject::makeInt(0)},
    };
    // The first failed put stops the later ones, and its error is returned after the loop.
    for (const auto& [theKey, theValue] : kEntries) {
        if (theError == PSError::noerror) theError = theDict.dictPutByName(theContext, theKey, theValue);
    }
    if (theError != PSError::noerror) return theError;
    PSObject theDefine = category("defineresource");
    theDefine.setExec(true);
    // Unlike the StartData handlers, no pop is queued: the font that defineresource leaves on the
    // stack is composefont's result.
    MV_PUSH(ioInterp, ioInterp.operand(2));
    MV_PUSH(ioInterp, theDict);
    MV_PUSH(ioInterp, category("Font"));
    return ioInterp.pushExec(theDefine) ? PSError::noerror : PSError::execstackoverflow;
}

// name count StartData in a font-set file: count bytes of the current file hold a CFF table; each of
// its fonts is defined (CID-keyed ones as CIDFonts), the set as a FontSet of them, and the dictionary
// the file began is left.
PSError opStartDataFontSet(Interpreter& ioInterp, int) {
    PSContext& theContext = ioInterp.context();
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 2);
    const double theCount = ioInterp.operand(0).numberValue();
    // The negated test also catches NaN. For zero, a negative count or NaN nothing is read or
    // defined, and the dictionary stack stays as it is.
    if (!(theCount > 0)) return PSError::noerror;
    if (theCount > 2147483647.0) return PSError::rangecheck;
    CPSStream* theSource = ioInterp.currentTokenStream();
    if (!theSource) return PSError::ioerror;
    std::vector<PSObject> theFonts;
    MV_TRY(readCFFFontSet(theContext, *theSource, static_cast<int64_t>(theCount), theFonts));
    PSObject theSet;
    // The extra slot keeps the capacity at 1 or more when the table yields no fonts.
    MV_TRY(PSObject::newDict(theContext, static_cast<int32_t>(theFonts.size()) + 1, theSet));
    const RootGuard theSetGuard(theContext, &theSet, 1);
    PSObject theDefine, thePop;
    theDefine.makeName(theContext, "defineresource", TextStorage::Static);
    thePop.makeName(theContext, "pop", TextStorage::Static);
    theDefine.setExec(true);
    thePop.setExec(true);
    // Each call only queues a definition, so several calls pile up and run last in, first out. For
    // set S with fonts A and B, the top three operands belong to B, so B is defined first, then A,
    // then S. The pop after each defineresource removes its result and uncovers the next three
    // operands.
    const auto define = [&](const PSObject& inKey, const PSObject& inValue, const char* inCategory) {
        PSObject theCategory;
        theCategory.makeName(theContext, inCategory, TextStorage::Static);
        MV_PUSH(ioInterp, inKey);
        MV_PUSH(ioInterp, inValue);
        MV_PUSH(ioInterp, theCategory);
        return ioInterp.pushExec(thePop) && ioInterp.pushExec(theDefine) ? PSError::noerror : PSError::execstackoverflow;
    };
    // The set is queued while still empty. A dictionary's contents are shared by the objects that
    // refer to it, so the entries added below are in it by the time it is defined, after all its
    // fonts.
    MV_TRY(define(ioInterp.operand(1), theSet, "FontSet"));
    for (PSObject& theFont : theFonts) {
        PSObject theName, theType;
        const bool theCID = theFont.dictGetByName(theContext, "CIDFontType", theType) == PSError::noerror;
        // A font without a FontName has no key to go under, so it is neither put in the set nor
        // defined.
        if (theFont.dictGetByName(theContext, "FontName", theName) != PSError::noerror) continue;
        MV_TRY(theSet.dictPut(theContext, theName, theFont));
        // A CID-keyed font also gets its name under CIDFontName before it is defined in the
        // CIDFont category.
        if (theCID) theFont.dictPutByName(theContext, "CIDFontName", theName);
        MV_TRY(define(theName, theFont, theCID ? "CIDFont" : "Font"));
    }
    // The dictionary is ended before the queued definitions run; they take what they need from the
    // operand stack.
    return ioInterp.end();
}

// --- PDF text objects ------------------------------------------------------------------------------

PSError openTextObject(Interpreter& ioInterp, FontState::TextObject*& outObject) {
    // A text object exists between BT and ET only, so the text operators that need one report a
    // syntaxerror outside that pair.
    outObject = FontState::of(ioInterp.context()).currentTextObject();
    return outObject ? PSError::noerror : PSError::syntaxerror;
}

// A new show state of the text object for the current font (none without a font). The outlines the
// text object's glyphs gave in a clipping mode so far stay with it.
PSError newTextShow(Interpreter& ioInterp, FontState::TextObject& ioObject) {
    // Moving the old show state out leaves the text object without one until the new one has
    // begun. If there is no font, or begin fails, it stays empty and showPDFString answers
    // invalidfont. The local keeps the old state alive for continueCollection below.
    const std::unique_ptr<ShowState> theEarlier = std::move(ioObject.show);
    FontBase* theFont = nullptr;
    PSObject theDict;
    // Having no font is no error here, since BT may come before the first Tf.
    if (currentFont(ioInterp.context(), theFont, theDict) != PSError::noerror) return PSError::noerror;
    auto theShow = std::make_unique<ShowState>(ioInterp, *theFont, theDict);
    // The new show state takes over the text object's matrix, so a font change in the middle of a
    // line carries on where the last string ended.
    theShow->textMatrix = ioObject.textMatrix;
    const int theFlags = ShowState::pdfRenderFlags(currentGState(ioInterp.context()).dev->renderMode);
    if (theShow->begin(ShowState::kPDF, theFlags, nullptr) != PSError::noerror) return PSError::invalidfont;
    if (theEarlier) theShow->continueCollection(*theEarlier);
    ioObject.show = std::move(theShow);
    return PSError::noerror;
}

// Moves to a new line, measured from the start of the current line and not from where its text
// ended. With an unscaled line matrix at (72, 700), a move of (0, -14) puts both matrices at (72,
// 686), however far the text had advanced. An existing show state holds its own copy of the text
// matrix, so it has to be given the new one and updated.
void moveLine(FontState::TextObject& ioObject, double inTx, double inTy) {
    QPSMatrix theMove(1.0, 0.0, 0.0, 1.0, inTx, inTy, 0);
    theMove.setFlags();
    ioObject.lineMatrix.concat(theMove);
    ioObject.textMatrix = ioObject.lineMatrix;
    if (ioObject.show) {
        ioObject.show->textMatrix = ioObject.textMatrix;
        ioObject.show->updateTextMatrix();
    }
}

// BT 0, Tf 1, Td 2, TD 3, T* 4, ET 7.
PSError opPDFTextState(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    FontState& theFonts = FontState::of(theContext);
    if (inSubCode == 0) {
        FontState::TextObject& theObject = theFonts.beginTextObject();
        return newTextShow(ioInterp, theObject);
    }
    FontState::TextObject* theObject = nullptr;
    switch (inSubCode) {
    case 1: {
        // Tf: the font is a PDF Font resource.
        const double theSize = ioInterp.operand(0).numberValue();
        PSObject theKey = ioInterp.operand(1), theFont;
        if (theKey.type() == OT_STRING) theKey = PSObject::nameFromString(theContext, theKey);
        GraphicsState& theState = currentGState(theContext);
        // uniqueDev gives this graphics state its own copy of the device settings before the
        // write, so states that share them keep their size. The size is stored before the font
        // lookup and so stays set even when that fails.
        theState.uniqueDev().fontSize = theSize;
        MV_TRY(findContentResource(ioInterp, "Font", theKey, theFont));
        if (theFont.type() != OT_DICT) return PSError::typecheck;
        FontRequest theRequest;
        FontBase* theObjectFont = makePDFFont(theContext, theFont, theRequest);
        if (!theObjectFont) return PSError::invalidfont;
        // Reached only once the font object exists, so a failing Tf keeps the previous font pair
        // whole.
        theState.font = theFont;
        theState.fontObject = theObjectFont;
        // A show state is bound to the font it was built with, so Tf inside a text object needs a
        // new one. Outside, the next BT makes it from the graphics state.
        if (FontState::TextObject* theOpen = theFonts.currentTextObject()) return newTextShow(ioInterp, *theOpen);
        return PSError::noerror;
    }
    case 2:
    case 3: {
        MV_TRY(openTextObject(ioInterp, theObject));
        const double tx = ioInterp.operand(1).numberValue(), ty = ioInterp.operand(0).numberValue();
        // TD also sets the leading, with the sign turned: 0 -14 TD sets it to 14, and a later T*
        // then moves by (0, -14) again.
        if (inSubCode == 3) currentGState(theContext).uniqueDev().leading = -ty;
        moveLine(*theObject, tx, ty);
        return PSError::noerror;
    }
    case 4:
        MV_TRY(openTextObject(ioInterp, theObject));
        moveLine(*theObject, 0, -currentGState(theContext).dev->leading);
        return PSError::noerror;
    default: {
        // This branch is ET.
        MV_TRY(openTextObject(ioInterp, theObject));
        // The glyphs shown in a clipping mode clip to their outlines, to nothing where none has one.
        if (theObject->show && (theObject->show->showFlags() & ShowState::kCollectOutlines) && theObject->show->collectedGlyphs()) {
            // The clip waits until ET so that the outlines of all strings in the text object act
            // together as one clip path. It must come before endTextObject, because the outlines
            // are reached through the object's show state.
            if (PSPath* theOutlines = theObject->show->collected())
                currentGState(theContext).clipWithPath(*theOutlines->root, false);
        }
        theFonts.endTextObject();
        return PSError::noerror;
    }
    }
}

// Runs one string through the text object's lasting show state, then copies the advanced text
// matrix back, also after an error. Line moves and a later font change read the object's matrix,
// so without the copy they would work from a stale position.
PSError showPDFString(Interpreter& ioInterp, FontState::TextObject& ioObject, const PSObject& inString) {
    if (!ioObject.show) return PSError::invalidfont;
    ShowState& theShow = *ioObject.show;
    // The render mode can change between two strings without a new show state being made, so the
    // flags are set afresh for each string.
    const int theFlags = ShowState::pdfRenderFlags(currentGState(ioInterp.context()).dev->renderMode);
    theShow.setShowFlags(theFlags);
    const std::unique_ptr<CharCodeReader> theReader = theShow.makeCodeReader(inString.mValue.bytes, inString.mLen);
    const PSError theError = theShow.run(*theReader);
    ioObject.textMatrix = theShow.textMatrix;
    return theError;
}

// Tj 0, TJ 1, the double quote 2, the apostrophe 3.
PSError opPDFShow(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    // Three covers the double quote operator, which takes the most operands here.
    const RootGuard theOperands(theContext, &ioInterp.operand(0), 3);
    FontState::TextObject* theObject = nullptr;
    MV_TRY(openTextObject(ioInterp, theObject));
    const PSObject& theOperand = ioInterp.operand(0);
    if (inSubCode == 1) {
        if (theOperand.type() != OT_ARRAY && theOperand.type() != OT_PACKEDARRAY) return PSError::typecheck;
        for (int32_t i = 0; i < theOperand.mLen; ++i) {
            PSObject theElement;
            theOperand.get(i, theElement);
            if (theElement.isNumber()) {
                // Without a font, numbers in the array are passed over, whereas a string is
                // reported as invalidfont by showPDFString.
                if (theObject->show) {
                    // Numbers in a TJ array are thousandths of a text space unit, taken off the
                    // position: 120 is passed on as -0.12, which pulls the next glyph closer.
                    theObject->show->adjustTJ(theElement.numberValue() * -0.001);
                    theObject->textMatrix = theObject->show->textMatrix;
                }
            } else if (theElement.type() == OT_STRING) {
                MV_TRY(showPDFString(ioInterp, *theObject, theElement));
            } else {
                // Elements are checked as they are reached, so strings before a bad element have
                // already been shown.
                return PSError::typecheck;
            }
        }
        return PSError::noerror;
    }
    if (theOperand.type() != OT_STRING) return PSError::typecheck;
    if (inSubCode == 2) {
        DevGState& theText = currentGState(theContext).uniqueDev();
        // The operands are word spacing, character spacing and string. Both spacings are stored in
        // the graphics state, so they stay in force for later strings.
        theText.wordSpacing = ioInterp.operand(2).numberValue();
        theText.charSpacing = ioInterp.operand(1).numberValue();
    }
    // The apostrophe and the double quote both start a new line, exactly as T* does, before
    // showing their string.
    if (inSubCode >= 2) moveLine(*theObject, 0, -currentGState(theContext).dev->leading);
    return showPDFString(ioInterp, *theObject, theOperand);
}

// Operand types are listed from the top of the stack down, so ashow's string comes first although
// it is written last. OT_NULL marks a slot the spec leaves open, which the handler has to check or
// convert itself.
constexpr OpSpec kSpecAshow{3, {OT_STRING, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecStringProc{2, {OT_STRING, OT_NULL}};
constexpr OpSpec kSpecWidthshow{4, {OT_STRING, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecAwidthshow{6, {OT_STRING, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecCharpath{2, {OT_NUMBER, OT_STRING}};
constexpr OpSpec kSpecSix{6, {OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecTen{10, {OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecTwoNumbers{2, {OT_NUMBER, OT_NUMBER}};
constexpr OpSpec kSpecScalefont{2, {OT_NUMBER, OT_DICT}};
constexpr OpSpec kSpecMakefont{2, {OT_NULL, OT_DICT}};
// The fonts array is on top and the key at the bottom. The CMap between them is left open because
// it may be a dictionary, a name or a string.
constexpr OpSpec kSpecComposefont{3, {OT_ARRAY, OT_NULL, OT_NAME}};
constexpr OpSpec kSpecStartDataSet{2, {OT_NUMBER, OT_NAME}};
constexpr OpSpec kSpecStartDataCID{2, {OT_NUMBER, OT_STRING}};
constexpr OpSpec kSpecTf{2, {OT_NUMBER, OT_NULL}};
constexpr OpSpec kSpecQuote{3, {OT_STRING, OT_NUMBER, OT_NUMBER}};

// Each row gives the operator's name, operand spec, handler, sub code and dictionary flag. The sub
// codes of the show rows must equal the ShowState constants that opShow compares them with, since
// that value also goes to begin. StartData appears twice, with different specs, handlers and
// flags.
const OpEntry kEntries[] = {
    {"currentfont", &kSpecNone, opCurrentfont, 0, kOpSystemDict},
    {"rootfont", &kSpecNone, opCurrentfont, 1, kOpSystemDict},
    {"setfont", &kSpecDict, opSetfont, 0, kOpSystemDict},
    {"show", &kSpecString, opShow, 0, kOpSystemDict},
    {"ashow", &kSpecAshow, opShow, 1, kOpSystemDict},
    {"kshow", &kSpecStringProc, opShow, 2, kOpSystemDict},
    {"cshow", &kSpecStringProc, opShow, 3, kOpSystemDict},
    {"xshow", &kSpecAny2, opShow, 4, kOpSystemDict},
    {"yshow", &kSpecAny2, opShow, 5, kOpSystemDict},
    {"xyshow", &kSpecAny2, opShow, 6, kOpSystemDict},
    {"widthshow", &kSpecWidthshow, opShow, 7, kOpSystemDict},
    {"awidthshow", &kSpecAwidthshow, opShow, 8, kOpSystemDict},
    {"charpath", &kSpecCharpath, opShow, 9, kOpSystemDict},
    {"stringwidth", &kSpecString, opShow, 10, kOpSystemDict},
    {"glyphshow", &kSpecAny, opShow, 11, kOpSystemDict},
    {"setcachedevice", &kSpecSix, opSetcachedevice, 0, kOpSystemDict},
    {"setcachedevice2", &kSpecTen, opSetcachedevice, 1, kOpSystemDict},
    {"setcharwidth", &kSpecTwoNumbers, opSetcachedevice, 2, kOpSystemDict},
    {"d1", &kSpecSix, opSetcachedevice, 0, kOpPDFDict},
    {"d0", &kSpecTwoNumbers, opSetcachedevice, 2, kOpPDFDict},
    {"scalefont", &kSpecScalefont, opMakefont, 0, kOpSystemDict},
    {"makefont", &kSpecMakefont, opMakefont, 1, kOpSystemDict},
    {"selectfont", &kSpecAny2, opSelectfont, 0, kOpSystemDict},
    {"composefont", &kSpecComposefont, opComposefont, 0, kOpSystemDict},
    {"StartData", &kSpecStartDataSet, opStartDataFontSet, 0, 0x400},
    {"StartData", &kSpecStartDataCID, opStartDataCIDFont, 0, 0x800},
    {"BT", &kSpecNone, opPDFTextState, 0, kOpPDFDict},
    {"Tf", &kSpecTf, opPDFTextState, 1, kOpPDFDict},
    {"Td", &kSpecTwoNumbers, opPDFTextState, 2, kOpPDFDict},
    {"TD", &kSpecTwoNumbers, opPDFTextState, 3, kOpPDFDict},
    {"T*", &kSpecNone, opPDFTextState, 4, kOpPDFDict},
    {"ET", &kSpecNone, opPDFTextState, 7, kOpPDFDict},
    {"Tj", &kSpecAny, opPDFShow, 0, kOpPDFDict},
    {"TJ", &kSpecAny, opPDFShow, 1, kOpPDFDict},
    {"\"", &kSpecQuote, opPDFShow, 2, kOpPDFDict},
    {"'", &kSpecAny, opPDFShow, 3, kOpPDFDict},
};
// Adding or removing a row stops the build until this count is changed as well.
static_assert(std::size(kEntries) == 36);

}  // namespace

// Brings an open text object into line with the current graphics state. If the current font object
// is not the one the show state was built for, the show state is replaced; otherwise refreshing
// its text matrix is enough. With no text object or no show state there is nothing to do.
PSError textStateRestored(Interpreter& ioInterp) {
    FontState::TextObject* theObject = FontState::of(ioInterp.context()).currentTextObject();
    if (!theObject || !theObject->show) return PSError::noerror;
    if (&theObject->show->font() != currentGState(ioInterp.context()).fontObject) return newTextShow(ioInterp, *theObject);
    theObject->show->updateTextMatrix();
    return PSError::noerror;
}

const OpGroup kFontOps{kEntries, static_cast<int32_t>(std::size(kEntries)), 36};
