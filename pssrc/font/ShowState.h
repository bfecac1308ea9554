// One text-showing operation: show and its variants, charpath, stringwidth and glyphshow, or a PDF
// text object from BT to ET. It holds the font and its executor, the show kind with its adjustments,
// the glyph-to-device matrix and the current point (device space). For each code the loop completes
// a glyph selector through the font, asks the glyph cache, renders on a miss, paints and advances.
//
// Lives on the stack of the operator that shows (or with its PDF text object); while it lives its font,
// dictionary and procedure are reclaim roots, so a kshow or cshow procedure that changes the font
// cannot free them. One thread, as its context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontBase.h"
#include "pssrc/font/FontExec.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/QPSPnt.h"

class CachedItem;
class GlyphCacheDevice;
class GlyphItem;
class GraphicsState;
class Interpreter;

class ShowState final : private RootHolder {
public:
    enum Kind : int {
        kShow = 0, kAshow, kKshow, kCshow, kXshow, kYshow, kXYshow, kWidthshow, kAwidthshow, kCharpath,
        kStringwidth, kGlyphshow, kPDF,
    };
    enum Flag : int { kStrokeGlyphs = 0x02, kFillGlyphs = 0x04, kCollectOutlines = 0x40 };
    // The show flags of the PDF text rendering modes 0 to 7.
    static int pdfRenderFlags(int32_t inMode);

    // What the glyph operators (setcachedevice, setcharwidth) write for the glyph being rendered, and
    // what the font's metrics gave: glyph space.
    struct GlyphMetrics {
        double w0[2] = {0, 0};
        double w1[2] = {0, 0};
        double bbox[4] = {0, 0, 0, 0};
        double v[2] = {0, 0};
        bool fromFont = false;    // the width came from the font's metrics
        bool fontOrigin = false;  // and so did the vertical origin v (and w1's x part)
    };

    ShowState(Interpreter& ioInterp, FontBase& ioFont, const PSObject& inFontDict);
    ~ShowState();
    ShowState(const ShowState&) = delete;
    ShowState& operator=(const ShowState&) = delete;

    void reset();
    // Adjustments in device space (the operators transform them by the CTM).
    void setAdvance(double inAx, double inAy) { mAx = inAx, mAy = inAy; }
    void setProc(const PSObject& inProc) { mProc = inProc; }
    void setWidthChar(int32_t inChar, double inCx, double inCy) { mWidthChar = inChar, mCx = inCx, mCy = inCy; }
    // xshow, yshow, xyshow: the displacements in user space.
    void setNumbers(std::vector<double> inNumbers) { mNumbers = std::move(inNumbers); }

    // Prepares the show: the executor, the show matrix (the font's, then inMatrix when given), the
    // current point and the glyph-to-device matrix. noerror or invalidfont.
    PSError begin(int inKind, int inFlags, const QPSMatrix* inMatrix);
    // A reader of the string's codes for this show's font (after begin).
    std::unique_ptr<CharCodeReader> makeCodeReader(const uint8_t* inBytes, int32_t inLength) {
        return mExec->makeCodeReader(inBytes, inLength);
    }
    // Shows the codes of the reader; the error that ended it, or noerror.
    PSError run(CharCodeReader& ioReader);
    // glyphshow: one glyph by name, or by CID (an integer).
    PSError renderOne(const PSObject& inName);
    // stringwidth pushes its width; charpath appends the outlines; the current point goes to the path.
    PSError finish();

    // PDF text: the text matrix and line matrix of the text object, read by the text operators.
    QPSMatrix textMatrix{MATINIT_Ident};
    QPSMatrix lineMatrix{MATINIT_Ident};
    // The text-space to device mapping after a change of the text matrix, the text state or the CTM.
    void updateTextMatrix();
    // A TJ number, already multiplied by -0.001.
    void adjustTJ(double inAmount);
    int kind() const { return mKind; }
    int showFlags() const { return mFlags; }
    // The flags of the render mode of a PDF string: a clipping mode set after the text object began
    // starts the collection of outlines.
    void setShowFlags(int inFlags);
    // The outlines a clipping PDF text object collected (device space), or null.
    PSPath* collected() { return mCollect.get(); }
    // Whether a glyph was shown while outlines were collected (the clip of its text object is their
    // union then, even where they are empty).
    bool collectedGlyphs() const { return mCollectedGlyphs; }
    // A glyph procedure's shapes as the outline of the glyph it draws (device space, at its place):
    // their elements are moved to the collected outlines.
    void collectShapes(SubPath& ioShapes);
    // Takes the outlines an earlier show of the same text object collected (a font changed in it).
    void continueCollection(ShowState& ioEarlier);

