// CIDFontType 0 fonts from Type 1 charstrings (a CIDFont file's StartData, or GlyphDirectory): the
// glyph of a CID is drawn by the Type 1 interpreter with the Private data of its FD.
#pragma once

#include <memory>

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// The font object of a CIDFontType 0 dictionary with Type 1 glyph data (invalidfont when the
// dictionary's CIDMap entries or FDArray are missing or broken).
std::unique_ptr<FontBase> makeCIDType0Font(PSContext& ioContext, const PSObject& inDict);
