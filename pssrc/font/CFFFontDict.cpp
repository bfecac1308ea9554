/*
 * Turns the fonts of a CFF set into PostScript font dictionaries and finds the CFF font again from
 * such a dictionary. readCFFFontSet collects the bytes, parses them into one shared set and calls
 * makeCFFFontDictionary for each font, which fills the dictionary through the put helpers. The
 * dictionary's Implementation entry then takes ownership of the font and a share of the set, and
 * cffFontOf goes back through that entry. The font's own PostScript text runs last, when the
 * dictionary is complete.
 */
#include "pssrc/font/CFFFontDict.h"

#include <cmath>
#include <string>

#include "pssrc/core/CPSStream.h"
#include "pssrc/core/ExtObject.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/CFFFontSet.h"

namespace {

// Given to the object at construction and compared in cffFontOf before its downcast, so no other
// kind of ExtObject may carry this name.
constexpr char kImplementationTag[] = "Type2Dict";

// Keeps a font and the set whose bytes it reads alive as long as the dictionary that holds it.
class CFFImplementation final : public ExtObject {
public:
    // Takes over the font and shares the set. Both are needed, because makeFont gives the font a
    // plain pointer to its set, which keeps nothing alive.
    CFFImplementation(PSContext& ioContext, std::shared_ptr<const CFFFontSet> inSet, std::unique_ptr<CFFFont> inFont)
        : ExtObject(ioContext, ExtLink::Yes, kImplementationTag), set(std::move(inSet)), font(std::move(inFont)) {
        // A font made in global VM (a FontSet resource, a font set the finder registers) outlives local restores.
        if (ioContext.globalAllocation()) setFlags(static_cast<uint8_t>(flags() | kExtSurvives));
    }

    // Declared before the font, hence destroyed after it: the font's pointer to the set stays
    // valid through the font's destruction.
    std::shared_ptr<const CFFFontSet> set;
    std::unique_ptr<CFFFont> font;
};

// The text is passed without a length, so the name ends at the first zero byte.
PSError putName(PSContext& ioContext, PSObject& ioDict, const char* inKey, const std::string& inText) {
    PSObject theName;
    if (!theName.makeName(ioContext, inText.c_str(), TextStorage::Copy)) return PSError::VMerror;
    return ioDict.dictPutByName(ioContext, inKey, theName);
}

// Text past 65535 bytes is cut off without an error. The length is passed along, so zero bytes
// inside the text are kept, unlike in putName.
PSError putString(PSContext& ioContext, PSObject& ioDict, const char* inKey, const std::string& inText) {
    const PSObject theString =
        PSObject::newStringFrom(ioContext, inText.data(), static_cast<int32_t>(std::min<size_t>(inText.size(), 65535)));
    if (theString.isNull()) return PSError::VMerror;
    return ioDict.dictPutByName(ioContext, inKey, theString);
}

// The values are stored as reals even when they are whole, unlike those of putNumbers.
PSError putReals(PSContext& ioContext, PSObject& ioDict, const char* inKey, const double* inValues, int32_t inCount) {
    PSObject theArray;
    MV_TRY(PSObject::newArray(ioContext, inCount, theArray));
    for (int32_t i = 0; i < inCount; ++i) theArray.mValue.elems[i] = PSObject::makeReal(inValues[i]);
    return ioDict.dictPutByName(ioContext, inKey, theArray);
}

// The CharStrings dictionary: glyph name (or CID) -> glyph index.
PSError putCharStrings(PSContext& ioContext, const CFFFont& inFont, PSObject& ioDict) {
    // A font without glyphs still gets a CharStrings dictionary, with a capacity of 1.
    const uint32_t theCount = inFont.glyphCount();
    PSObject theCharStrings;
    PSError theError = PSObject::newDict(ioContext, static_cast<int32_t>(std::max<uint32_t>(theCount, 1)), theCharStrings);
    // The loop condition carries the error: a failed allocation skips the loop, and a failed put
    // ends it.
    for (uint32_t g = 0; g < theCount && theError == PSError::noerror; ++g) {
        // Entry 0 of the charset is 0, so glyph 0 gets CID 0 in a CID-keyed font; in a name-keyed
        // one it is .notdef without a string lookup.
        const uint16_t theEntry = inFont.charsetEntry(g);
        PSObject theKey;
        if (inFont.cidKeyed()) {
            theKey = PSObject::makeInt(theEntry);
        } else if (!theKey.makeName(ioContext, std::string(g == 0 ? ".notdef" : inFont.set().stringOf(theEntry)).c_str(),
                                    TextStorage::Copy)) {
            return PSError::VMerror;
        }
        // A name or CID given twice goes to the glyph the charset's rule picks.
        const int32_t theGlyph = g == 0 ? 0 : inFont.glyphOfCID(theEntry);
        // Duplicates write the same value again: if a format 0 charset gives glyphs 3 and 7 one
        // name, glyphOfCID answers 7 both times. The max turns a failed lookup, -1, into glyph 0.
        theError = theCharStrings.dictPut(ioContext, theKey, PSObject::makeInt(std::max(theGlyph, 0)));
    }
    if (theError == PSError::noerror) theError = ioDict.dictPutByName(ioContext, "CharStrings", theCharStrings);
    return theError;
}

// The Encoding array: the name of the glyph each code selects.
PSError putEncoding(PSContext& ioContext, const CFFFont& inFont, PSObject& ioDict) {
    PSObject theArray;
    PSError theError = PSObject::newArray(ioContext, 256, theArray);
    for (int theCode = 0; theCode < 256 && theError == PSError::noerror; ++theCode) {
        // Glyph 0 stands for a code that selects nothing, and its slot gets .notdef.
        const uint32_t theGlyph = inFont.glyphOfCode(static_cast<uint8_t>(theCode));
        const std::string theText(theGlyph == 0 ? ".notdef" : inFont.set().stringOf(inFont.charsetEntry(theGlyph)));
        if (!theArray.mValue.elems[theCode].makeName(ioContext, theText.c_str(), TextStorage::Copy))
            theError = PSError::VMerror;
    }
    if (theError == PSError::noerror) theError = ioDict.dictPutByName(ioContext, "Encoding", theArray);
    return theError;
}

// The Top DICT's numbers, each an integer when it is one, else a real.
PSError putNumbers(PSContext& ioContext, const CFFFont& inFont, PSObject& ioDict) {
    for (const auto& [theKey, theValue] : inFont.numbers()) {
        // 500.0 is stored as the integer 500, while 0.5 and 3000000000.0 stay reals. The magnitude
        // test also keeps the cast to int32_t in range.
        const bool theWhole = theValue == std::floor(theValue) && std::fabs(theValue) <= INT32_MAX;
        const PSObject theNumber = theWhole ? PSObject::makeInt(static_cast<int32_t>(theValue)) : PSObject::makeReal(theValue);
        MV_TRY(ioDict.dictPutByName(ioContext, theKey.c_str(), theNumber));
    }
    return PSError::noerror;
}

// The font's PostScript text run with the font dictionary on the dictionary stack; its errors stop
// only the text, and whatever it leaves on the operand stack goes. A text past kMaxPostScript bytes
// is not run.
void runPostScript(PSContext& ioContext, const std::string& inText, const PSObject& inDict) {
    constexpr size_t kMaxPostScript = 1000;
    if (inText.empty() || inText.size() > kMaxPostScript) return;
    PSObject theProgram = PSObject::newStringFrom(ioContext, inText.data(), static_cast<int32_t>(inText.size()));
    if (theProgram.isNull()) return;
    // A literal string would just be pushed; the executable flag makes the interpreter run its
    // text.
    theProgram.setExec(true);
    ObjStack& theOperands = ioContext.operands();
    // Values that were on the stack before the text ran must stay, so the depth is noted and just
    // the surplus is popped.
    const int32_t theDepth = theOperands.depth();
    ioContext.interpreter().executeStopped(theProgram, &inDict);
    if (theOperands.depth() > theDepth) theOperands.pop(theOperands.depth() - theDepth);
}

}  // namespace

