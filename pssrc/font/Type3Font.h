// Type 3 fonts: glyphs described by the document's own procedures. The font dictionary carries
// BuildChar (which receives the font and a character code) and optionally BuildGlyph (which receives
// the font and a glyph name, and is preferred). The procedure declares the glyph's metrics with
// setcachedevice or setcharwidth and paints the glyph in glyph space.
#pragma once

#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontExec.h"

class FontType3Dict final : public FontDict {
public:
    // Valid with a BuildChar entry (undefined without one); BuildGlyph is taken when present.
    FontType3Dict(PSContext& ioContext, const PSObject& inDict);
    std::unique_ptr<FontExec> makeExec(ShowState& ioShow) override;
    void mark(int inMode) override;

    PSObject buildChar;
    PSObject buildGlyph;  // null when absent
};

// The executor "FontType3": runs the glyph procedure in a graphics state of its own whose matrix is the
// glyph's; the glyph's widths come from setcachedevice or setcharwidth. A glyph of setcachedevice
// paints into its cache device and is kept in the glyph cache; one of setcharwidth paints on the page
// as it goes (on nothing for shows that do not paint: stringwidth, cshow, charpath).
class Type3Exec final : public FontExec {
public:
    explicit Type3Exec(FontType3Dict& ioFont);
    PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) override;
    // Glyphs are kept under their names, as other fonts' are; but BuildChar draws the code it receives,
    // so the codes whose encoding entry names no glyph of their own (.notdef) are kept under their code.
    GlyphSelector cacheKey(const GlyphSelector& inGlyph) const override;

private:
    // BuildChar's code for the glyph: the shown code; for a glyph shown by name (glyphshow) the lowest
    // code whose encoding entry is the glyph, else the lowest whose entry is .notdef, false when there
    // is neither.
    bool codeOf(const GlyphSelector& inGlyph, int32_t& outCode) const;

    FontType3Dict& mFont;
    const NameRec* mNotdef;  // the name .notdef
};

// A PDF Type 3 font ("Type3PDFDict"): the glyph of a code is the content stream its glyph name keys in
// the dictionary's CharProcs, run in the glyph's graphics state with the font's Resources. A code
// advances by its Widths entry (through the FontMatrix), by its d0 or d1 where the Widths give none;
// d1 declares the glyph's box. Valid with a CharProcs dictionary (undefined without one). Each font
// takes an identity of its own, so two fonts with the same glyph names never share cached glyphs.
FontBase* makePDFType3Font(PSContext& ioContext, const PSObject& inPDFDict);
