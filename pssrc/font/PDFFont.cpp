// The font objects of PDF font dictionaries (Tf). A font with an embedded program draws with that
// program: FontFile (Type 1) runs as PostScript limited to what builds a font, FontFile2 (TrueType)
// and an OpenType FontFile3 become Type 42 fonts, a bare CFF FontFile3 (Type1C, CIDFontType0C) a font
// of the CFF font set. A Type0 font becomes a composite font of FMapType 9 over its CMap (a predefined
// name or an embedded CMap program, limited as a Type 1 program is) and its CIDFont, a Type3 font runs
// its CharProcs. A font without a program is the finder's face of
// its name, the standard font's its family stands for, or the face closest to its descriptor (whose
// glyphs are fitted to the widths). The PDF dictionary's Encoding, Widths and DW then override the
// program's; the font object is kept in the dictionary as Implementation.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pssrc/core/AllowedOperators.h"
#include "pssrc/core/CPSStream.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/CFFFontDict.h"
#include "pssrc/font/CMap.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/StandardFontAlias.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/font/FreeTypeEngine.h"
#include "pssrc/font/TrueTypeFont.h"
#include "pssrc/font/Type0Font.h"
#include "pssrc/font/Type3Font.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/pdf/PDFState.h"

namespace {

using fontsupport::truncated;

// An embedded font program larger than this is refused (the largest CJK fonts stay below it).
constexpr size_t kMaxProgramBytes = size_t{64} << 20;
// A CIDToGIDMap holds two bytes for each CID from 0 to 65535.
constexpr size_t kMaxCIDToGIDBytes = size_t{2} * 65536;

PSObject nameObject(PSContext& ioContext, const char* inText) {
    PSObject theName;
    theName.makeName(ioContext, inText, TextStorage::Copy);
    return theName;
}

// A value read from a PDF dictionary or array: an indirect reference becomes its object (null when
// it designates none).
PSObject& resolved(PSContext& ioContext, PSObject& ioValue) {
    if (resolvePDF(ioContext, ioValue) != PSError::noerror) ioValue = PSObject();
    return ioValue;
}

bool pdfEntry(PSContext& ioContext, const PSObject& inDict, const char* inKey, PSObject& outValue) {
    return inDict.type() == OT_DICT && inDict.dictGetByName(ioContext, inKey, outValue) == PSError::noerror &&
           !resolved(ioContext, outValue).isNull();
}

// The text of a name or string (at most 199 characters); empty for anything else.
std::string textOf(const PSObject& inObject) {
    char theText[200] = {};
    if (inObject.type() == OT_NAME) inObject.getNameText(theText, sizeof theText);
    else if (inObject.type() == OT_STRING) inObject.getCString(theText, sizeof theText);
    return theText;
}

bool isStream(const PSObject& inObject) { return inObject.type() == OT_FILE && inObject.mValue.stream; }

// The decoded bytes of a PDF stream, read from its start: at most inLimit of them (limitcheck beyond).
PSError streamBytes(PSContext& ioContext, const PSObject& inStream, size_t inLimit, std::vector<uint8_t>& outBytes) {
    outBytes.clear();
    if (!isStream(inStream)) return PSError::typecheck;
    CPSStream& theStream = *inStream.mValue.stream;
    if (theStream.isPositionable() && !theStream.setPosition(0)) return PSError::ioerror;
    uint8_t theChunk[65536];
    for (;;) {
        ioContext.checkDeadline();
        const size_t theRead = theStream.readBytes(theChunk, sizeof theChunk);
        if (theRead == 0) break;
        if (outBytes.size() + theRead > inLimit) return PSError::limitcheck;
        outBytes.insert(outBytes.end(), theChunk, theChunk + theRead);
    }
    return theStream.hasError() ? PSError::ioerror : PSError::noerror;
}

// An executable array of the names (executable) and objects.
PSError procedure(PSContext& ioContext, std::initializer_list<PSObject> inElements, PSObject& outProc) {
    MV_TRY(PSObject::newArray(ioContext, static_cast<int32_t>(inElements.size()), outProc));
    int32_t i = 0;
    for (const PSObject& theElement : inElements) outProc.put(ioContext, i++, theElement);
    outProc.setExec(true);
    return PSError::noerror;
}

// What a document's font or CMap program may call: it builds a font or a CMap from its own text and
// nothing else. No painting, no page device, no files but its own (currentfile, eexec), no console,
// no folders, no parameters. The error procedures stay, so that an error stops it.
constexpr const char* kProgramOperators[] = {
    // stack, arithmetic, relations
    "pop", "exch", "dup", "copy", "index", "roll", "clear", "count", "mark", "cleartomark", "counttomark", "[", "]", "<<",
    ">>", "add", "sub", "mul", "div", "idiv", "mod", "neg", "abs", "ceiling", "floor", "round", "truncate", "sqrt", "exp",
    "ln", "log", "atan", "cos", "sin", "max", "min", "cvi", "cvr", "bitshift", "and", "or", "xor", "not", "eq", "ne", "ge",
    "gt", "le", "lt", "null",
    // control
    "if", "ifelse", "for", "repeat", "loop", "forall", "exit", "exec", "stop", "stopped",
    // types, access, composites, dictionaries
    "type", "cvlit", "cvx", "xcheck", "rcheck", "wcheck", "executeonly", "readonly", "noaccess", "cvn", "cvs", "cvrs",
    "length", "array", "string", "dict", "maxlength", "begin", "end", "def", "load", "store", "known", "where", "undef",
    "currentdict", "countdictstack", "get", "put", "getinterval", "putinterval", "aload", "astore", "search",
    "anchorsearch", "token", "bind", "matrix", "currentglobal", "setglobal", "gcheck", "currentpacking", "setpacking",
    // the flex prologue older programs begin with
    "_internaldict", "save", "restore",
    // the program's own text
    "currentfile", "eexec", "readstring", "readhexstring", "readline", "read", "closefile",
    // fonts and CMaps (a definition is caught by the reader)
    "defineresource", "findresource", "resourcestatus", "DefineResource", "FindResource", "ResourceStatus", "begincmap",
    "endcmap", "usecmap", "usefont", "begincodespacerange", "endcodespacerange", "beginbfchar", "endbfchar",
    "beginbfrange", "endbfrange", "begincidchar", "endcidchar", "begincidrange", "endcidrange", "beginnotdefchar",
    "endnotdefchar", "beginnotdefrange", "endnotdefrange", "beginrearrangedfont", "endrearrangedfont", "beginusematrix",
    "endusematrix",
    // errordict's procedures
    "configurationerror", "dictfull", "dictstackoverflow", "dictstackunderflow", "execstackoverflow", "interrupt",
    "invalidaccess", "invalidcontext", "invalidexit", "invalidfileaccess", "invalidfont", "invalidid", "invalidrestore",
    "ioerror", "limitcheck", "nocurrentpoint", "rangecheck", "stackoverflow", "stackunderflow", "syntaxerror", "timeout",
    "typecheck", "undefined", "undefinedfilename", "undefinedresource", "undefinedresult", "unmatchedmark", "unregistered",
    "VMerror",
};

const AllowedOperators& programOperators() {
    static const AllowedOperators theOperators(kProgramOperators);
    return theOperators;
}

enum class ProgramKind { Font, CMap };

// Runs a PDF stream as a PostScript program (a Type 1 font program, a CMap) with its font or CMap
// definition caught: what the program defines is answered instead of entering the font directory or
// the CMap category, so that the programs of two documents never meet. Other resources (the
// procedure sets the program loads) are defined as usual. invalidfont when the program defined
// nothing.
PSError runCapturing(PSContext& ioContext, const PSObject& inStream, ProgramKind inKind, PSObject& outDefined) {
    if (!isStream(inStream)) return PSError::typecheck;
    Interpreter& theInterp = ioContext.interpreter();
    if (inKind == ProgramKind::CMap) {
        // The procedure set a CMap program begins with is the system's, loaded before the program runs
        // under its limit (loading it takes operators the program may not call).
        PSObject theProcSet;
        ResourceManager::of(ioContext).findCategoryResource(nameObject(ioContext, "CIDInit"), nameObject(ioContext, "ProcSet"), theProcSet);
    }
    PSObject theKept[5];
    const RootGuard theGuard(ioContext, theKept, 5);
    PSObject &theCapture = theKept[0], &theDefine = theKept[1], &theCaught = theKept[2], &theOther = theKept[3];
    MV_TRY(PSObject::newDict(ioContext, 4, theCapture));
    const auto op = [&](const char* inName) {
        PSObject theName = nameObject(ioContext, inName);
        theName.setExec(true);
        return theName;
    };
    PSObject theReal;
    MV_TRY(theInterp.lookup(nameObject(ioContext, "defineresource"), theReal));
    const PSObject theKey = nameObject(ioContext, ".defined");
    // key instance category defineresource -> instance, for CMaps; the real one for the rest (a font
    // definition is caught by the Font category's capture)
    PSError theError = procedure(ioContext, {op("pop"), op("exch"), op("pop"), op("dup"), theCapture, op("exch"), theKey, op("exch"), op("put")},
                                 theCaught);
    if (theError == PSError::noerror) theError = procedure(ioContext, {theReal}, theOther);
    if (theError == PSError::noerror)
        theError = procedure(ioContext, {op("dup"), nameObject(ioContext, "CMap"), op("eq"), theCaught, theOther, op("ifelse")}, theDefine);
    if (theError == PSError::noerror) theError = theCapture.dictPutByName(ioContext, "defineresource", theDefine);
    if (theError != PSError::noerror) return theError;
    CPSStream& theStream = *inStream.mValue.stream;
    if (theStream.isPositionable() && !theStream.setPosition(0)) return PSError::ioerror;
    theKept[4] = inStream;
    theKept[4].setExec(true);
    const int32_t theOperands = theInterp.operands().depth();
    const int32_t theDicts = theInterp.dictStack().depth();
    const ResourceManager::FontCapture theFontCapture(ResourceManager::of(ioContext));
    MV_TRY(theInterp.begin(theCapture));
    {
        // A font program or CMap is PostScript, though it comes in a PDF stream.
        struct PostScriptRun {
            CPSStream& stream;
            const bool was = stream.pdfSyntax();
            ~PostScriptRun() { stream.setPdfSyntax(was); }
        } theRun{theStream};
        theStream.setPdfSyntax(false);
        const OperatorLimit theLimit(theInterp, programOperators());
        theInterp.executeStopped(theKept[4]);
    }
    while (theInterp.dictStack().depth() > theDicts) {
        if (theInterp.end() != PSError::noerror) break;
    }
    if (theInterp.operands().depth() > theOperands) theInterp.operands().pop(theInterp.operands().depth() - theOperands);
    outDefined = theFontCapture.font();
    if (outDefined.type() != OT_DICT && (!pdfEntry(ioContext, theCapture, ".defined", outDefined) || outDefined.type() != OT_DICT))
        return PSError::invalidfont;
    return PSError::noerror;
}

bool isSfnt(const std::vector<uint8_t>& inBytes) {
    if (inBytes.size() < 4) return false;
    const uint32_t theTag = uint32_t{inBytes[0]} << 24 | uint32_t{inBytes[1]} << 16 | uint32_t{inBytes[2]} << 8 | inBytes[3];
    return theTag == 0x00010000 || theTag == 0x74727565 /* true */ || theTag == 0x4F54544F /* OTTO */;
}

// The font dictionary of a descriptor's embedded program, or noerror with a null dictionary when the
// descriptor embeds none. A program that cannot be read or built gives its error.
PSError embeddedFontDict(PSContext& ioContext, const PSObject& inDescriptor, const std::string& inName, PSObject& outFont) {
    outFont = PSObject();
    PSObject theProgram;
    if (pdfEntry(ioContext, inDescriptor, "FontFile", theProgram)) {
        MV_TRY(runCapturing(ioContext, theProgram, ProgramKind::Font, outFont));
        // A Type 1 program makes a Type 1 font: another kind would run the document's procedures
        // (BuildChar, BuildGlyph) as it draws.
        PSObject theType;
        const bool theType1 = pdfEntry(ioContext, outFont, "FontType", theType) && theType.isInt() && theType.mValue.i == 1;
        return theType1 ? PSError::noerror : PSError::invalidfont;
    }
    const bool theTrueType = pdfEntry(ioContext, inDescriptor, "FontFile2", theProgram);
    if (!theTrueType && !pdfEntry(ioContext, inDescriptor, "FontFile3", theProgram)) return PSError::noerror;
    std::vector<uint8_t> theBytes;
    MV_TRY(streamBytes(ioContext, theProgram, kMaxProgramBytes, theBytes));
    // FontFile3 holds a bare CFF table (Type1C, CIDFontType0C) or an OpenType program.
    if (theTrueType || isSfnt(theBytes)) return loadDocumentTrueType(ioContext, std::span<const uint8_t>(theBytes), inName, outFont);
    std::vector<PSObject> theFonts;
    MV_TRY(readCFFFontSet(ioContext, std::move(theBytes), theFonts));
    if (theFonts.empty()) return PSError::invalidfont;
    outFont = theFonts.front();
    return PSError::noerror;
}

// The description the finder scores faces against: the descriptor's names, flags, metrics and
// weight, with the average width taken from the widths when the descriptor gives none.
FontNameInfo descriptorInfo(PSContext& ioContext, const PSObject& inFont, const PSObject& inDescriptor, const std::string& inName) {
    FontNameInfo theInfo;
    PSObject theValue;
    theInfo.fontName = inName;
    if (pdfEntry(ioContext, inDescriptor, "FontName", theValue) && theInfo.fontName.empty()) theInfo.fontName = textOf(theValue);
    if (pdfEntry(ioContext, inDescriptor, "FontFamily", theValue)) theInfo.familyName = textOf(theValue);
    const std::pair<const char*, int32_t*> kNumbers[] = {
        {"Flags", &theInfo.flags},       {"StemV", &theInfo.stemV},       {"StemH", &theInfo.stemH},
        {"ItalicAngle", &theInfo.italicAngle}, {"Ascent", &theInfo.ascent}, {"Descent", &theInfo.descent},
        {"Leading", &theInfo.leading},   {"CapHeight", &theInfo.capHeight}, {"XHeight", &theInfo.xHeight},
        {"AvgWidth", &theInfo.avgWidth}, {"MaxWidth", &theInfo.maxWidth}, {"MissingWidth", &theInfo.missingWidth},
        {"FontWeight", &theInfo.weight},
    };
    for (const auto& [theKey, theField] : kNumbers) {
        if (pdfEntry(ioContext, inDescriptor, theKey, theValue) && theValue.isNumber()) *theField = truncated(theValue);
    }
    double theBox[4];
    if (pdfEntry(ioContext, inDescriptor, "FontBBox", theValue) && fontsupport::readNumbers(theValue, theBox, 4))
        for (int i = 0; i < 4; ++i) theInfo.bbox[i] = static_cast<int32_t>(theBox[i]);
    if (theInfo.avgWidth == 0) {
        if (theInfo.missingWidth == 0 && pdfEntry(ioContext, inFont, "DW", theValue) && theValue.isNumber())
            theInfo.missingWidth = truncated(theValue);
        int64_t theSum = 0, theCount = 0;
        if (pdfEntry(ioContext, inFont, "Widths", theValue) && fontsupport::isArrayLike(theValue)) {
            for (int32_t i = 0; i < theValue.mLen; ++i) {
                PSObject theWidth;
                if (theValue.get(i, theWidth) == PSError::noerror && resolved(ioContext, theWidth).isNumber() && truncated(theWidth) != 0)
                    theSum += truncated(theWidth), ++theCount;
            }
        }
        if (theCount > 0 && theSum / theCount > 0) theInfo.avgWidth = static_cast<int32_t>(theSum / theCount);
        else if (theInfo.missingWidth >= 1) theInfo.avgWidth = theInfo.missingWidth;
        else if (theInfo.maxWidth > 0) theInfo.avgWidth = static_cast<int32_t>(theInfo.maxWidth * 0.8);
        else theInfo.avgWidth = 800;
    }
    if (theInfo.weight == 0) theInfo.weight = weightFromName(theInfo.fontName);
    return theInfo;
}

// The finder's font for a font without a program: the face of its name, its substitution entry's, the
// face of the standard font its family stands for, else the face the descriptor scores closest, which
// outSubstituted tells (its glyphs are then fitted to the widths: the others have the metrics asked for).
// A substitution line that names an encoding gives it in outEncoding (when given) for the font to use.
PSError foundFontDict(PSContext& ioContext, const PSObject& inFont, const PSObject& inDescriptor, const std::string& inName,
                      RequestScript inScript, PSObject& outFont, bool& outSubstituted, std::string* outEncoding = nullptr) {
    outSubstituted = false;
    FontFinder& theFinder = FontState::of(ioContext).finder();
    if (!inName.empty()) {
        if (const FontFinder::Face* theFace = theFinder.findFont(inName)) return theFinder.load(*theFace, inName, outFont);
        if (const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName); theEntry && theEntry->resolved) {
            if (outEncoding) *outEncoding = theEntry->encoding;
            return theFinder.load(*theEntry->resolved, inName, outFont);
        }
    }
    const FontNameInfo theRequest = descriptorInfo(ioContext, inFont, inDescriptor, inName);
    // A family of a standard font's metrics is drawn in that font's face, in the style asked for.
    if (const std::string theAlias = standardFontAlias(inName, theRequest.flags, theRequest.weight); !theAlias.empty()) {
        const FontFinder::Substitute* theEntry = theFinder.findSubstitute(theAlias);
        if (const FontFinder::Face* theFace = theEntry && theEntry->resolved ? theEntry->resolved : theFinder.findFont(theAlias)) {
            ioContext.message("Substituting font %s for %s", theFace->name().c_str(), inName.c_str());
            return theFinder.load(*theFace, theFace->name(), outFont);
        }
    }
    outSubstituted = true;
    const FontFinder::Face* theFace = theFinder.substitute(inScript, theRequest);
    if (!theFace) return PSError::invalidfont;
    // Defined under the face's own name: the requested name may come with another document's program.
    return theFinder.load(*theFace, theFace->name(), outFont);
}

