// Composite (Type 0) fonts: a string is split into codes, each drawn by one descendant of the font's
// FDepVector. FMapType 2 to 8 split the bytes as the PostScript mappings 8/8, escape, 1/7, 9/7,
// SubsVector, double escape and shift do; FMapType 9 reads codes through the font's CMap and shows
// CIDs of CID-keyed descendants. Descendants are built per show and belong to its executor.
#pragma once

#include <memory>

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// The font object of a FontType 0 dictionary (its validity tells whether it can be drawn with: a
// broken mapping, Encoding, SubsVector or CMap, or a composite descendant, make it invalidfont).
std::unique_ptr<FontBase> makeType0Font(PSContext& ioContext, const PSObject& inDict);
// The same for a PDF Type0 font: inDict is the FMapType 9 font made of it, inCIDFont its PDF CIDFont,
// whose W and DW (W2 and DW2) give the glyphs' widths.
FontBase* makePDFType0Font(PSContext& ioContext, const PSObject& inDict, const PSObject& inCIDFont);
