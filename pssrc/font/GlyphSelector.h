// What the show machinery, the fonts and the glyph cache say about one glyph: how it is selected (a
// glyph name, a Unicode value, a CID or a glyph index), the font that made the selector, the code read
// from the string and an optional glyph index or PDF width.
#pragma once

#include <cstdint>

struct NameRec;

struct GlyphSelector {
    enum Kind : int32_t { kNone = 0, kName = 1, kUnicode = 2, kCID = 3, kIndex = 4 };
    static constexpr int32_t kHasIndexOrWidth = 0x1;
    static constexpr int32_t kDefined = 0x2;
    static constexpr int32_t kVertical = 0x4;  // shown in vertical writing: placed by its vertical origin

    // Names are interned per context, so a glyph name is its record; the other kinds use value.
    const NameRec* name = nullptr;
    int32_t value = 0;
    int32_t cid = 0;
    int32_t kind = kNone;
    int32_t fontId = 0;  // the UniqueID of the font that made the selector
    int32_t code = 0;
    int32_t indexOrWidth = 0;
    int32_t flags = 0;

    void clear() { *this = GlyphSelector(); }
    // The same glyph of the same font in the same writing mode, as the glyph cache compares them (the
    // CID is not compared).
    bool sameGlyph(const GlyphSelector& inOther) const {
        return name == inOther.name && value == inOther.value && kind == inOther.kind && fontId == inOther.fontId &&
               ((flags ^ inOther.flags) & kVertical) == 0;
    }
};
