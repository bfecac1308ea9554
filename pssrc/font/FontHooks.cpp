// What the font layer does for the Font and FontSet resource categories: fonts outside VM come from
// the font finder, definefont's checks, the map's font lines, and the font sets its FontSet files list.
// Installed as the default for every context when the library loads.
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontFinder.h"
#include "pssrc/font/FontState.h"
#include "pssrc/resource/FontResourceHooks.h"
#include "pssrc/resource/ResourceManager.h"

#include <sys/stat.h>

namespace {

PSError findFontHook(PSContext& ioContext, const PSObject& inKey, PSObject& outFont) {
    std::string theName;
    if (!ResourceManager::keyText(inKey, theName)) return PSError::invalidfont;
    return findFontByName(ioContext, theName, outFont);
}

bool fontStatusHook(PSContext& ioContext, std::string_view inName, int32_t& outStatus, int32_t& outSize) {
    FontFinder& theFinder = FontState::of(ioContext).finder();
    const FontFinder::Face* theFace = theFinder.findFont(inName);
    if (!theFace) {
        const FontFinder::Substitute* theEntry = theFinder.findSubstitute(inName);
        if (!theEntry || !(theFace = theEntry->resolved)) return false;
    }
    struct stat theInfo {};
    outStatus = 2;
    if (theFace->record.data) outSize = static_cast<int32_t>((theFace->record.dataSize + 1023) / 1024);
    else outSize = ::stat(theFace->record.path.c_str(), &theInfo) == 0 ? static_cast<int32_t>((theInfo.st_size + 1023) / 1024) : 0;
    return true;
}

void fontNamesHook(PSContext& ioContext, std::vector<std::string>& outNames) {
    for (std::string& theName : FontState::of(ioContext).finder().faceNames()) outNames.push_back(std::move(theName));
}

PSError checkFontHook(PSContext& ioContext, PSObject& ioFont) {
    if (ioFont.type() != OT_DICT) return PSError::typecheck;
    MV_TRY(validateFontDict(ioContext, ioFont));
    // Made here once, the font also receives its identity before it is defined.
    return makeFont(ioContext, ioFont) ? PSError::noerror : PSError::invalidfont;
}

void mapLineHook(PSContext& ioContext, const std::vector<std::string_view>& inWords) {
    FontState::of(ioContext).finder().readMapLine(inWords);
}

void listFontSetsHook(PSContext& ioContext) { FontState::of(ioContext).finder().listFontSets(); }

PSError loadFontSetHook(PSContext& ioContext, const PSObject& inKey, PSObject& outSet) {
    std::string theName;
    if (!ResourceManager::keyText(inKey, theName)) return PSError::undefined;
    return FontState::of(ioContext).finder().loadFontSet(theName, outSet);
}

const FontResourceHooks kFontHooks{findFontHook, fontStatusHook, fontNamesHook, checkFontHook,
                                   mapLineHook, listFontSetsHook, loadFontSetHook};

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