// A CIDToGIDMap stream as a string of big-endian glyph indices; any other value (Identity, none) as
// the integer 0, which maps each CID to the glyph of its number.
PSError cidToGIDMap(PSContext& ioContext, const PSObject& inCIDFont, PSObject& outMap) {
    outMap = PSObject::makeInt(0);
    PSObject theValue;
    if (!pdfEntry(ioContext, inCIDFont, "CIDToGIDMap", theValue) || !isStream(theValue)) return PSError::noerror;
    std::vector<uint8_t> theBytes;
    const PSError theError = streamBytes(ioContext, theValue, kMaxCIDToGIDBytes, theBytes);
    if (theError != PSError::noerror && theError != PSError::limitcheck) return theError;
    if (theBytes.empty()) return PSError::noerror;
    outMap = PSObject::newStringFrom(ioContext, theBytes.data(), static_cast<int32_t>(std::min(theBytes.size(), kMaxCIDToGIDBytes)));
    return outMap.type() == OT_STRING ? PSError::noerror : PSError::VMerror;
}

// The CIDMap of a found face standing in for a CIDFont of a character collection (Adobe-Japan1 and
// the like): CID n becomes the face's glyph of the character the collection's "-UCS2" CMap gives n
// (0 where there is none). Unchanged when the collection has no such CMap or the face cannot be read.
PSError collectionCIDMap(PSContext& ioContext, const PSObject& inFont, const std::string& inCollection, PSObject& ioMap) {
    PSObject theCMapDict, theCodeMap, theValue;
    if (ResourceManager::of(ioContext).findCategoryResource(nameObject(ioContext, (inCollection + "-UCS2").c_str()),
                                                            nameObject(ioContext, "CMap"), theCMapDict) != PSError::noerror ||
        theCMapDict.type() != OT_DICT || theCMapDict.dictGetByName(ioContext, "CodeMap", theCodeMap) != PSError::noerror)
        return PSError::noerror;
    const CMap* theCMap = CMap::of(theCodeMap);
    FaceSource theSource;
    if (!theCMap || !pdfEntry(ioContext, inFont, "sfnts", theSource.data)) return PSError::noerror;
    if (pdfEntry(ioContext, inFont, "SubfontID", theValue) && theValue.isInt()) theSource.faceIndex = std::max(theValue.mValue.i, 0);
    const FreeTypeFace* theFace = FontState::of(ioContext).freeType().face(theSource);
    if (!theFace) return PSError::noerror;
    std::vector<uint8_t> theBytes;
    uint16_t theValues[CMap::kMaxUnicodeValues];
    for (uint32_t theCID = 0; theCID <= 0xFFFF; ++theCID) {
        const int theCount = theCMap->lookupUnicode(theCID, 2, theValues);
        if (theCount == 0) continue;
        uint32_t theCharacter = theValues[0];
        if (theCount > 1 && theCharacter >= 0xD800 && theCharacter < 0xDC00 && theValues[1] >= 0xDC00 && theValues[1] < 0xE000)
            theCharacter = 0x10000 + ((theCharacter - 0xD800) << 10) + (theValues[1] - 0xDC00);
        const int32_t theGlyph = theFace->glyphByCode(theCharacter);
        if (theGlyph <= 0) continue;
        theBytes.resize(std::max<size_t>(theBytes.size(), 2 * size_t{theCID} + 2));
        theBytes[2 * theCID] = static_cast<uint8_t>(theGlyph >> 8);
        theBytes[2 * theCID + 1] = static_cast<uint8_t>(theGlyph);
    }
    if (theBytes.empty()) return PSError::noerror;
    ioMap = PSObject::newStringFrom(ioContext, theBytes.data(), static_cast<int32_t>(theBytes.size()));
    return ioMap.type() == OT_STRING ? PSError::noerror : PSError::VMerror;
}

