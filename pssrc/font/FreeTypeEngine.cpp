/*
 * Turns font programs held in PostScript objects into outlines or bitmaps through one FreeType
 * library per context. The engine looks a face up by the identity of its data, or copies the data
 * and opens it, and the face then loads glyphs into FreeType's single glyph slot, which each load
 * overwrites. Outlines reach a PSPath through the decomposition callbacks, bitmaps are copied out
 * of FreeType's glyph. Allocator callbacks park exceptions in the engine, so raisePending has to
 * follow FreeType calls that may allocate, before their result is acted on.
 */
#include "pssrc/font/FreeTypeEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_INCREMENTAL_H
#include FT_MODULE_H
#include FT_DRIVER_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontSupport.h"
#include "pssrc/geom/PSPath.h"

// FreeType's incremental glyph source record: which face's GlyphDirectory it reads.
struct FT_IncrementalRec_ {
    // Not owned: the face owns the IncrementalSource that holds this record, so the pointer lives
    // as long as the record.
    FreeTypeFace* face;
};

// FreeType keeps the address of interface, which in turn points at funcs and record. The three
// therefore sit together in one heap block that must neither move nor go before the face is
// closed.
struct IncrementalSource {
    FT_IncrementalRec_ record{};
    FT_Incremental_FuncsRec funcs{};
    FT_Incremental_InterfaceRec interface{};
};

namespace {

// The user pointer is the engine itself, set in its constructor before FreeType makes its first
// allocation.
FreeTypeEngine& engineOf(FT_Memory inMemory) { return *static_cast<FreeTypeEngine*>(inMemory->user); }

// How a glyph loads unscaled: in font units, unhinted, from its outline, as the face stores it.
FT_Int32 unscaledLoadFlags(bool inVertical) {
    // Ignoring the transform keeps these metrics and outlines in plain font units even if a
    // transform is set on the face.
    return FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM |
           (inVertical ? FT_LOAD_VERTICAL_LAYOUT : 0);
}

// FreeType's allocator: MemoryPool blocks. Nothing may unwind through FreeType's frames, so a refusal
// (the job's cap) is kept and raised once FreeType has returned.
void* poolAlloc(FT_Memory inMemory, long inSize) {
    // FreeType takes the null as out of memory, cleans up and returns an error. The caller's
    // raisePending then throws the kept exception in place of that error.
    try {
        return MemoryPool::allocMem(static_cast<size_t>(inSize), nullptr);
    } catch (...) {
        engineOf(inMemory).keepPending(std::current_exception());
        return nullptr;
    }
}

// Gives back what poolAlloc and poolRealloc hand out, so the three callbacks must stay on the same
// allocator.
void poolFree(FT_Memory, void* inBlock) { MemoryPool::freeMem(inBlock); }

void* poolRealloc(FT_Memory inMemory, long, long inNewSize, void* inBlock) {
    // The old size FreeType passes is not needed here. Refusals are handled as in poolAlloc.
    try {
        return MemoryPool::reAllocMem(static_cast<uint8_t*>(inBlock), static_cast<size_t>(inNewSize), nullptr);
    } catch (...) {
        engineOf(inMemory).keepPending(std::current_exception());
        return nullptr;
    }
}

// A GlyphDirectory entry as glyph data: the string's bytes (they live in VM while the font's glyph
// loads); anything else is empty data, a glyph without an outline.
FT_Error glyphData(FT_Incremental inSource, FT_UInt inGlyph, FT_Data* outData) {
    // Empty data is set first, so every path that finds no usable string still returns success
    // with a blank glyph.
    outData->pointer = nullptr;
    outData->length = 0;
    // Read through the face at each load, because FreeTypeEngine::face replaces the source when
    // another copy of the font reuses the open face.
    const PSObject& theDirectory = inSource->face->source().glyphDirectory;
    PSObject theEntry;
    // A larger index would turn negative in the cast below.
    if (inGlyph > INT32_MAX) return 0;
    const int32_t theIndex = static_cast<int32_t>(inGlyph);
    // An array is indexed by glyph number, a dictionary is asked with the glyph number as an
    // integer key. Any other type finds nothing.
    const bool theFound = fontsupport::isArrayLike(theDirectory) ? theDirectory.element(theIndex, theEntry) == PSError::noerror
                                                                 : theDirectory.type() == OT_DICT &&
                                                                       theDirectory.dictGet(PSObject::makeInt(theIndex), theEntry) == PSError::noerror;
    if (theFound && theEntry.type() == OT_STRING && theEntry.mLen > 0) {
        // The bytes are lent, not copied, so the string must stay in place until the load ends.
        outData->pointer = theEntry.mValue.bytes;
        outData->length = theEntry.mLen;
    }
    return 0;
}

// Nothing to release: glyphData only lends bytes that belong to VM.
void freeGlyphData(FT_Incremental, FT_Data*) {}

// Decomposition into a path: points in font units through the matrix.
struct OutlineTarget {
    PSPath& path;
    // Must match the units the outline was loaded in: font units after an unscaled load, 26.6
    // pixels after a grid-fitted one. appendOutline chooses it accordingly.
    const QPSMatrix& matrix;
    // The current point before the matrix. Only conicTo reads it, but each callback must update
    // it, since FreeType does not pass a segment's start point.
    double last[2] = {0, 0};  // font units
    // True once a contour has begun. appendOutline uses it to close the last one, and an outline
    // without contours adds nothing to the path.
    bool open = false;

