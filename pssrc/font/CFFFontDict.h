// The font dictionary of one font of a CFF font set: FontType 2 for a name-keyed font (CharStrings
// maps glyph names to glyph indices), CIDFontType 0 (FontType 9) for a CID-keyed one (CharStrings
// maps CIDs to glyph indices). Its Implementation entry, an extended object "Type2Dict", keeps the
// parsed set alive; the glyph executor reaches the font through cffFontOf and draws glyph indices
// with a Type2Interpreter.
#pragma once

#include <cstdint>
#include <memory>

#include "pssrc/core/PSObject.h"

class CFFFont;
class CFFFontSet;

// Builds font inIndex of the set into a new dictionary: 0, invalidfont for a broken font, or the
// error of allocating the dictionary.
PSError makeCFFFontDictionary(PSContext& ioContext, const std::shared_ptr<const CFFFontSet>& inSet, uint32_t inIndex,
                              PSObject& outFont);
// The CFF font behind a font dictionary built above, or null.
const CFFFont* cffFontOf(PSContext& ioContext, const PSObject& inFontDict);