// The PostScript CIDFont of a PDF CIDFont dictionary: its embedded program, a TrueType one keyed by
// CIDToGIDMap; without a program the finder's face, keyed by its characters for a character
// collection and by glyph index otherwise.
PSError cidFontDict(PSContext& ioContext, const PSObject& inCIDFont, PSObject& outFont) {
    PSObject theDescriptor, theValue;
    pdfEntry(ioContext, inCIDFont, "FontDescriptor", theDescriptor);
    std::string theName;
    if (pdfEntry(ioContext, inCIDFont, "BaseFont", theValue)) theName = textOf(theValue);
    MV_TRY(embeddedFontDict(ioContext, theDescriptor, theName, outFont));
    if (outFont.type() == OT_DICT && pdfEntry(ioContext, outFont, "CIDFontType", theValue)) return PSError::noerror;
    // A name-keyed CFF program: a CIDFont whose CID n is its glyph n.
    if (outFont.type() == OT_DICT && pdfEntry(ioContext, outFont, "FontType", theValue) && theValue.isInt() && theValue.mValue.i == 2)
        return outFont.dictPutByName(ioContext, "CIDFontType", PSObject::makeInt(0));
    PSObject theMap;
    if (outFont.type() != OT_DICT) {
        RequestScript theScript = RequestScript::None;
        PSObject theSystem;
        std::string theCollection;
        if (pdfEntry(ioContext, inCIDFont, "CIDSystemInfo", theSystem) && pdfEntry(ioContext, theSystem, "Ordering", theValue)) {
            const std::string theOrdering = textOf(theValue);
            theScript = cidOrdering(theOrdering);
            if (theOrdering != "Identity" && pdfEntry(ioContext, theSystem, "Registry", theValue))
                theCollection = textOf(theValue) + "-" + theOrdering;
        }
        bool theSubstituted = false;
        MV_TRY(foundFontDict(ioContext, inCIDFont, theDescriptor, theName, theScript, outFont, theSubstituted));
        // A found face is shown by glyph index, or for a collection by character.
        PSObject theCopy;
        MV_TRY(outFont.copyDict(ioContext, theCopy, 4));
        outFont = theCopy;
        outFont.dictUndef(ioContext, nameObject(ioContext, "FID"));
        if (!theCollection.empty())
            MV_TRY(collectionCIDMap(ioContext, outFont, theCollection, theMap));
    }
    if (theMap.type() != OT_STRING)
        MV_TRY(cidToGIDMap(ioContext, inCIDFont, theMap));
    // A TrueType program: CIDs through CIDToGIDMap.
    if (!pdfEntry(ioContext, outFont, "sfnts", theValue)) return PSError::invalidfont;
    const std::pair<const char*, PSObject> kEntries[] = {
        {"CIDFontType", PSObject::makeInt(2)}, {"CIDCount", PSObject::makeInt(65536)}, {"GDBytes", PSObject::makeInt(2)}, {"CIDMap", theMap},
    };
    for (const auto& [theKey, theEntry] : kEntries) {
        MV_TRY(outFont.dictPutByName(ioContext, theKey, theEntry));
    }
    return PSError::noerror;
}

