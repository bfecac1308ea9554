/*
 * Maps a font name to a standard font name by comparing text alone; no font is opened and no state
 * is kept. The name is cut at its first comma or hyphen. The part before the cut selects a row of
 * the table, and the part after it, together with the weight and flags, selects one of the row's
 * four styles.
 */
#include "pssrc/font/StandardFontAlias.h"

#include <algorithm>
#include <cctype>

namespace {

// A family as documents name it (spaces left out) and the standard family with its four styles.
struct FamilyAlias {
    std::string_view family;
    std::string_view regular, bold, italic, boldItalic;
};

constexpr FamilyAlias kFamilies[] = {
    {"Arial", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
    {"ArialNarrow", "Helvetica-Narrow", "Helvetica-Narrow-Bold", "Helvetica-Narrow-Oblique", "Helvetica-Narrow-BoldOblique"},
    {"TimesNewRoman", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
    {"CourierNew", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
};

constexpr int32_t kItalicFlag = 64, kForceBoldFlag = 0x40000;

bool isSubsetTag(std::string_view inName) {
    // The size test comes first so that index 6 exists and at least one character remains after
    // the tag.
    return inName.size() > 7 && inName[6] == '+' &&
           std::all_of(inName.begin(), inName.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::string standardFontAlias(std::string_view inName, int32_t inFlags, int32_t inWeight) {
    if (isSubsetTag(inName)) inName.remove_prefix(7);
    std::string theFamily;
    size_t theEnd = 0;
    for (; theEnd < inName.size() && inName[theEnd] != ',' && inName[theEnd] != '-'; ++theEnd) {
        if (inName[theEnd] != ' ') theFamily += inName[theEnd];
    }
    // The maker's marks on the family: ArialMT, TimesNewRomanPSMT, CourierNewPS-BoldMT.
    for (const std::string_view theMark : {"MT", "PS"}) {
        // MT has to go before PS: TimesNewRomanPSMT becomes TimesNewRomanPS, then TimesNewRoman,
        // while the reverse order would leave the PS on. A family that is nothing but a mark keeps
        // it.
        if (theFamily.size() > theMark.size() && theFamily.ends_with(theMark)) theFamily.resize(theFamily.size() - theMark.size());
    }
    const auto theAlias = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                       [&](const FamilyAlias& inAlias) { return inAlias.family == theFamily; });
    if (theAlias == std::end(kFamilies)) return {};
    // Empty when the name has no separator; the weight and flags alone then decide.
    const std::string_view theStyle = inName.substr(theEnd);
    const bool theBold = theStyle.find("Bold") != std::string_view::npos || inWeight >= 600 || (inFlags & kForceBoldFlag);
    const bool theItalic = theStyle.find("Italic") != std::string_view::npos || theStyle.find("Oblique") != std::string_view::npos ||
                           (inFlags & kItalicFlag);
    return std::string(theBold ? (theItalic ? theAlias->boldItalic : theAlias->bold) : (theItalic ? theAlias->italic : theAlias->regular));
}
