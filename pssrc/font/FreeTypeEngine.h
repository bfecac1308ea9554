// The font engine of a context for the fonts whose outlines FreeType reads (Type 42, CIDFontType 2,
// TrueType faces found as files): one FreeType library whose memory comes from MemoryPool, so the job's
// cap bounds it, and a few open faces kept by the identity of their font data, so that scaled copies of
// a font and fonts shown in turn do not reopen their face.
//
// A face reads a private copy of the font program (the usable bytes of an sfnts array), never the VM:
// a restore, a reclaim or a job that rewrites the strings cannot pull the data from under FreeType.
// Only GlyphDirectory glyphs are read from VM, while the glyph loads (the font that asks is then held).
//
// Owned by the context's font state; one thread, as its context. FreeType's own calls run inside the
// engine: an allocation the job's cap refuses, or a deadline met while FreeType reads, ends FreeType's
// call with its error, and the job's error is raised once FreeType has returned.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "pssrc/base/MemoryPool.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"

class PSContext;
class PSPath;
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_MemoryRec_;
struct IncrementalSource;
class FreeTypeEngine;

// Where a font program's bytes are: the engine knows a face by its data and face index.
struct FaceSource {
    PSObject data;            // the sfnts array (a string is taken as one element)
    PSObject glyphDirectory;  // a dictionary or array of glyph programs by index, else null
    int32_t faceIndex = 0;
};

// One open face. Valid until the engine closes it: callers keep it only within one engine call chain.
class FreeTypeFace : public PoolObject {
public:
    ~FreeTypeFace();
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    int32_t unitsPerEm() const { return mUnitsPerEm; }
    const FaceSource& source() const { return mSource; }
    int32_t glyphCount() const;
    // The face's bounding box in units of the em (1.0 is one em).
    void boundingBox(double outBox[4]) const;
    bool hasGlyphNames() const;
    // The glyph of a name (FreeType's lookup, then the post table's names); -1 when none.
    int32_t glyphByName(const char* inName) const;
    // The name of a glyph; empty when the face has none.
    std::string glyphName(int32_t inGlyph) const;
    // The glyph of a character code: the Unicode charmap, or for symbolic fonts (a Symbol or Apple
    // Roman charmap and no Unicode one) the Symbol charmap with 0xF000 added, then Apple Roman; -1.
    int32_t glyphByCode(uint32_t inCode) const;
    // The kinds of charmap the face has (Charmap bits).
    enum Charmap : int { kUnicodeMap = 0x1, kSymbolMap = 0x2, kAppleRomanMap = 0x4, kAdobeStandardMap = 0x8 };
    int charmaps() const;

    // The outline of a glyph appended to the path, each point (em units) mapped through the matrix
    // (quadratic segments become their cubics), with the unhinted advance in em units. inHinted asks
    // for the outline grid-fitted at the matrix's size, which only TrueType outlines under an
    // unrotated, unskewed matrix get; otherwise the outline is the font's own, unscaled. false when the glyph cannot be loaded
    // (reported).
    struct Outline {
        double advance[2] = {0, 0};
        double leftBearing = 0;  // em units, from the hmtx table
    };
    bool appendOutline(int32_t inGlyph, bool inVertical, bool inHinted, const QPSMatrix& inMatrix, PSPath& ioPath, Outline& outInfo);

    // A glyph as FreeType renders it for a device that takes glyph bitmaps: rows top first, one byte a
    // pixel (0 to 255 in gray, 0 or 255 monochrome), placed by the first pixel's column and row from the
    // glyph's origin.
    struct Bitmap {
        int32_t left = 0, top = 0;
        int32_t width = 0, height = 0;
        std::vector<uint8_t> pixels;
        Outline metrics;  // the unhinted advance, in em units
    };
    // Renders the glyph horizontally under inMatrix (em units to pixels whose rows run the way y grows),
    // monochrome or in 256 levels of gray, at whole pixel sizes with the rest of the matrix as FreeType's
    // transform. A glyph FreeType cannot make a bitmap of is an empty pixel. false when the glyph does
    // not load (reported), for a matrix of no size or beyond kMaxBitmapSize pixels a side, or for a bitmap
    // of more than inMaxPixels pixels.
    static constexpr double kMaxBitmapSize = 4000;
    bool renderBitmap(int32_t inGlyph, const QPSMatrix& inMatrix, bool inMono, int64_t inMaxPixels, Bitmap& outBitmap);

private:
    friend class FreeTypeEngine;
    explicit FreeTypeFace(FreeTypeEngine& ioEngine);
    // Loads the glyph unscaled for its advance and left bearing; false (reported) when it does not load.
    bool loadUnscaled(int32_t inGlyph, bool inVertical, Outline& outInfo);

    FreeTypeEngine& mEngine;
    FT_FaceRec_* mFace = nullptr;
    std::vector<uint8_t, PoolAllocator<uint8_t>> mData;
    FaceSource mSource;  // the identity and the current GlyphDirectory
    uint64_t mDataIdentity = 0;
    long mHintWidth = 0, mHintHeight = 0;  // the size set for grid-fitting, 26.6 pixels per em
    int32_t mUnitsPerEm = 1000;
    bool mTrueTypeOutlines = true;  // false for CFF outlines, which are drawn unhinted
    uint64_t mLastUse = 0;
    // The incremental glyph source of GlyphDirectory faces: a record of this face's own.
    std::unique_ptr<IncrementalSource> mIncremental;
};

class FreeTypeEngine {
public:
    static constexpr size_t kOpenFaces = 4;

    explicit FreeTypeEngine(PSContext& ioContext);
    ~FreeTypeEngine();
    FreeTypeEngine(const FreeTypeEngine&) = delete;
    FreeTypeEngine& operator=(const FreeTypeEngine&) = delete;

    // The open face of the font program, opened when it is not (the least recently used of
    // kOpenFaces goes); null with the message "Broken FT font : ..." when it cannot be opened.
    FreeTypeFace* face(const FaceSource& inSource);
    PSContext& context() { return mContext; }
    // After each FreeType call: raises the job's error (memory cap, deadline) met inside it.
    void raisePending();
    // Called from FreeType's callbacks: keeps the exception for raisePending.
    void keepPending(std::exception_ptr inError);
    // Counts the faces opened (tests see whether a face was reused).
    uint64_t facesOpened() const { return mOpened; }

private:
    PSContext& mContext;
    std::unique_ptr<FT_MemoryRec_> mMemory;
    FT_LibraryRec_* mLibrary = nullptr;
    std::vector<std::unique_ptr<FreeTypeFace>> mFaces;
    std::exception_ptr mPending;
    uint64_t mUseClock = 0;
    uint64_t mOpened = 0;
};
