#include "pssrc/font/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontState.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

// Faces are listed under this folder only: the one the job's file rights open for fonts.
constexpr std::string_view kFontFolder = "/usr/share/fonts/";

// Until the resource files bring a FontSub file, the standard names find their URW faces.
constexpr std::string_view kStandardSubstitutes =
    "\"AvantGarde-Book\" \"URWGothic-Book\"\n\"AvantGarde-BookOblique\" \"URWGothic-BookOblique\"\n"
    "\"AvantGarde-Demi\" \"URWGothic-Demi\"\n\"AvantGarde-DemiOblique\" \"URWGothic-DemiOblique\"\n"
    "\"Bookman-Demi\" \"URWBookman-Demi\"\n\"Bookman-DemiItalic\" \"URWBookman-DemiItalic\"\n"
    "\"Bookman-Light\" \"URWBookman-Light\"\n\"Bookman-LightItalic\" \"URWBookman-LightItalic\"\n"
    "\"Courier\" \"NimbusMonoPS-Regular\"\n\"Courier-Bold\" \"NimbusMonoPS-Bold\"\n"
    "\"Courier-BoldOblique\" \"NimbusMonoPS-BoldItalic\"\n\"Courier-Oblique\" \"NimbusMonoPS-Italic\"\n"
    "\"Helvetica\" \"NimbusSans-Regular\"\n\"Helvetica-Bold\" \"NimbusSans-Bold\"\n"
    "\"Helvetica-BoldOblique\" \"NimbusSans-BoldItalic\"\n\"Helvetica-Oblique\" \"NimbusSans-Italic\"\n"
    "\"Helvetica-Narrow\" \"NimbusSansNarrow-Regular\"\n\"Helvetica-Narrow-Bold\" \"NimbusSansNarrow-Bold\"\n"
    "\"Helvetica-Narrow-BoldOblique\" \"NimbusSansNarrow-BoldOblique\"\n\"Helvetica-Narrow-Oblique\" \"NimbusSansNarrow-Oblique\"\n"
    "\"NewCenturySchlbk-Bold\" \"C059-Bold\"\n\"NewCenturySchlbk-BoldItalic\" \"C059-BdIta\"\n"
    "\"NewCenturySchlbk-Italic\" \"C059-Italic\"\n\"NewCenturySchlbk-Roman\" \"C059-Roman\"\n"
    "\"Palatino-Bold\" \"P052-Bold\"\n\"Palatino-BoldItalic\" \"P052-BoldItalic\"\n"
    "\"Palatino-Italic\" \"P052-Italic\"\n\"Palatino-Roman\" \"P052-Roman\"\n"
    "\"Symbol\" \"StandardSymbolsPS\"\n\"Times-Bold\" \"NimbusRoman-Bold\"\n"
    "\"Times-BoldItalic\" \"NimbusRoman-BoldItalic\"\n\"Times-Italic\" \"NimbusRoman-Italic\"\n"
    "\"Times-Roman\" \"NimbusRoman-Regular\"\n\"ZapfChancery-MediumItalic\" \"Z003-MediumItalic\"\n"
    "\"ZapfDingbats\" \"D050000L\"\n";

// Words of a line: blank-separated, or quoted (without the quotes).
std::vector<std::string> splitWords(std::string_view inLine) {
    std::vector<std::string> theWords;
    size_t i = 0;
    while (i < inLine.size() && theWords.size() < 4) {
        while (i < inLine.size() && static_cast<unsigned char>(inLine[i]) <= ' ') ++i;
        if (i >= inLine.size()) break;
        if (inLine[i] == '"') {
            const size_t theEnd = inLine.find('"', i + 1);
            const size_t theStop = theEnd == std::string_view::npos ? inLine.size() : theEnd;
            theWords.emplace_back(inLine.substr(i + 1, theStop - i - 1));
            i = theStop + 1;
        } else {
            size_t theEnd = i;
            while (theEnd < inLine.size() && static_cast<unsigned char>(inLine[theEnd]) > ' ') ++theEnd;
            theWords.emplace_back(inLine.substr(i, theEnd - i));
            i = theEnd;
        }
    }
    return theWords;
}

// fontconfig's configuration is process-wide: listing is serialised.
std::mutex gFontconfigLock;

}  // namespace