    void map(double inX, double inY, double* outPoint) const {
        const double thePoint[2] = {inX, inY};
        matrix.mul(thePoint, outPoint);
    }
};

int moveTo(const FT_Vector* inTo, void* ioTarget) {
    auto& theTarget = *static_cast<OutlineTarget*>(ioTarget);
    // FreeType gives no signal at the end of a contour, so the next move closes the one before.
    if (theTarget.open) theTarget.path.closepath();
    double thePoint[2];
    theTarget.map(double(inTo->x), double(inTo->y), thePoint);
    theTarget.path.moveto(thePoint);
    theTarget.last[0] = double(inTo->x), theTarget.last[1] = double(inTo->y);
    theTarget.open = true;
    // Zero tells FreeType to go on; any other value would stop the decomposition and come back as
    // its error.
    return 0;
}

int lineTo(const FT_Vector* inTo, void* ioTarget) {
    auto& theTarget = *static_cast<OutlineTarget*>(ioTarget);
    double thePoint[2];
    theTarget.map(double(inTo->x), double(inTo->y), thePoint);
    theTarget.path.lineto(thePoint);
    theTarget.last[0] = double(inTo->x), theTarget.last[1] = double(inTo->y);
    return 0;
}

int cubicTo(const FT_Vector* inC1, const FT_Vector* inC2, const FT_Vector* inTo, void* ioTarget) {
    auto& theTarget = *static_cast<OutlineTarget*>(ioTarget);
    // Three points in a row, x before y: both controls, then the end point.
    double thePoints[6];
    theTarget.map(double(inC1->x), double(inC1->y), thePoints);
    theTarget.map(double(inC2->x), double(inC2->y), thePoints + 2);
    theTarget.map(double(inTo->x), double(inTo->y), thePoints + 4);
    theTarget.path.curveto(thePoints);
    theTarget.last[0] = double(inTo->x), theTarget.last[1] = double(inTo->y);
    return 0;
}

// A quadratic from p0 through c to p1 is the cubic with controls (p0 + 2c)/3 and (p1 + 2c)/3.
int conicTo(const FT_Vector* inControl, const FT_Vector* inTo, void* ioTarget) {
    auto& theTarget = *static_cast<OutlineTarget*>(ioTarget);
    const double cx = double(inControl->x), cy = double(inControl->y);
    const double x1 = double(inTo->x), y1 = double(inTo->y);
    double thePoints[6];
    // From (0,0) through (3,6) to (6,0) the cubic's controls are (2,4) and (4,4). The arithmetic
    // is done before the matrix, on the same untransformed units as last.
    theTarget.map((theTarget.last[0] + 2 * cx) / 3, (theTarget.last[1] + 2 * cy) / 3, thePoints);
    theTarget.map((x1 + 2 * cx) / 3, (y1 + 2 * cy) / 3, thePoints + 2);
    theTarget.map(x1, y1, thePoints + 4);
    theTarget.path.curveto(thePoints);
    theTarget.last[0] = x1, theTarget.last[1] = y1;
    return 0;
}

// The order is fixed by FreeType: move, line, conic, cubic. The two zeros are its shift and delta,
// so coordinates arrive unaltered.
const FT_Outline_Funcs kOutlineFuncs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};

