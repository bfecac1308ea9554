// The fourteen standard fonts with their built-in glyph widths, for the fonts a document names but
// does not embed. Constant data shared by every context.
#pragma once

#include <cstdint>
#include <string_view>

struct StandardFont {
    const char* name;
    const uint16_t* glyphs;  // system name indices, ascending
    const uint16_t* widths;  // 1/1000 em, one per glyph
    int16_t glyphCount;      // 315 for the text fonts, 190 Symbol, 202 ZapfDingbats

    // The width of the glyph with the system name index, or -1 when the font has no such glyph.
    int width(int inNameIndex) const;
};

inline constexpr int kStandardFontCount = 14;
// Courier-Bold, Courier-BoldOblique, Courier-Oblique, Courier, Helvetica-Bold,
// Helvetica-BoldOblique, Helvetica-Oblique, Helvetica, Symbol, Times-Bold, Times-BoldItalic,
// Times-Italic, Times-Roman, ZapfDingbats.
extern const StandardFont kStandardFonts[kStandardFontCount];

// The font whose name is exactly inName (bytes compared), or null.
const StandardFont* findStandardFont(std::string_view inName);
