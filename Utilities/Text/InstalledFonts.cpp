/*
 * Picks an installed font family for a Windows character set by asking fontconfig.
 * ChooseInstalledFont gathers the families of the set with EnumFontFamiliesForCharset, then tries
 * the caller's names in turn with FindNameInList, so the caller's order counts before that of the
 * families. Nothing is kept between calls; each choice lists the fonts anew.
 */
#include "Utilities/Text/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

constexpr size_t kFontNameLimit = 255;

// All puts no language condition on the query and Language has fontconfig filter by the entry's
// language. NotLatin is sifted after the query, since a pattern can ask for a language but not for
// its absence.
enum class Coverage { All, Language, NotLatin };

struct CharsetLanguage {
    int32_t charset;
    Coverage coverage;
    const char* language;  // for Coverage::Language
};

// The Windows character sets and the languages whose fonts serve them.
constexpr CharsetLanguage kCharsets[] = {
    {0, Coverage::Language, "en"},       // ANSI
    {1, Coverage::All, nullptr},         // default
    {2, Coverage::NotLatin, nullptr},    // symbol
    {77, Coverage::Language, "en"},      // Mac
    {128, Coverage::Language, "ja"},     // Shift JIS
    {129, Coverage::Language, "ko"},     // Hangul
    {130, Coverage::Language, "ko"},     // Johab
    {134, Coverage::Language, "zh-cn"},  // GB2312
    {136, Coverage::Language, "zh-tw"},  // Big5
    {161, Coverage::Language, "el"},     // Greek
    {162, Coverage::Language, "tr"},     // Turkish
    {163, Coverage::Language, "vi"},     // Vietnamese
    {177, Coverage::Language, "he"},     // Hebrew
    {178, Coverage::Language, "ar"},     // Arabic
    {186, Coverage::Language, "lt"},     // Baltic
    {204, Coverage::Language, "ru"},     // Russian
    {222, Coverage::Language, "th"},     // Thai
    {238, Coverage::Language, "pl"},     // Eastern Europe
    {255, Coverage::All, nullptr},       // OEM
};

// With these deleters the early returns below also release what fontconfig handed out, each object
// through its own destroy function.
struct PatternDeleter {
    void operator()(FcPattern* inPattern) const { FcPatternDestroy(inPattern); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* inSet) const { FcObjectSetDestroy(inSet); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* inSet) const { FcFontSetDestroy(inSet); }
};

bool SameName(const std::string& inA, const std::string& inB) { return strcasecmp(inA.c_str(), inB.c_str()) == 0; }

}  // namespace

void EnumFontFamiliesForCharset(int32_t inCharset, const char* inFaceName, int32_t, std::vector<std::string>& ioList) {
    const auto theCharset = std::find_if(std::begin(kCharsets), std::end(kCharsets),
                                         [&](const CharsetLanguage& inEntry) { return inEntry.charset == inCharset; });
    // An unknown character set leaves ioList as it was.
    if (theCharset == std::end(kCharsets)) return;

    std::unique_ptr<FcPattern, PatternDeleter> thePattern(FcPatternCreate());
    if (!thePattern) return;
    // Without a family in the pattern, fontconfig lists the fonts of every family.
    if (inFaceName && *inFaceName)
        FcPatternAddString(thePattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(inFaceName));
    if (theCharset->coverage == Coverage::Language) {
        FcLangSet* theLanguages = FcLangSetCreate();
        FcLangSetAdd(theLanguages, reinterpret_cast<const FcChar8*>(theCharset->language));
        FcPatternAddLangSet(thePattern.get(), FC_LANG, theLanguages);
        // The pattern holds its own copy of the set, so this one is still ours to destroy.
        FcLangSetDestroy(theLanguages);
    }
    // The listed fonts carry only the properties named here; FC_LANG is needed by the NotLatin
    // test below.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> theObjects(FcObjectSetBuild(FC_FAMILY, FC_LANG, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> theFonts(FcFontList(nullptr, thePattern.get(), theObjects.get()));
    if (!theFonts) return;

    std::vector<std::string> theFamilies;
    for (int i = 0; i < theFonts->nfont; ++i) {
        FcPattern* theFont = theFonts->fonts[i];
        if (theCharset->coverage == Coverage::NotLatin) {
            FcLangSet* theLanguages = nullptr;
            // The set belongs to the font and must not be destroyed here. Any answer but
            // FcLangDifferentLang means the font covers English, if only for another territory, so
            // it is skipped; a font that states no languages is kept.
            if (FcPatternGetLangSet(theFont, FC_LANG, 0, &theLanguages) == FcResultMatch &&
                FcLangSetHasLang(theLanguages, reinterpret_cast<const FcChar8*>("en")) != FcLangDifferentLang)
                continue;
        }
        FcChar8* theFamily = nullptr;
        // A font can carry several family names, for instance in different languages, so they are
        // read by index until there is no match.
        for (int k = 0; FcPatternGetString(theFont, FC_FAMILY, k, &theFamily) == FcResultMatch; ++k) {
            std::string theName(reinterpret_cast<const char*>(theFamily));
            // A font is listed when any of its names matches, so its other names have to be
            // dropped here.
            if (inFaceName && *inFaceName && !SameName(theName, inFaceName)) continue;
            // Regular, bold and italic are separate fonts of one family; the first spelling met is
            // the one kept.
            if (std::none_of(theFamilies.begin(), theFamilies.end(), [&](const std::string& s) { return SameName(s, theName); }))
                theFamilies.push_back(std::move(theName));
        }
    }
    std::sort(theFamilies.begin(), theFamilies.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // Only the new names are sorted and free of duplicates; entries already in ioList stay in
    // front, unchecked.
    ioList.insert(ioList.end(), theFamilies.begin(), theFamilies.end());
}

// Two passes, so that an equal name anywhere beats a mere beginning: with "Arial Black" before
// "Arial" in the list, "Arial" still finds "Arial". With only "Courier 10 Pitch" and "Courier
// New", "Courier" finds the first of them.
bool FindNameInList(const std::vector<std::string>& inList, const std::string& inName, std::string& outFamily) {
    for (const std::string& theFamily : inList) {
        if (SameName(theFamily, inName)) {
            outFamily = theFamily;
            return true;
        }
    }
    for (const std::string& theFamily : inList) {
        if (theFamily.size() >= inName.size() && strncasecmp(theFamily.c_str(), inName.c_str(), inName.size()) == 0) {
            outFamily = theFamily;
            return true;
        }
    }
    return false;
}

bool ChooseInstalledFont(int32_t inCharset, const char* inNames, std::string& outName) {
    if (!inNames) return false;
    std::vector<std::string> theFamilies;
    EnumFontFamiliesForCharset(inCharset, "", 0, theFamilies);
    const char* theItem = inNames;
    while (*theItem) {
        while (*theItem == ' ') ++theItem;
        const char* theEnd = std::strchr(theItem, ',');
        if (!theEnd) theEnd = theItem + std::strlen(theItem);
        std::string theName(theItem, std::min<size_t>(static_cast<size_t>(theEnd - theItem), kFontNameLimit));
        // An empty name has to be passed over, because it would match the beginning of the first
        // family.
        if (!theName.empty() && FindNameInList(theFamilies, theName, outName)) return true;
        // Steps over a comma but stays on the final NUL, which ends the loop.
        theItem = *theEnd ? theEnd + 1 : theEnd;
    }
    return false;
}

bool CopyFontName(const char* inText, std::string& outName) {
    if (!inText || std::strlen(inText) > kFontNameLimit) return false;
    outName = inText;
    return true;
}