// The steps are chained on theError: the first failure makes the later ones fall through to the
// return, and outFont is assigned at the very end, so a failed call leaves it as it was.
PSError makeCFFFontDictionary(PSContext& ioContext, const std::shared_ptr<const CFFFontSet>& inSet, uint32_t inIndex,
                              PSObject& outFont) {
    std::unique_ptr<CFFFont> theFont;
    PSError theError = inSet->makeFont(inIndex, theFont);
    if (theError != PSError::noerror) return theError;
    const CFFFont& theCFF = *theFont;
    PSObject theDict, theInfo;
    theError = PSObject::newDict(ioContext, 50, theDict);
    if (theError == PSError::noerror) theError = PSObject::newDict(ioContext, 10, theInfo);
    // BaseFontName is a name in the font dictionary itself; the other texts are strings in
    // FontInfo.
    for (const auto& [theKey, theText] : theCFF.info()) {
        if (theError == PSError::noerror)
            theError = theKey == "BaseFontName" ? putName(ioContext, theDict, "BaseFontName", theText)
                                                : putString(ioContext, theInfo, theKey.c_str(), theText);
    }
    if (theError == PSError::noerror) theError = theDict.dictPutByName(ioContext, "FontInfo", theInfo);
    if (theError == PSError::noerror) theError = putName(ioContext, theDict, "FontName", theCFF.fontName());
    if (theError == PSError::noerror) theError = putReals(ioContext, theDict, "FontMatrix", theCFF.fontMatrix(), 6);
    if (theError == PSError::noerror) theError = putReals(ioContext, theDict, "FontBBox", theCFF.fontBBox(), 4);
    if (theError == PSError::noerror)
        theError = theDict.dictPutByName(ioContext, "PaintType", PSObject::makeInt(static_cast<int32_t>(theCFF.paintType())));
    // A width of 0 gets no entry, and neither does a UniqueID that the Top DICT did not give.
    if (theError == PSError::noerror && theCFF.strokeWidth() != 0.0)
        theError = theDict.dictPutByName(ioContext, "StrokeWidth", PSObject::makeReal(theCFF.strokeWidth()));
    if (theError == PSError::noerror && theCFF.hasUniqueID())
        theError = theDict.dictPutByName(ioContext, "UniqueID", PSObject::makeInt(theCFF.uniqueID()));
    if (theError == PSError::noerror) theError = putCharStrings(ioContext, theCFF, theDict);
    // A CID-keyed font gets its character collection and CIDCount in place of an Encoding array,
    // since its glyphs are chosen by CID and not by a one-byte code.
    if (theCFF.cidKeyed()) {
        PSObject theSystem;
        if (theError == PSError::noerror) theError = PSObject::newDict(ioContext, 3, theSystem);
        if (theError == PSError::noerror) theError = putString(ioContext, theSystem, "Registry", theCFF.registry());
        if (theError == PSError::noerror) theError = putString(ioContext, theSystem, "Ordering", theCFF.ordering());
        if (theError == PSError::noerror)
            theError = theSystem.dictPutByName(ioContext, "Supplement", PSObject::makeInt(theCFF.supplement()));
        if (theError == PSError::noerror) theError = theDict.dictPutByName(ioContext, "CIDSystemInfo", theSystem);
        if (theError == PSError::noerror) theError = theDict.dictPutByName(ioContext, "CIDFontType", PSObject::makeInt(0));
        if (theError == PSError::noerror) theError = theDict.dictPutByName(ioContext, "FontType", PSObject::makeInt(9));
        if (theError == PSError::noerror)
            theError = theDict.dictPutByName(ioContext, "CIDCount", PSObject::makeInt(theCFF.cidCount()));
    } else {
        if (theError == PSError::noerror) theError = putEncoding(ioContext, theCFF, theDict);
        if (theError == PSError::noerror) theError = theDict.dictPutByName(ioContext, "FontType", PSObject::makeInt(2));
    }
    // Comes after the fixed entries, so a Top DICT number with the same key, such as CIDFontType,
    // takes the place of the value put above.
    if (theError == PSError::noerror) theError = putNumbers(ioContext, theCFF, theDict);
    if (theError != PSError::noerror) return theError;
    PSObject theImplementation = PSObject::makeOfType(OT_EXTOBJ);
    // The move hands over ownership but leaves the font object where it is, so theCFF still refers
    // to it when its text is run below.
    theImplementation.mValue.ext = new CFFImplementation(ioContext, inSet, std::move(theFont));
    MV_TRY(theError = theDict.dictPutByName(ioContext, "Implementation", theImplementation));
    runPostScript(ioContext, theCFF.postScript(), theDict);
    outFont = theDict;
    return PSError::noerror;
}