// Whether the sfnt face (of a collection, face inIndex) is tagged as one with CFF outlines.
bool hasCFFOutlines(const uint8_t* inData, size_t inSize, int32_t inIndex) {
    size_t theOffset = 0;
    if (inSize >= 12 && std::memcmp(inData, "ttcf", 4) == 0) {
        // A collection has a 12-byte header followed by one 4-byte big-endian offset per face:
        // face 2 has its offset in bytes 20 to 23. A negative index counts as face 0.
        const uint64_t theEntry = 12 + 4 * uint64_t(std::max(inIndex, 0));
        if (theEntry + 4 > inSize) return false;
        theOffset = size_t(inData[theEntry]) << 24 | size_t(inData[theEntry + 1]) << 16 | size_t(inData[theEntry + 2]) << 8 |
                    inData[theEntry + 3];
    }
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // around for an offset past the end. Data too short for a tag counts as not CFF.
    return theOffset <= inSize && inSize - theOffset >= 4 && std::memcmp(inData + theOffset, "OTTO", 4) == 0;
}

}  // namespace

// --- FreeTypeFace -----------------------------------------------------------------------------------

FreeTypeFace::FreeTypeFace(FreeTypeEngine& ioEngine) : mEngine(ioEngine) {}

// Closing the face here, in the destructor's body, comes before the members go, so mData and
// mIncremental still exist while FreeType lets go of them. mFace is null when opening failed.
FreeTypeFace::~FreeTypeFace() {
    if (mFace) FT_Done_Face(mFace);
}

int32_t FreeTypeFace::glyphCount() const { return static_cast<int32_t>(mFace->num_glyphs); }

void FreeTypeFace::boundingBox(double outBox[4]) const {
    // mUnitsPerEm is above zero for every face the engine hands out, because face() puts 1000 in
    // place of a missing value.
    const double theScale = 1.0 / mUnitsPerEm;
    outBox[0] = double(mFace->bbox.xMin) * theScale;
    outBox[1] = double(mFace->bbox.yMin) * theScale;
    outBox[2] = double(mFace->bbox.xMax) * theScale;
    outBox[3] = double(mFace->bbox.yMax) * theScale;
}

bool FreeTypeFace::hasGlyphNames() const { return FT_HAS_GLYPH_NAMES(mFace); }

int32_t FreeTypeFace::glyphByName(const char* inName) const {
    if (!hasGlyphNames()) return -1;
    const FT_UInt theGlyph = FT_Get_Name_Index(mFace, inName);
    mEngine.raisePending();
    // FreeType answers 0 both for an unknown name and for glyph 0 itself, so only the name .notdef
    // may yield 0.
    if (theGlyph == 0) return std::string_view(inName) == ".notdef" ? 0 : -1;
    // An index beyond the face's glyphs counts as no glyph, so the result can be loaded without
    // another range check.
    return theGlyph < uint32_t(glyphCount()) ? static_cast<int32_t>(theGlyph) : -1;
}

std::string FreeTypeFace::glyphName(int32_t inGlyph) const {
    // Zero-filled, with room for 200 characters and the terminator; FreeType cuts longer names to
    // fit.
    char theName[201] = {};
    const bool theNamed = hasGlyphNames() && inGlyph >= 0 && FT_Get_Glyph_Name(mFace, FT_UInt(inGlyph), theName, sizeof theName) == 0;
    mEngine.raisePending();
    return theNamed ? std::string(theName) : std::string();
}

int32_t FreeTypeFace::glyphByCode(uint32_t inCode) const {
    FT_CharMap theUnicode = nullptr, theSymbol = nullptr, theRoman = nullptr;
    // When a face has several charmaps of one kind, the last one in its list is used.
    for (int i = 0; i < mFace->num_charmaps; ++i) {
        FT_CharMap theMap = mFace->charmaps[i];
        if (theMap->encoding == FT_ENCODING_UNICODE) theUnicode = theMap;
        else if (theMap->encoding == FT_ENCODING_MS_SYMBOL) theSymbol = theMap;
        else if (theMap->encoding == FT_ENCODING_APPLE_ROMAN) theRoman = theMap;
    }
    FT_UInt theGlyph = 0;
    const auto lookUp = [&](FT_CharMap inMap, uint32_t inValue) {
        // A charmap that cannot be selected leaves the glyph as it was, which is 0 on the first
        // lookup and so reads as not found.
        if (FT_Set_Charmap(mFace, inMap) == 0) theGlyph = FT_Get_Char_Index(mFace, inValue);
    };
    if (theUnicode) {
        lookUp(theUnicode, inCode);
    } else if (theSymbol) {
        // Symbol fonts usually place their codes in the 0xF000 range: code 0x41 is tried as 0xF041
        // first, then as 0x41.
        lookUp(theSymbol, inCode | 0xF000);
        if (theGlyph == 0) lookUp(theSymbol, inCode);
    } else if (theRoman) {
        // Reached only when the face has neither a Unicode nor a Symbol charmap.
        lookUp(theRoman, inCode);
    }
    // Glyph 0 is the missing glyph, reported as -1 so that callers can tell it from a real match.
    return theGlyph == 0 ? -1 : static_cast<int32_t>(theGlyph);
}

