// Fonts drawn from CFF data: FontType 2 (name-keyed) and CIDFontType 0 dictionaries whose
// Implementation holds a parsed CFF font (CFFFontDict.h). The executor "FontType2" runs a glyph's
// Type 2 charstring into an outline.
#pragma once

#include <memory>

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// The font object of a CFF font dictionary; its validity is invalidfont when the dictionary's
// Implementation holds no CFF font.
std::unique_ptr<FontBase> makeType2Font(PSContext& ioContext, const PSObject& inDict);