// The CMap dictionary of a Type0 font's Encoding: a predefined CMap by name, or an embedded program.
PSError cmapDict(PSContext& ioContext, const PSObject& inEncoding, PSObject& outCMap) {
    if (isStream(inEncoding)) return runCapturing(ioContext, inEncoding, ProgramKind::CMap, outCMap);
    if (inEncoding.type() != OT_NAME) return PSError::typecheck;
    return ResourceManager::of(ioContext).findCategoryResource(inEncoding, nameObject(ioContext, "CMap"), outCMap);
}

FontBase* makeType0(PSContext& ioContext, const PSObject& inPDFDict) {
    PSObject theKept[5];
    const RootGuard theGuard(ioContext, theKept, 5);
    PSObject &theCIDFont = theKept[0], &theDescendant = theKept[1], &theCMap = theKept[2], &theFont = theKept[3], &theArrays = theKept[4];
    PSObject theDescendants, theEncoding;
    if (!pdfEntry(ioContext, inPDFDict, "DescendantFonts", theDescendants) || !fontsupport::isArrayLike(theDescendants) ||
        theDescendants.mLen < 1 || theDescendants.get(0, theCIDFont) != PSError::noerror || resolved(ioContext, theCIDFont).type() != OT_DICT)
        return nullptr;
    if (!pdfEntry(ioContext, inPDFDict, "Encoding", theEncoding) || cmapDict(ioContext, theEncoding, theCMap) != PSError::noerror) {
        ioContext.message("Invalid CMap in Type 0");
        return nullptr;
    }
    if (cidFontDict(ioContext, theCIDFont, theDescendant) != PSError::noerror) return nullptr;
    PSObject theVector, theFontEncoding;
    if (PSObject::newArray(ioContext, 2, theArrays) != PSError::noerror || PSObject::newArray(ioContext, 1, theVector) != PSError::noerror)
        return nullptr;
    theArrays.put(ioContext, 0, theVector);
    if (PSObject::newArray(ioContext, 1, theFontEncoding) != PSError::noerror) return nullptr;
    theArrays.put(ioContext, 1, theFontEncoding);
    theVector.put(ioContext, 0, theDescendant);
    theFontEncoding.put(ioContext, 0, PSObject::makeInt(0));
    if (PSObject::newDict(ioContext, 8, theFont) != PSError::noerror) return nullptr;
    PSObject theWMode = PSObject::makeInt(0);
    theCMap.dictGetByName(ioContext, "WMode", theWMode);
    const std::pair<const char*, PSObject> kEntries[] = {
        {"FontType", PSObject::makeInt(0)}, {"FMapType", PSObject::makeInt(9)}, {"CMap", theCMap},
        {"FDepVector", theVector},          {"Encoding", theFontEncoding},      {"WMode", theWMode},
    };
    for (const auto& [theKey, theEntry] : kEntries) {
        if (theFont.dictPutByName(ioContext, theKey, theEntry) != PSError::noerror) return nullptr;
    }
    FontBase* theResult = makePDFType0Font(ioContext, theFont, theCIDFont);
    if (theResult && theResult->validity != PSError::noerror) {
        delete theResult;
        return nullptr;
    }
    return theResult;
}

