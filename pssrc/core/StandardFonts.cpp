/*
 * Finds a standard font by exact, case-sensitive name, and a glyph's width through parallel glyph
 * and width arrays.
 */
#include "pssrc/core/StandardFonts.h"

#include <algorithm>

int StandardFont::width(int inNameIndex) const {
    const uint16_t* theEnd = glyphs + glyphCount;
    // The binary search needs glyphs in ascending order.
    const uint16_t* theGlyph = std::lower_bound(glyphs, theEnd, inNameIndex);
    return theGlyph != theEnd && *theGlyph == inNameIndex ? widths[theGlyph - glyphs] : -1;
}

const StandardFont* findStandardFont(std::string_view inName) {
    for (const StandardFont& theFont : kStandardFonts) {
        if (inName == theFont.name) return &theFont;
    }
    return nullptr;
}
