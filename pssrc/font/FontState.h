// The font layer's part of a context: the glyph cache, the source of font identities for font
// dictionaries without a UniqueID, and the font finder. Built on first use, destroyed with the context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/ShowState.h"
#include <vector>

class FontFinder;
class FreeTypeEngine;
class GlyphNameTable;

class FontState final : public ContextPart {
public:
    static FontState& of(PSContext& ioContext);
    explicit FontState(PSContext& ioContext);
    ~FontState() override;

    FontCache& cache() { return mCache; }
    // The identity of the next font made without a UniqueID: -1, -2, ... (per context, so that
    // contexts on different threads never share the counter).
    int32_t nextFontIdentity() { return --mLastIdentity; }
    FontFinder& finder();
    // The FreeType engine of the context, made on first use.
    FreeTypeEngine& freeType();
    // The glyph-name table, read on first use.
    const GlyphNameTable& glyphNames();

    // PDF text objects: the text and line matrices and the show state of BT ... ET.
    struct TextObject {
        QPSMatrix textMatrix{MATINIT_Ident};
        QPSMatrix lineMatrix{MATINIT_Ident};
        std::unique_ptr<ShowState> show;
        bool open = false;
    };
    // BT: the top text object when it is not open, else a new one; opened with identity matrices.
    TextObject& beginTextObject();
    // The open text object on top, or null.
    TextObject* currentTextObject();
    // ET: the top text object goes.
    void endTextObject();
    // Held while a glyph procedure runs: it sees only the text objects it opens itself, so it can
    // neither replace nor end the show that runs it; what it leaves open ends with the scope.
    class GlyphTextScope {
    public:
        explicit GlyphTextScope(FontState& ioFonts);
        ~GlyphTextScope();
        GlyphTextScope(const GlyphTextScope&) = delete;
        GlyphTextScope& operator=(const GlyphTextScope&) = delete;

    private:
        FontState& mFonts;
        size_t mOuterFloor;
    };

    // How deep usecmap runs CMap programs inside one another.
    int& usecmapDepth() { return mUsecmapDepth; }
    // The graphics-state depth PDF's Q does not restore below: that of the glyph procedure running
    // (its own gsave included), 0 when none runs.
    int& glyphStateFloor() { return mGlyphStateFloor; }
    // Whether Type 1 and CFF glyphs may be hinted: the host's option t1hints (a job's own t1hints
    // can turn hinting off where this allows it, never on where it does not).
    bool hintingAllowed() const { return mHintingAllowed; }
    void setHintingAllowed(bool inAllowed) { mHintingAllowed = inAllowed; }

private:
    FontCache mCache;
    int32_t mLastIdentity = 0;
    std::unique_ptr<FontFinder> mFinder;
    std::unique_ptr<FreeTypeEngine> mFreeType;
    std::unique_ptr<GlyphNameTable> mGlyphNames;
    PSContext& mContext;
    std::vector<std::unique_ptr<TextObject>> mTextObjects;
    // The text objects below this count belong to the shows of the glyph procedures running.
    size_t mTextFloor = 0;
    int mUsecmapDepth = 0;
    int mGlyphStateFloor = 0;
    bool mHintingAllowed = true;
};
