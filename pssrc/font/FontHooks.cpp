// What the font layer does for the Font resource category: fonts outside VM come from the font
// finder, definefont's checks, and the map's font lines. Installed as the default for every context
// when the library loads.
#include <string>

#include "pssrc/core/EmbeddedFiles.h"
#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/resource/FontResourceHooks.h"
#include "pssrc/resource/ResourceManager.h"
#include "pssrc/stream/FileAccess.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <zlib.h>

namespace {

PSError findFontHook(PSContext& ioContext, const PSObject& inKey, PSObject& outFont) {
    std::string theName;
    if (!ResourceManager::keyText(inKey, theName)) return PSError::invalidfont;
    return findFontByName(ioContext, theName, outFont);
}

bool fontStatusHook(PSContext& ioContext, std::string_view inName, int32_t& outStatus, int32_t& outSize) {
    FontFinder& theFinder = FontState::of(ioContext).finder();
    const std::string* thePath = theFinder.findFont(inName);
    if (!thePath) {
        const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName);
        if (!theEntry || !(thePath = theFinder.findFont(theEntry->substitute))) return false;
    }
    struct stat theInfo {};
    outStatus = 2;
    outSize = ::stat(thePath->c_str(), &theInfo) == 0 ? static_cast<int32_t>((theInfo.st_size + 1023) / 1024) : 0;
    return true;
}

void fontNamesHook(PSContext& ioContext, std::vector<std::string>& outNames) {
    for (std::string& theName : FontState::of(ioContext).finder().faceNames()) outNames.push_back(std::move(theName));
}

PSError checkFontHook(PSContext& ioContext, PSObject& ioFont) {
    if (ioFont.type() != OT_DICT) return PSError::typecheck;
    if (const PSError theError = validateFontDict(ioContext, ioFont); theError != PSError::noerror) return theError;
    // Made here once, the font also receives its identity before it is defined.
    return makeFont(ioContext, ioFont) ? PSError::noerror : PSError::invalidfont;
}

// The text of a substitution file: the host's embedded file of the name, else a file the job may read.
bool readSubstitutes(PSContext& ioContext, std::string_view inName, std::string& outText) {
    EmbeddedFile theFile{};
    if (ioContext.findEmbeddedFile(inName, nullptr, theFile)) {
        if (!(theFile.flags & kEmbeddedPacked)) {
            outText.assign(reinterpret_cast<const char*>(theFile.data), theFile.size);
            return true;
        }
        outText.resize(theFile.size);
        uLongf theSize = theFile.size;
        if (uncompress(reinterpret_cast<Bytef*>(outText.data()), &theSize, theFile.data, theFile.packedSize) != Z_OK) return false;
        outText.resize(theSize);
        return true;
    }
    std::string thePath;
    struct stat theInfo {};
    if (findJobFile(ioContext, inName, thePath, theInfo) != PSError::noerror || theInfo.st_size > (1 << 20)) return false;
    std::ifstream theStream(thePath, std::ios::binary);
    std::ostringstream theText;
    theText << theStream.rdbuf();
    outText = theText.str();
    return true;
}

void mapLineHook(PSContext& ioContext, const std::vector<std::string_view>& inWords) {
    if (inWords.size() < 2 || inWords[0] != "FontSub") return;
    std::string theText;
    if (readSubstitutes(ioContext, inWords[1], theText)) FontState::of(ioContext).finder().addSubstitutes(theText);
}

const FontResourceHooks kFontHooks{findFontHook, fontStatusHook, fontNamesHook, checkFontHook, mapLineHook};

[[maybe_unused]] const bool kInstalled = (setDefaultFontHooks(&kFontHooks), true);

}  // namespace

namespace {

// systemdict's FontDirectory is the Font category's global instances in global allocation, its local
// ones otherwise; GlobalFontDirectory is always the global ones.
void switchFontDirectory(PSContext& ioContext, bool inGlobal) {
    if (!ioContext.resources()) return;
    ResourceManager& theManager = ResourceManager::of(ioContext);
    PSObject theImpl, theLocal, theGlobal;
    if (!theManager.lookupCategory(theManager.name("Font"), theImpl)) return;
    if (theImpl.dictGetByName(ioContext, "GlobalResInstances", theGlobal) != PSError::noerror ||
        theImpl.dictGetByName(ioContext, "LocalResInstances", theLocal) != PSError::noerror)
        return;
    PSObject theSystem = ioContext.interpreter().wellKnown(WellKnown::SystemDict);
    theSystem.dictPutByName(ioContext, "FontDirectory", inGlobal ? theGlobal : theLocal, true);
    theSystem.dictPutByName(ioContext, "GlobalFontDirectory", theGlobal, true);
}

[[maybe_unused]] const bool kSwitchInstalled = (Interpreter::setFontDirectorySwitch(switchFontDirectory), true);

}  // namespace