// The type and the name are checked before the cast, so a dictionary with some other
// Implementation gives null. The font belongs to the implementation object, and the pointer is
// valid no longer than that object.
const CFFFont* cffFontOf(PSContext& ioContext, const PSObject& inFontDict) {
    PSObject theImplementation;
    if (inFontDict.type() != OT_DICT || inFontDict.dictGetByName(ioContext, "Implementation", theImplementation) != PSError::noerror ||
        theImplementation.type() != OT_EXTOBJ || !theImplementation.mValue.ext ||
        theImplementation.mValue.ext->name() != kImplementationTag)
        return nullptr;
    return static_cast<CFFImplementation*>(theImplementation.mValue.ext)->font.get();
}

PSError readCFFFontSet(PSContext& ioContext, CPSStream& ioSource, int64_t inCount, std::vector<PSObject>& outFonts) {
    outFonts.clear();
    if (inCount < 0) return PSError::rangecheck;
    constexpr size_t kChunk = 65536;
    std::vector<uint8_t> theTable;
    // The table grows one chunk at a time: a count of 200000 is read as three chunks of 65536 and
    // one of 3392, and a source that ends early costs at most one chunk too many.
    for (int64_t theLeft = inCount; theLeft > 0;) {
        const auto theWanted = static_cast<size_t>(std::min<int64_t>(theLeft, kChunk));
        const size_t theStart = theTable.size();
        theTable.resize(theStart + theWanted);
        if (ioSource.readBytes(theTable.data() + theStart, theWanted) != theWanted) return PSError::ioerror;
        theLeft -= static_cast<int64_t>(theWanted);
    }
    return readCFFFontSet(ioContext, std::move(theTable), outFonts);
}

PSError readCFFFontSet(PSContext& ioContext, std::vector<uint8_t> inTable, std::vector<PSObject>& outFonts) {
    outFonts.clear();
    std::vector<uint8_t> theTable = std::move(inTable);
    // Each font's implementation takes its own share of this set, so the table is freed when the
    // last of them goes.
    auto theSet = std::make_shared<CFFFontSet>();
    PSError theError = theSet->parse(std::move(theTable));
    for (uint32_t i = 0; i < theSet->fontCount() && theError == PSError::noerror; ++i) {
        PSObject theFont;
        theError = makeCFFFontDictionary(ioContext, theSet, i, theFont);
        if (theError == PSError::noerror) outFonts.push_back(theFont);
    }
    // The result is all or nothing: one broken font empties the list, including the fonts already
    // built.
    if (theError != PSError::noerror) outFonts.clear();
    return theError;
}
