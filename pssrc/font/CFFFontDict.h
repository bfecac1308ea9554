// The font dictionary of one font of a CFF font set: FontType 2 for a name-keyed font (CharStrings
// maps glyph names to glyph indices), CIDFontType 0 (FontType 9) for a CID-keyed one (CharStrings
// maps CIDs to glyph indices). Its Implementation entry, an extended object "Type2Dict", keeps the
// parsed set alive; the glyph executor reaches the font through cffFontOf and draws glyph indices
// with a Type2Interpreter.
#pragma once

#include <cstdint>
#include <memory>
#include "pssrc/core/PSObject.h"

#include <vector>

class CFFFont;
class CFFFontSet;
class CPSStream;

// Builds font inIndex of the set into a new dictionary: 0, invalidfont for a broken font, or the
// error of allocating the dictionary.
PSError makeCFFFontDictionary(PSContext& ioContext, const std::shared_ptr<const CFFFontSet>& inSet, uint32_t inIndex,
                              PSObject& outFont);
// The CFF font behind a font dictionary built above, or null.
const CFFFont* cffFontOf(PSContext& ioContext, const PSObject& inFontDict);

// The data of a FontSet's StartData: inCount binary bytes of the source hold a CFF table, and each
// of its fonts becomes a font dictionary, in the order of the set. The bytes are kept as they
// arrive, so a count the data does not back costs nothing: a short read is ioerror, a negative
// count rangecheck, a broken table or font invalidfont.
PSError readCFFFontSet(PSContext& ioContext, CPSStream& ioSource, int64_t inCount, std::vector<PSObject>& outFonts);
// The same of a CFF table in memory (a PDF's embedded FontFile3 program).
PSError readCFFFontSet(PSContext& ioContext, std::vector<uint8_t> inTable, std::vector<PSObject>& outFonts);