int FreeTypeFace::charmaps() const {
    int theKinds = 0;
    // Several charmaps of one kind set the same bit once, and encodings outside the four kinds are
    // left out.
    for (int i = 0; i < mFace->num_charmaps; ++i) {
        switch (mFace->charmaps[i]->encoding) {
        case FT_ENCODING_UNICODE: theKinds |= kUnicodeMap; break;
        case FT_ENCODING_MS_SYMBOL: theKinds |= kSymbolMap; break;
        case FT_ENCODING_APPLE_ROMAN: theKinds |= kAppleRomanMap; break;
        case FT_ENCODING_ADOBE_STANDARD: theKinds |= kAdobeStandardMap; break;
        default: break;
        }
    }
    return theKinds;
}

bool FreeTypeFace::loadUnscaled(int32_t inGlyph, bool inVertical, Outline& outInfo) {
    // Also turns away the -1 that the name and code lookups return for no glyph.
    if (inGlyph < 0 || inGlyph >= glyphCount()) return false;
    const FT_Error theError = FT_Load_Glyph(mFace, FT_UInt(inGlyph), unscaledLoadFlags(inVertical));
    // Raised before the error is looked at, so a job stopped by its memory cap gets its own error
    // and not a message about a broken glyph.
    mEngine.raisePending();
    if (theError) {
        mEngine.context().message("FT_Load_Glyph failed: %s,%d (%x)", mFace->family_name ? mFace->family_name : "", inGlyph,
                                  unsigned(theError));
        return false;
    }
    FT_GlyphSlot theSlot = mFace->glyph;
    const double theScale = 1.0 / mUnitsPerEm;
    outInfo.leftBearing = double(theSlot->metrics.horiBearingX) * theScale;
    if (inVertical) {
        // Vertical writing runs downwards, so the advance is negative. An sfnt face gives each
        // glyph the same one: ascender 800 and descender -200 at 1000 units per em make -1.0 em.
        // Other faces use the glyph's own advance, which FreeType counts as positive downwards.
        const double theHeight = FT_IS_SFNT(mFace) ? double(mFace->descender - mFace->ascender) : -double(theSlot->metrics.vertAdvance);
        outInfo.advance[0] = 0;
        outInfo.advance[1] = theHeight * theScale;
    } else {
        outInfo.advance[0] = double(theSlot->metrics.horiAdvance) * theScale;
        outInfo.advance[1] = 0;
    }
    return true;
}