// A simple font (Type1, MMType1, TrueType, Type3 with a program): its embedded program, else the
// finder's face.
FontBase* makeSimple(PSContext& ioContext, const PSObject& inPDFDict, const PSObject& inDescriptor, FontRequest& ioRequest) {
    PSObject theFontDict;
    const RootGuard theGuard(ioContext, &theFontDict, 1);
    bool theSubstituted = false;
    const PSError theError = embeddedFontDict(ioContext, inDescriptor, ioRequest.name, theFontDict);
    if (theError != PSError::noerror) {
        ioContext.message("Broken embedded font program in %s, using a substitute", ioRequest.name.c_str());
        theFontDict = PSObject();
    }
    const bool theFromFinder = theFontDict.type() != OT_DICT;  // no usable program
    std::string theEncoding;
    if (theFromFinder && foundFontDict(ioContext, inPDFDict, inDescriptor, ioRequest.name, RequestScript::None, theFontDict,
                                       theSubstituted, &theEncoding) != PSError::noerror)
        return nullptr;
    FontBase* theFont = makeFont(ioContext, theFontDict);
    if (!theFont) return nullptr;
    if (theSubstituted) theFont->flags |= FontBase::kSubstituted;
    // The encoding the substitution line names is the font's: the document's encoding names are not
    // taken (its Differences still apply).
    if (!theEncoding.empty()) {
        setStandardEncoding(ioContext, theEncoding.c_str(), theFont->encoding, theFont->uniqueID);
        theFont->flags |= FontBase::kEncodingLoaded | FontBase::kIgnorePDFEncodingNames;
    }
    // The symbol fonts without a program keep their own encoding under a named one (Symbol with
    // WinAnsiEncoding shows Greek letters); Differences still apply.
    if (theFromFinder && (ioRequest.name == "Symbol" || ioRequest.name == "ZapfDingbats")) theFont->flags |= FontBase::kIgnorePDFEncodingNames;
    return theFont;
}