    FontBase& font() const { return *mFont; }
    GlyphMetrics& glyphMetrics() { return mGlyph; }
    // The matrix of the glyph being shown: glyph space to device space.
    const QPSMatrix& glyphToDevice() const { return mToDevice; }
    // The same with its translation zero: what glyphs are rendered under.
    QPSMatrix renderMatrix() const;
    Interpreter& interpreter() const { return mInterp; }
    // For a glyph of inFont (a CIDFont of this show) when it has a CDevProc: the ten metrics w0x w0y
    // llx lly urx ury w1x w1y vx vy (glyph space) and the CID or name go to the procedure, whose ten
    // numbers replace them. A procedure that fails or leaves fewer changes nothing; a non-number among
    // them is typecheck.
    PSError callCDevProc(const FontBase& inFont, const PSObject& inKey, double ioMetrics[10]);
    // setcachedevice, setcachedevice2, d1: the glyph being rendered gets a cache device for its box
    // (glyph space, under the current matrix), which its procedure then paints on, when the glyph is
    // one the cache keeps: the show fills it or only measures it, the box is not empty and the fill
    // colour paints opaquely. Otherwise, or when the device has none for the box, the procedure paints
    // where it is.
    void openCacheDevice(const double inBox[4]);
    // The raster the glyph's cache device painted, once its procedure ran (null without one).
    Ref<CachedItem> takeCachedRaster();

private:
    void markRoots(PSContext& ioContext) const override;
    GraphicsState& gstate() const;
    // The glyph-to-device matrix at the current point (translation snapped to whole pixels).
    void placeAt(const QPSPnt& inPoint);
    // Metrics from the font into mGlyph; the flags.
    int glyphWidth(const GlyphSelector& inGlyph);
    // Cache look-up or rendering, then painting or collecting; the glyph's widths are set.
    PSError showGlyph(const GlyphSelector& inGlyph, bool inAskCache, bool inPaint);
    // The glyph under the current glyph-to-device matrix: from the cache (outHit) when asked and kept
    // there, else rendered; outItem stays null for a glyph that draws nothing.
    PSError findOrRender(const GlyphSelector& inGlyph, bool inAskCache, Ref<GlyphItem>& outItem, bool& outHit);
    // Enters a rendered glyph into the cache under the current matrix, unless it is too large to keep.
    void keep(const GlyphSelector& inGlyph, GlyphItem& ioItem);
    // Width fitting of PDF text in a substituted font: the horizontal factor that brings a glyph wider
    // than the document's width for it to that width; 1 for every other glyph.
    double widthFit(const GlyphItem& inItem) const;
    // The translation from the glyph's origin to its place on the device.
    QPSMatrix originShift() const;
    // Fills or strokes the outline where the glyph is shown; a fresh item (just rendered, held by this
    // show alone) is moved there and back in place of a copy.
    void paint(GlyphItem& ioItem, bool inFresh);
    // A glyph shown again is painted from its raster, made on the first such show by a cache device
    // of the current device; false when the device keeps no raster for it.
    bool paintRaster(GlyphItem& ioItem);
    // Whether the item paints here: an outline always; a glyph procedure's raster when the device and
    // the fill colour take it.
    bool paintsHere(const GlyphItem& inItem);
    void collect(const GlyphItem& inItem);
    PSError advance(int32_t inCode);
    void advancePDF(const double* inWidth, int32_t inCode);
    // The current point into the graphics state's path (before a procedure runs, and at the end).
    void syncCurrentPoint();
    // Code and the glyph's width in user space, for cshow; then the procedure.
    PSError callProc(int32_t inFirst, const PSObject& inSecond);

    Interpreter& mInterp;
    PSContext& mContext;
    FontBase* mFont;
    PSObject mFontDict;
    std::unique_ptr<FontExec> mExec;
    GlyphMetrics mGlyph;
    int mMetricFlags = 0;
    QPSMatrix mShowMatrix{MATINIT_Ident};
    QPSMatrix mCtm{MATINIT_Ident};
    QPSMatrix mToDevice{MATINIT_Ident};
    int mKind = kShow;
    int mFlags = 0;
    size_t mNumberIndex = 0;
    std::vector<double> mNumbers;
    double mAx = 0, mAy = 0, mCx = 0, mCy = 0;
    double mSum[2] = {0, 0};
    PSObject mProc;
    QPSPnt mCurrent{0.0, 0.0};
    int32_t mWidthChar = 32;
    Ref<PSPath> mCollect;
    bool mCollectedGlyphs = false;
    std::vector<double> mShiftSaved;  // what moving a fresh outline in place changed, kept for its way back
    GlyphCacheDevice* mGlyphSlot = nullptr;  // the glyph being rendered: its slot and cache device
    RootGuard mRoots;
};

class DevGState;

// The PDF text parameters as a matrix: [size x horizontal scaling, 0, 0, size, 0, rise], a font size of
// 0 taken as 1 (glyphs never collapse to a point).
QPSMatrix textParamsMatrix(const DevGState& inText);
