// What the Font and FontSet resource categories ask of the font layer, which lies above this one and
// installs its table in each context it serves (ResourceManager::setFontHooks). Until a table is
// installed the Font category knows only the fonts already in VM.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

class PSContext;

// Every member may be null (that service is then missing). The table is borrowed: it must outlive the
// contexts it is installed in (a static table of the font layer).
struct FontResourceHooks {
    // A font not in VM, by its exact name, else its substitution list, else a substitute for a
    // request made from the name: loaded and defined under inKey (a load that runs PostScript defines
    // through the Font category while ResourceManager::requestedFont answers the key). noerror with
    // the font dictionary, else the error (invalidfont when nothing can stand for the name).
    PSError (*findFont)(PSContext& ioContext, const PSObject& inKey, PSObject& outFont) = nullptr;
    // Whether a font outside VM answers the name: its status and size (resourcestatus).
    bool (*fontStatus)(PSContext& ioContext, std::string_view inName, int32_t& outStatus, int32_t& outSize) = nullptr;
    // The names of the fonts outside VM, for resourceforall (appended; the caller matches them).
    void (*fontNames)(PSContext& ioContext, std::vector<std::string>& outNames) = nullptr;
    // definefont's checks on a font dictionary that defineresource is about to define; the error
    // (typecheck, invalidfont) when it is no usable font.
    PSError (*checkFont)(PSContext& ioContext, PSObject& ioFont) = nullptr;
    // A line of the resource map meant for the font finder ("FontSub file", "DefaultFontFamily name",
    // "FontSet file", "Folder Font folder"), split into words. Lines read before the table was
    // installed are replayed when it is.
    void (*mapLine)(PSContext& ioContext, const std::vector<std::string_view>& inWords) = nullptr;
    // The sets the map's FontSet files list, entered into the FontSet category (once) with the file
    // name as each one's value: called before the category's procedures look at its instances.
    void (*listFontSets)(PSContext& ioContext) = nullptr;
    // A listed set loaded and entered into the FontSet category in place of its file name: noerror
    // with the set (a dictionary of its fonts), undefined when no listed set has the key, else the
    // error (invalidfont for a file that is no font set).
    PSError (*loadFontSet)(PSContext& ioContext, const PSObject& inKey, PSObject& outSet) = nullptr;
};