// A font of a dictionary in global VM (a document's object, kept from page to page) is made in global
// VM, its font objects at the bottom save level: a page's restore leaves it, and a reclaim takes it
// once its dictionary goes.
class DocumentFontScope {
public:
    DocumentFontScope(PSContext& ioContext, const PSObject& inPDFDict)
        : mContext(ioContext), mWasGlobal(ioContext.globalAllocation()), mLevel(ioContext.localVM().allocationLevel()) {
        if (!inPDFDict.isGlobal()) return;
        mContext.setGlobalAllocation(true);
        mContext.localVM().setAllocationLevel(0);
    }
    ~DocumentFontScope() {
        mContext.setGlobalAllocation(mWasGlobal);
        mContext.localVM().setAllocationLevel(mLevel);
    }
    DocumentFontScope(const DocumentFontScope&) = delete;
    DocumentFontScope& operator=(const DocumentFontScope&) = delete;

private:
    PSContext& mContext;
    bool mWasGlobal;
    int mLevel;
};

}  // namespace

FontBase* makePDFFont(PSContext& ioContext, PSObject& ioPDFDict, FontRequest& ioRequest) {
    if (ioPDFDict.type() != OT_DICT) return nullptr;
    PSObject theValue;
    if (pdfEntry(ioContext, ioPDFDict, "Implementation", theValue) && theValue.type() == OT_EXTOBJ && theValue.mValue.ext)
        return static_cast<FontBase*>(theValue.mValue.ext);
    const DocumentFontScope theScope(ioContext, ioPDFDict);
    std::string theSubtype;
    if (pdfEntry(ioContext, ioPDFDict, "Subtype", theValue)) theSubtype = textOf(theValue);
    if (pdfEntry(ioContext, ioPDFDict, "BaseFont", theValue) && ioRequest.name.empty()) ioRequest.name = textOf(theValue);
    PSObject theDescriptor;
    const RootGuard theGuard(ioContext, &theDescriptor, 1);
    if (pdfEntry(ioContext, ioPDFDict, "FontDescriptor", theDescriptor) && theDescriptor.type() == OT_DICT) {
        if (pdfEntry(ioContext, theDescriptor, "Flags", theValue) && theValue.isNumber())
            ioRequest.flags = static_cast<uint16_t>(truncated(theValue) & 0x4 ? FontBase::kSymbolic : 0);
        if (pdfEntry(ioContext, theDescriptor, "MissingWidth", theValue) && theValue.isNumber()) ioRequest.missingWidth = truncated(theValue);
        double theBox[4];
        if (pdfEntry(ioContext, theDescriptor, "FontBBox", theValue) && fontsupport::readNumbers(theValue, theBox, 4))
            for (int i = 0; i < 4; ++i) ioRequest.bbox[i] = static_cast<int32_t>(theBox[i]);
    }
    FontBase* theFont = nullptr;
    if (theSubtype == "Type0") {
        theFont = makeType0(ioContext, ioPDFDict);
    } else if (theSubtype == "Type3") {
        theFont = makePDFType3Font(ioContext, ioPDFDict);
        if (theFont && theFont->validity != PSError::noerror) {
            delete theFont;
            theFont = nullptr;
        }
    } else {
        theFont = makeSimple(ioContext, ioPDFDict, theDescriptor, ioRequest);
    }
    if (!theFont) return nullptr;
    theFont->flags |= ioRequest.flags;
    // Held by the PDF dictionary before setupPDF, which may read objects (and so reclaim VM).
    PSObject theImplementation = PSObject::makeOfType(OT_EXTOBJ);
    theImplementation.mValue.ext = theFont;
    ioPDFDict.dictPutByName(ioContext, "Implementation", theImplementation, true);
    theFont->setupPDF(ioPDFDict, ioRequest);
    return theFont;
}
