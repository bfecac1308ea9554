// Fonts whose outlines the FreeType engine reads: Type 42 fonts (a TrueType program in the sfnts
// strings) and CIDFontType 2 fonts (the same, with CIDs mapped to glyph indices by CIDMap), and the
// TrueType faces the font finder finds as files, which become Type 42 font dictionaries.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pssrc/core/PSObject.h"

class FontBase;
class PSContext;

// A FontType 42 font of the dictionary (its validity tells whether it can be drawn with).
std::unique_ptr<FontBase> makeType42Font(PSContext& ioContext, const PSObject& inDict);
// A CIDFontType 2 font of the dictionary.
std::unique_ptr<FontBase> makeCIDType2Font(PSContext& ioContext, const PSObject& inDict);

// A TrueType face of a font file (face inFaceIndex of a collection; OpenType faces with CFF outlines
// too) as a new Type 42 font dictionary: the file's bytes as sfnts, FontName inName, the identity
// FontMatrix, the face's FontBBox, an Encoding from the face (code i names the glyph of character i),
// and CharStrings naming every glyph the face names (.notdef 0). The dictionary is not defined
// anywhere. noerror; undefinedfilename when the file cannot be read; invalidfont when it holds no face
// FreeType opens (with its message), or a VM error.
PSError loadTrueTypeFace(PSContext& ioContext, const std::string& inPath, int32_t inFaceIndex, std::string_view inName,
                         PSObject& outFont);
// The same of a font file in memory (one a host embedded): invalidfont for empty data or data
// FreeType does not open.
PSError loadTrueTypeFace(PSContext& ioContext, std::span<const uint8_t> inData, int32_t inFaceIndex, std::string_view inName,
                         PSObject& outFont);
// The same of a document's own TrueType or OpenType program (a PDF's FontFile2 or FontFile3), its first
// face. The document's encoding draws it, so a face with neither glyph names nor a Unicode charmap (a
// symbolic font) is no fault here and goes unreported.
PSError loadDocumentTrueType(PSContext& ioContext, std::span<const uint8_t> inData, std::string_view inName, PSObject& outFont);