void FontFinder::listFaces() {
    mListed = true;
    const std::lock_guard<std::mutex> theLock(gFontconfigLock);
    FcConfig* theConfig = FcInitLoadConfigAndFonts();
    if (!theConfig) return;
    FcPattern* thePattern = FcPatternCreate();
    FcPatternAddString(thePattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    FcObjectSet* theObjects = FcObjectSetBuild(FC_POSTSCRIPT_NAME, FC_FILE, nullptr);
    if (FcFontSet* theSet = FcFontList(theConfig, thePattern, theObjects)) {
        for (int i = 0; i < theSet->nfont; ++i) {
            FcChar8* theName = nullptr;
            FcChar8* theFile = nullptr;
            if (FcPatternGetString(theSet->fonts[i], FC_POSTSCRIPT_NAME, 0, &theName) != FcResultMatch ||
                FcPatternGetString(theSet->fonts[i], FC_FILE, 0, &theFile) != FcResultMatch)
                continue;
            const std::string thePath(reinterpret_cast<const char*>(theFile));
            if (thePath.compare(0, kFontFolder.size(), kFontFolder) != 0) continue;
            mFaces.emplace(reinterpret_cast<const char*>(theName), thePath);
        }
        FcFontSetDestroy(theSet);
    }
    FcObjectSetDestroy(theObjects);
    FcPatternDestroy(thePattern);
    FcConfigDestroy(theConfig);
}

const std::string* FontFinder::findFont(std::string_view inName) {
    if (!mListed) listFaces();
    const auto it = mFaces.find(inName);
    return it == mFaces.end() ? nullptr : &it->second;
}

void FontFinder::addSubstitutes(std::string_view inText) {
    while (!inText.empty()) {
        const size_t theEnd = inText.find('\n');
        const std::string_view theLine = inText.substr(0, std::min(theEnd, inText.size()));
        inText.remove_prefix(theEnd == std::string_view::npos ? inText.size() : theEnd + 1);
        if (theLine.size() > 1000) continue;
        std::vector<std::string> theWords = splitWords(theLine);
        if (theWords.size() < 2 || theWords[0].empty() || theWords[1].empty()) continue;
        mSubstitutes.push_back({theWords[0], theWords[1], theWords.size() > 2 ? theWords[2] : std::string()});
    }
}

const FontFinder::Substitute* FontFinder::findSubstitute(std::string_view inName) {
    if (!mDefaultsRead) {
        mDefaultsRead = true;
        addSubstitutes(kStandardSubstitutes);
    }
    for (const Substitute& theEntry : mSubstitutes) {
        if (theEntry.requested == inName) return &theEntry;
    }
    return nullptr;
}

std::vector<std::string> FontFinder::faceNames() {
    if (!mListed) listFaces();
    std::vector<std::string> theNames;
    for (const auto& theFace : mFaces) theNames.push_back(theFace.first);
    return theNames;
}

namespace {

// The font under the name in FontDirectory (systemdict's), if any.
bool fontInDirectory(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    PSObject theDirectory, theKey;
    const PSObject& theSystem = ioContext.interpreter().wellKnown(WellKnown::SystemDict);
    if (theSystem.dictGetByName(ioContext, "FontDirectory", theDirectory) != PSError::noerror || theDirectory.type() != OT_DICT)
        return false;
    const std::string theName(inName);
    if (!theKey.makeName(ioContext, theName.c_str(), TextStorage::Copy)) return false;
    return theDirectory.dictGet(theKey, outFont) == PSError::noerror && outFont.type() == OT_DICT;
}

}  // namespace

PSError loadFontFile(PSContext& ioContext, const std::string& inPath, std::string_view inFaceName, PSObject& outFont) {
    PSError theError = PSError::noerror;
    CPSStream* theStream = openFileOperand(ioContext, inPath, "r", theError);
    if (!theStream) return PSError::invalidfont;
    PSObject theFile = PSObject::makeOfType(OT_FILE, true);
    theFile.mValue.stream = theStream;
    if (ioContext.globalAllocation()) theFile.mFlags |= kObjGlobal;
    const int32_t theDepth = ioContext.operands().depth();
    ioContext.interpreter().execute(theFile);
    if (ioContext.operands().depth() > theDepth) ioContext.operands().pop(ioContext.operands().depth() - theDepth);
    return fontInDirectory(ioContext, inFaceName, outFont) ? PSError::noerror : PSError::invalidfont;
}

PSError findFontByName(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    FontFinder& theFinder = FontState::of(ioContext).finder();
    if (fontInDirectory(ioContext, inName, outFont)) return PSError::noerror;
    if (const std::string* thePath = theFinder.findFont(inName)) return loadFontFile(ioContext, *thePath, inName, outFont);
    if (const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName)) {
        if (fontInDirectory(ioContext, theEntry->substitute, outFont)) return PSError::noerror;
        if (const std::string* thePath = theFinder.findFont(theEntry->substitute))
            return loadFontFile(ioContext, *thePath, theEntry->substitute, outFont);
    }
    return PSError::invalidfont;
}
