// Font executors and code readers. A font makes one executor per show (FontBase::makeExec); it turns
// the font's glyph descriptions into GlyphItems for that show. A code reader splits the shown string
// into character codes. Both belong to their ShowState; one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/font/GlyphSelector.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/QPSMatrix.h"

class FontBase;
class GlyphItem;
class GStateStack;
class ShowState;

// Splits a string into character codes: next fills the selector's code and answers 0, or non-zero at
// the end of the string.
class CharCodeReader {
public:
    virtual ~CharCodeReader() = default;
    virtual int next(GlyphSelector& ioGlyph) = 0;
};

// One byte per code. The bytes are borrowed: they live in VM for the whole show.
class ByteCodeReader final : public CharCodeReader {
public:
    ByteCodeReader(const uint8_t* inBytes, int32_t inLength) : mBytes(inBytes), mLength(inLength) {}
    int next(GlyphSelector& ioGlyph) override {
        if (mPosition >= mLength) return 2;
        ioGlyph.code = mBytes[mPosition++];
        return 0;
    }

private:
    const uint8_t* mBytes;
    int32_t mLength;
    int32_t mPosition = 0;
};

class FontExec {
public:
    FontBase* font;
    ShowState* show = nullptr;
    uint32_t flags = 0;

    FontExec(FontBase& ioFont, const char* inTag) : font(&ioFont), mTag(inTag) {}
    virtual ~FontExec() = default;
    FontExec(const FontExec&) = delete;
    FontExec& operator=(const FontExec&) = delete;

    const char* tag() const { return mTag; }
    // Remembers the show; 1.
    virtual int setShow(ShowState& ioShow);
    // Before each glyph, with its code.
    virtual void prepareGlyph(int32_t inCode);
    // The font's FontMatrix when it has one, else the identity.
    virtual void getMatrix(QPSMatrix& outMatrix) const;
    // The glyph rendered under the show's glyph-to-device matrix with its translation zero: outItem
    // stays null when the glyph draws nothing (its width then comes from the metrics). noerror, or the
    // error that ends the show (a broken glyph program is invalidfont).
    virtual PSError renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem);
    // A reader of the string's codes, which it reads in place: the bytes outlive it.
    virtual std::unique_ptr<CharCodeReader> makeCodeReader(const uint8_t* inBytes, int32_t inLength);
    // Marks what the executor keeps, for VM reclaim.
    virtual void mark(int inMode);

    // A descendant of a composite font draws in its own glyph space, which inMatrix maps into the
    // composite's (the descendant's FontMatrix).
    void nestIn(const QPSMatrix& inMatrix) { mNesting = inMatrix, mNested = true; }
    // What glyphs of this executor render under: the show's render matrix (ShowState::renderMatrix),
    // or its glyph-to-device matrix, preceded by the nesting.
    QPSMatrix renderMatrix() const;
    QPSMatrix glyphToDevice() const;
    // The matrix the glyph cache keeps the glyph being shown under: its glyph-to-device matrix.
    virtual QPSMatrix cacheMatrix() const { return glyphToDevice(); }
    // The selector the glyph cache keeps the glyph under: the glyph's own.
    virtual GlyphSelector cacheKey(const GlyphSelector& inGlyph) const { return inGlyph; }
    // Vertical writing: true when the engine places the glyph by its vertical origin itself.
    virtual bool placesVertically() const { return false; }

private:
    const char* mTag;
    QPSMatrix mNesting{MATINIT_Ident};
    bool mNested = false;
};

// The graphics state a glyph procedure runs in (BuildGlyph, BuildChar, a procedure glyph): a gsave under
// the executor's glyph matrix with a new path, clipped to nothing when the show paints nothing. For a
// show that collects outlines (charpath, the clipping text modes) the shapes the procedure fills and
// strokes are kept (GraphicsState::clipPath) and are the glyph's outline. When it ends the show's
// state comes back, whatever the procedure left (gsaves of its own, an error).
class GlyphProcedureState {
public:
    explicit GlyphProcedureState(FontExec& inExec);
    ~GlyphProcedureState();
    GlyphProcedureState(const GlyphProcedureState&) = delete;
    GlyphProcedureState& operator=(const GlyphProcedureState&) = delete;

    // The gsave's error; the state is set up only when it is noerror.
    PSError error() const { return mError; }
    // Once the procedure ran to its end: the glyph it made, with the widths it declared. With a cache
    // device (setcachedevice, d1) the glyph is that device's raster, kept by the glyph cache; without
    // one the procedure painted where it ran and the item only carries the widths. The shapes kept for
    // a show that collects outlines go to that show.
    Ref<GlyphItem> glyph() const;

private:
    FontExec& mExec;
    GStateStack& mStack;
    int mDepth;
    PSError mError;
    int mOuterFloor;  // the glyph-state floor of the show around this glyph
    Ref<PSPath> mPainted;  // the shapes kept for a show that collects outlines, else null
};
