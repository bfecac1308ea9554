#include "pssrc/font/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontState.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/OSFileStream.h"

namespace {

// Faces are listed under this folder only: the one the job's file rights open for fonts.
constexpr std::string_view kFontFolder = "/usr/share/fonts/";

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

// The font defined under the name in the Font category, if any.
bool fontInDirectory(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    ResourceManager& theManager = ResourceManager::of(ioContext);
    PSObject theImpl;
    if (!theManager.lookupCategory(theManager.name("Font"), theImpl)) return false;
    const std::string theName(inName);
    return theManager.findResourceInstance(theImpl, theManager.name(theName.c_str()), outFont) && outFont.type() == OT_DICT;
}

}  // namespace

PSError loadFontFile(PSContext& ioContext, const std::string& inPath, std::string_view inKey, PSObject& outFont) {
    PSError theError = PSError::noerror;
    CPSStream* theStream = openFileOperand(ioContext, inPath, "r", theError);
    if (!theStream) return PSError::invalidfont;
    ResourceManager& theManager = ResourceManager::of(ioContext);
    const std::string theKeyText(inKey);
    const PSObject theKey = theManager.name(theKeyText.c_str());
    const int32_t theDepth = ioContext.operands().depth();
    theManager.execResourceFile({}, *theStream, &theKey);
    if (ioContext.operands().depth() > theDepth) ioContext.operands().pop(ioContext.operands().depth() - theDepth);
    return fontInDirectory(ioContext, inKey, outFont) ? PSError::noerror : PSError::invalidfont;
}

PSError findFontByName(PSContext& ioContext, std::string_view inName, PSObject& outFont) {
    FontFinder& theFinder = FontState::of(ioContext).finder();
    if (fontInDirectory(ioContext, inName, outFont)) return PSError::noerror;
    if (const std::string* thePath = theFinder.findFont(inName)) return loadFontFile(ioContext, *thePath, inName, outFont);
    if (const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName)) {
        if (const std::string* thePath = theFinder.findFont(theEntry->substitute))
            return loadFontFile(ioContext, *thePath, inName, outFont);
    }
    return PSError::invalidfont;
}
