// The glyph-name table of a context ("unisym.dat": a file of that name on the search path, else the
// embedded resource file): the Unicode values a glyph name stands for, so that a TrueType face without
// glyph names finds a PDF encoding's names through its Unicode charmap. Read on first use; a context
// without the file has an empty table.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

class PSContext;
class StrHashTable;

class GlyphNameTable {
public:
    explicit GlyphNameTable(PSContext& ioContext);
    ~GlyphNameTable();
    GlyphNameTable(const GlyphNameTable&) = delete;
    GlyphNameTable& operator=(const GlyphNameTable&) = delete;

    // The Unicode values of the name: their count (0 for a name of no character, at most 2) into
    // outValues. "uniXXXX" and "uXXXX[XX]" names stand for their hexadecimal value.
    int unicodeOf(std::string_view inName, uint32_t outValues[2]) const;
    // The name's index in the standard Macintosh glyph order of TrueType fonts; 0 when it has none.
    int32_t macIndexOf(std::string_view inName) const;

private:
    std::unique_ptr<StrHashTable> mTable;
};