bool FreeTypeFace::renderBitmap(int32_t inGlyph, const QPSMatrix& inMatrix, bool inMono, int64_t inMaxPixels, Bitmap& outBitmap) {
    PSContext& theContext = mEngine.context();
    // Done first for the metrics, which must come from an unhinted, unscaled load; the load for
    // rendering below overwrites the slot.
    if (!loadUnscaled(inGlyph, false, outBitmap.metrics)) return false;
    // FreeType's y runs up: the matrix with its rows' direction turned, split into whole pixel sizes of
    // the em (the largest magnitude of each column, rounded up) and the transform that remains.
    QPSMatrix theMatrix(inMatrix.a, -inMatrix.b, inMatrix.c, -inMatrix.d, 0.0, 0.0, 0);
    double theSize[2] = {0, 0};
    theMatrix.norm(&theSize[0], &theSize[1]);
    // Infinities and NaN must be gone before the conversions to integer and fixed point below.
    for (const double theValue : {theSize[0], theSize[1], theMatrix.a, theMatrix.b, theMatrix.c, theMatrix.d}) {
        if (!std::isfinite(theValue)) return false;
    }
    if (!(theSize[0] >= 1 && theSize[1] >= 1 && theSize[0] <= kMaxBitmapSize && theSize[1] <= kMaxBitmapSize)) return false;
    const char* theName = mFace->family_name ? mFace->family_name : "";
    FT_Error theError = FT_Set_Pixel_Sizes(mFace, FT_UInt(theSize[0]), FT_UInt(theSize[1]));
    mEngine.raisePending();
    // The grid-fitted outlines set their own size again.
    mHintWidth = mHintHeight = 0;
    if (theError) return false;
    FT_Matrix theTransform;
    // 16.16 fixed point, where 1.0 is 65536. A scale of 37.5 is set as 38 whole pixels with a
    // remaining factor of 37.5/38, stored as 64674.
    theTransform.xx = FT_Fixed(std::lround(theMatrix.a * 65536));
    // FreeType names its fields by row, so xy is the share of y in the new x, which is this
    // matrix's c, and yx is its b.
    theTransform.xy = FT_Fixed(std::lround(theMatrix.c * 65536));
    theTransform.yx = FT_Fixed(std::lround(theMatrix.b * 65536));
    theTransform.yy = FT_Fixed(std::lround(theMatrix.d * 65536));
    FT_Set_Transform(mFace, &theTransform, nullptr);
    // The transform stays on the face, which later calls share, so it is taken off on every way
    // out, including an exception from raisePending.
    struct TransformReset {
        FT_Face face;
        ~TransformReset() { FT_Set_Transform(face, nullptr, nullptr); }
    } theReset{mFace};
    // A turned, slanted or mirrored glyph is drawn from its outline, never from a bitmap the font holds.
    FT_Int32 theFlags = FT_LOAD_NO_HINTING;
    // Tested on the turned matrix: an upright glyph for rows that run downwards has a negative
    // inMatrix.d and a positive d here.
    if (theMatrix.b != 0 || theMatrix.c != 0 || theMatrix.a < 0 || theMatrix.d < 0) theFlags |= FT_LOAD_NO_BITMAP;
    theError = FT_Load_Glyph(mFace, FT_UInt(inGlyph), theFlags);
    mEngine.raisePending();
    if (theError) {
        theContext.message("FT_Load_Glyph for glyph %d failed: %s (%x)", inGlyph, theName, unsigned(theError));
        return false;
    }
    // A copy taken out of the slot, which has to be released separately from the face.
    FT_Glyph theGlyph = nullptr;
    theError = FT_Get_Glyph(mFace->glyph, &theGlyph);
    mEngine.raisePending();
    if (theError) {
        theContext.message("FT_Load_Glyph failed: %s (%x)", theName, unsigned(theError));
        return false;
    }
    // Holds a reference, not the pointer's value, because FT_Glyph_To_Bitmap replaces theGlyph
    // with the bitmap glyph and that is the one to release.
    struct GlyphRelease {
        FT_Glyph& glyph;
        ~GlyphRelease() { FT_Done_Glyph(glyph); }
    } theRelease{theGlyph};
    // One blank pixel at the origin, the result for glyphs without marks such as a space and for
    // those that fail to render. The early returns of true below rely on it.
    outBitmap.left = outBitmap.top = 0;
    outBitmap.width = outBitmap.height = 1;
    outBitmap.pixels.assign(1, 0);
    // A bitmap the font itself holds is taken as it is. For an outline the final argument 1 makes
    // FreeType destroy the outline glyph once the bitmap has replaced it.
    if (theGlyph->format != FT_GLYPH_FORMAT_BITMAP) {
        theError = FT_Glyph_To_Bitmap(&theGlyph, inMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 1);
        mEngine.raisePending();
        if (theError) {
            theContext.message("FT_Glyph_To_Bitmap failed: %s (%x)", theName, unsigned(theError));
            return true;
        }
    }
    const FT_BitmapGlyph theBitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(theGlyph);
    const FT_Bitmap& theBitmap = theBitmapGlyph->bitmap;
    // Asked of the bitmap, not of inMono, since a bitmap held in the font need not have the depth
    // that was requested.
    const bool theBits = theBitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    if (theBitmap.width == 0 || theBitmap.rows == 0 || !theBitmap.buffer) return true;
    // The product is formed in 64 bits so that it cannot overflow before it meets the limit. It is
    // checked before the pixel buffer grows.
    if ((!theBits && theBitmap.pixel_mode != FT_PIXEL_MODE_GRAY) || int64_t{theBitmap.width} * theBitmap.rows > inMaxPixels) return false;
    outBitmap.left = theBitmapGlyph->left;
    // FreeType counts top upwards from the origin to the first row, while rows here grow
    // downwards: a top of 10 becomes -10.
    outBitmap.top = -theBitmapGlyph->top;
    outBitmap.width = static_cast<int32_t>(theBitmap.width);
    outBitmap.height = static_cast<int32_t>(theBitmap.rows);
    outBitmap.pixels.assign(size_t(theBitmap.width) * theBitmap.rows, 0);
    for (uint32_t y = 0; y < theBitmap.rows; ++y) {
        // Rows are stepped by pitch, since FreeType may pad them; the output rows are packed at
        // exactly width bytes.
        const uint8_t* theRow = theBitmap.buffer + ptrdiff_t(y) * theBitmap.pitch;
        uint8_t* theOut = outBitmap.pixels.data() + size_t(y) * theBitmap.width;
        for (uint32_t x = 0; x < theBitmap.width; ++x) {
            // Monochrome rows hold eight pixels a byte, leftmost in the high bit: pixel 10 is in
            // byte 1, shifted down by 5. Gray values are copied unchanged.
            theOut[x] = theBits ? ((theRow[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : theRow[x];
        }
    }
    return true;
}

bool FreeTypeFace::appendOutline(int32_t inGlyph, bool inVertical, bool inHinted, const QPSMatrix& inMatrix, PSPath& ioPath,
                                 Outline& outInfo) {
    PSContext& theContext = mEngine.context();
    // Sets the advance and bearing from the unhinted glyph and leaves its outline in the slot,
    // where it serves unless a grid-fitted one takes its place.
    if (!loadUnscaled(inGlyph, inVertical, outInfo)) return false;
    FT_GlyphSlot theSlot = mFace->glyph;
    const double theScale = 1.0 / mUnitsPerEm;
    // A glyph that is not an outline adds nothing to the path but still succeeds, with its advance
    // set.
    if (theSlot->format != FT_GLYPH_FORMAT_OUTLINE) return true;
    QPSMatrix theMatrix = inMatrix;
    // Points are first brought from font units to em units, then mapped by the caller's matrix.
    theMatrix.concat(QPSMatrix(theScale, theScale, 0));
    // The instructions fit to horizontal and vertical pixel lines, so any rotation or skew rules
    // them out. Mirroring is allowed: the size uses magnitudes and the matrix keeps the signs.
    if (inHinted && mTrueTypeOutlines && inMatrix.b == 0 && inMatrix.c == 0 && inMatrix.a != 0 && inMatrix.d != 0) {
        // Grid-fitted at the device size (the face's own instructions): the outline comes in 26.6
        // pixels of that size.
        const double theX = std::fabs(inMatrix.a), theY = std::fabs(inMatrix.d);
        // The size goes in a hair below the exact one, so that a face asking for whole ppem sizes
        // rounds a half ppem down, as Ghostscript's sizes do (18 pt at 150 dpi is fitted at 37 ppem).
        const FT_F26Dot6 theWidth = FT_F26Dot6(std::ceil(theX * 64)) - 1, theHeight = FT_F26Dot6(std::ceil(theY * 64)) - 1;
        // A new size runs the font's control value program: only when the size changes.
        if (theX < 2000 && theY < 2000 && (theWidth != mHintWidth || theHeight != mHintHeight) &&
            FT_Set_Char_Size(mFace, theWidth, theHeight, 72, 72) == 0) {
            // Recorded only after FreeType accepted the size. Zero, the starting value and what
            // renderBitmap puts back, means that no grid-fitting size is in force.
            mHintWidth = theWidth;
            mHintHeight = theHeight;
        }
        // Sizes of 2000 pixels or more, a refused size and a size that came out as zero fail this
        // test and end with the unscaled outline.
        if (theWidth > 0 && theHeight > 0 && theWidth == mHintWidth && theHeight == mHintHeight &&
            FT_Load_Glyph(mFace, FT_UInt(inGlyph), FT_LOAD_NO_BITMAP | (inVertical ? FT_LOAD_VERTICAL_LAYOUT : 0)) == 0 &&
            theSlot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // A face that asks for whole ppem sizes is fitted at the rounded size: its outline comes at
            // the scale FreeType used, not the one asked for.
            const FT_Size_Metrics& theMetrics = mFace->size->metrics;
            // The length of one em in 26.6 pixels at the size really used: 2048 units at 37 ppem
            // have an x_scale of 75776, giving 2368, or 37 times 64. Dividing by it brings the
            // fitted outline back to em units, so inMatrix still sets the final size.
            const double theEmX = double(mUnitsPerEm) * double(theMetrics.x_scale) / 65536.0;
            const double theEmY = double(mUnitsPerEm) * double(theMetrics.y_scale) / 65536.0;
            theMatrix = inMatrix;
            theMatrix.concat(QPSMatrix(1.0 / theEmX, 1.0 / theEmY, 0));
        } else if (FT_Load_Glyph(mFace, FT_UInt(inGlyph), unscaledLoadFlags(inVertical)) != 0 || theSlot->format != FT_GLYPH_FORMAT_OUTLINE) {
            // The font's instructions failed: the outline as it was loaded first, or nothing.
            mEngine.raisePending();
            // Reached only when the unscaled reload fails too or brings no outline. When it
            // succeeds, theMatrix is still the one for font units and the decomposition goes on
            // with it.
            return true;
        }
        mEngine.raisePending();
    }
    OutlineTarget theTarget{ioPath, theMatrix};
    const FT_Error theError = FT_Outline_Decompose(&theSlot->outline, &kOutlineFuncs, &theTarget);
    mEngine.raisePending();
    if (theError) {
        theContext.message("FT_Outline_Decompose failed: %s (%x)", mFace->family_name ? mFace->family_name : "", unsigned(theError));
        return false;
    }
    // The last contour has no following move to close it.
    if (theTarget.open) ioPath.closepath();
    return true;
}

// --- FreeTypeEngine ---------------------------------------------------------------------------------

FreeTypeEngine::FreeTypeEngine(PSContext& ioContext) : mContext(ioContext), mMemory(std::make_unique<FT_MemoryRec_>()) {
    // All four fields must be set before FT_New_Library, which allocates through them at once.
    mMemory->user = this;
    mMemory->alloc = poolAlloc;
    mMemory->free = poolFree;
    mMemory->realloc = poolRealloc;
    if (FT_New_Library(mMemory.get(), &mLibrary) != 0) {
        // A null library makes face() return null for fonts that are not already open and tells
        // the destructor there is nothing to shut down.
        mLibrary = nullptr;
        raisePending();
        return;
    }
    // FT_New_Library starts without any modules; face() later asks for the truetype and cff
    // drivers by name.
    FT_Add_Default_Modules(mLibrary);
    // Classic full grid-fitting (in x and y), as Ghostscript's own interpreter fits TrueType glyphs.
    FT_UInt theVersion = TT_INTERPRETER_VERSION_35;
    FT_Property_Set(mLibrary, "truetype", "interpreter-version", &theVersion);
    raisePending();
}

FreeTypeEngine::~FreeTypeEngine() {
    // Faces must go before the library: FT_Done_Library closes the faces still open, and the
    // FreeTypeFace destructors would then close them again. mMemory outlives both, as members are
    // destroyed after this body.
    mFaces.clear();
    if (mLibrary) FT_Done_Library(mLibrary);
}

void FreeTypeEngine::keepPending(std::exception_ptr inError) {
    // The first exception wins, being the cause; later ones met while FreeType backs out are
    // dropped.
    if (!mPending) mPending = inError;
}

void FreeTypeEngine::raisePending() {
    if (!mPending) return;
    std::exception_ptr theError = mPending;
    // Cleared before the throw, so that the next FreeType call does not raise the same error
    // again.
    mPending = nullptr;
    std::rethrow_exception(theError);
}

FreeTypeFace* FreeTypeEngine::face(const FaceSource& inSource) {
    const PSObject& theData = inSource.data;
    const bool theIsArray = fontsupport::isArrayLike(theData);
    // Only an array of strings or a single string can hold a font program.
    if (!theIsArray && theData.type() != OT_STRING) {
        mContext.message("Broken FT font : no sfnts");
        return nullptr;
    }
    // A face is known by its data: the array and each string in it (scaled copies of a font share them),
    // folded into one number. A stale match could only show another program's glyphs, never read
    // freed memory: the face reads its own copy.
    uint64_t theIdentity = 0xcbf29ce484222325u;
    // Each value is mixed in by exclusive-or and then multiplied, so the order of the strings
    // counts as well as their addresses and lengths. The bytes themselves are not read.
    const auto fold = [&theIdentity](uint64_t inValue) { theIdentity = (theIdentity ^ inValue) * 0x100000001b3u; };
    fold(reinterpret_cast<uintptr_t>(theData.mValue.ptr));
    fold(theData.mLen);
    for (int32_t i = 0; theIsArray && i < theData.mLen; ++i) {
        PSObject theString;
        if (theData.element(i, theString) != PSError::noerror || theString.type() != OT_STRING) continue;
        fold(reinterpret_cast<uintptr_t>(theString.mValue.ptr));
        fold(theString.mLen);
    }
    // A counter, not a time: it grows by one per request and orders the faces by last use.
    ++mUseClock;
    for (const std::unique_ptr<FreeTypeFace>& theFace : mFaces) {
        if (theFace->mDataIdentity == theIdentity && theFace->mSource.faceIndex == inSource.faceIndex) {
            // The data matches, but the GlyphDirectory may belong to another copy of the font, so
            // glyphData must see the current one.
            theFace->mSource = inSource;
            theFace->mLastUse = mUseClock;
            return theFace.get();
        }
    }
    if (!mLibrary) return nullptr;
    // The constructor is private and open to the engine as a friend, which std::make_unique is
    // not.
    std::unique_ptr<FreeTypeFace> theFace(new FreeTypeFace(*this));
    theFace->mSource = inSource;
    theFace->mDataIdentity = theIdentity;
    theFace->mLastUse = mUseClock;
    // The usable bytes of the strings: an odd-length string gives all but its last (pad) byte.
    if (theIsArray) {
        // Two passes, so that the buffer is allocated once at its full size. A string of 65535
        // bytes counts as 65534, and the copying loop must apply the same rule.
        size_t theSize = 0;
        for (int32_t i = 0; i < theData.mLen; ++i) {
            PSObject theString;
            if (theData.element(i, theString) == PSError::noerror && theString.type() == OT_STRING) theSize += theString.mLen & ~1u;
        }
        theFace->mData.reserve(theSize);
        for (int32_t i = 0; i < theData.mLen; ++i) {
            PSObject theString;
            if (theData.element(i, theString) != PSError::noerror || theString.type() != OT_STRING) continue;
            theFace->mData.insert(theFace->mData.end(), theString.mValue.bytes, theString.mValue.bytes + (theString.mLen & ~1u));
        }
    } else {
        // A font program in a single string is taken whole, with an odd last byte kept.
        theFace->mData.assign(theData.mValue.bytes, theData.mValue.bytes + theData.mLen);
    }
    FT_Open_Args theArgs{};
    theArgs.flags = FT_OPEN_MEMORY | FT_OPEN_DRIVER;
    // FreeType reads from this buffer for as long as the face is open, so mData must not be
    // changed or resized from here on.
    theArgs.memory_base = theFace->mData.data();
    theArgs.memory_size = static_cast<FT_Long>(theFace->mData.size());
    // OpenType with CFF outlines (a found .otf face) takes the CFF driver; the TrueType driver refuses it.
    const bool theCFF = hasCFFOutlines(theFace->mData.data(), theFace->mData.size(), inSource.faceIndex);
    theArgs.driver = FT_Get_Module(mLibrary, theCFF ? "cff" : "truetype");
    FT_Parameter theParameter{};
    const PSObject& theDirectory = inSource.glyphDirectory;
    if (fontsupport::isArrayLike(theDirectory) || theDirectory.type() == OT_DICT) {
        theFace->mIncremental = std::make_unique<IncrementalSource>();
        IncrementalSource& theSource = *theFace->mIncremental;
        // The face lives on the heap, so this pointer stays right when its unique_ptr is moved
        // into mFaces.
        theSource.record.face = theFace.get();
        theSource.funcs.get_glyph_data = glyphData;
        theSource.funcs.free_glyph_data = freeGlyphData;
        theSource.interface.funcs = &theSource.funcs;
        theSource.interface.object = &theSource.record;
        theParameter.tag = FT_PARAM_TAG_INCREMENTAL;
        // theParameter itself is needed only during FT_Open_Face, but the interface it points to
        // is used at every glyph load.
        theParameter.data = &theSource.interface;
        theArgs.flags |= FT_OPEN_PARAMS;
        theArgs.num_params = 1;
        theArgs.params = &theParameter;
    }
    const FT_Error theError = FT_Open_Face(mLibrary, &theArgs, inSource.faceIndex, &theFace->mFace);
    raisePending();
    // Counts attempts that return from FreeType, including those it refused, but not ones cut
    // short by a pending exception.
    ++mOpened;
    if (theError || !theFace->mFace) {
        theFace->mFace = nullptr;
        mContext.message("Broken FT font : FT_Open_Face returned : %x", unsigned(theError));
        return nullptr;
    }
    // A face that states no units per em would otherwise lead to a division by zero in the scales.
    theFace->mUnitsPerEm = theFace->mFace->units_per_EM > 0 ? theFace->mFace->units_per_EM : 1000;
    theFace->mTrueTypeOutlines = !theCFF;
    // Room is made only once the new face has opened, so a broken font closes none of the others.
    // With last uses 5, 9, 7 and 8 the face marked 5 goes, and pointers to it end here, so callers
    // must not keep one across another call of face().
    if (mFaces.size() >= kOpenFaces) {
        const auto theOldest = std::min_element(mFaces.begin(), mFaces.end(),
                                                [](const auto& inA, const auto& inB) { return inA->mLastUse < inB->mLastUse; });
        mFaces.erase(theOldest);
    }
    mFaces.push_back(std::move(theFace));
    return mFaces.back().get();
}
