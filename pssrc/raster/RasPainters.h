// The scan converters of one raster device for its window: the plain filler, the anti-aliased
// filler (only when anti-aliasing is on for vector graphics or text), the anti-aliased glyph filler
// (sub-pixel centres, only with anti-aliased text), the choice of which paints fills and strokes and
// which paints glyph outlines, the thin-line scanner, the stroker and the
// coverage buffer the anti-aliased converters share.
//
// The device hands it the window when the page geometry changes (setWindow) and the render chain
// before painting (setSink). The object made by the constructor owns its converters; a copy shares
// them and must not outlive the owner. Used by one thread at a time.
#pragma once

#include <memory>

#include "pssrc/raster/AACoverage.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/QPSStrokePath.h"
#include "pssrc/raster/StrokeScan.h"
#include "pssrc/raster/TouchFillTraverse.h"

class RasPainters {
public:
    // The page device's anti-aliasing mode word: text and vector graphics.
    static constexpr int kAntiAliasText = 1, kAntiAliasVector = 2;
    // flags
    static constexpr int kOwner = 1, kVectorAA = 2, kTextAA = 4;

    // Anti-aliasing needs more than one bit per sample; the window may be null until setWindow.
    RasPainters(const DevClipRect* inWindow, int inAntiAliasMode, int inBitsPerSample);
    RasPainters(const RasPainters& inOther);
    RasPainters& operator=(const RasPainters&) = delete;
    ~RasPainters();

    void setWindow(const DevClipRect* inWindow);
    void setSink(RenProc* inSink);
    // From now on fills and strokes in inWindow (the current one) paint, not anti-aliased, every
    // pixel their outline touches; glyphs keep their filler.
    void fillTouchedPixels(const DevClipRect* inWindow);

    // Fills a path (walked by the caller) with the painter for its kind, the rule set.
    FillTraverse* painterFor(bool inGlyph, bool inEvenOdd);
    // Makes the stroker ready for a stroke of inPath's device-space points into fillPainter.
    QPSStrokePath* strokerFor(const QPSMatrix& inCtm, double inWidth, double inMinWidth, double inMiterLimit,
                              double inFlatness, const QPSDashInfo& inDash, int inJoin, int inCap);

    FillTraverse* filler;
    AAFillTraverse* aaFiller;
    AAFillTraverse* aaGlyphFiller;
    TouchFillTraverse* touchFiller = nullptr;
    FillTraverse* fillPainter;
    FillTraverse* textPainter;
    StrokeScan* thinLines;
    QPSStrokePath* stroker;
    AACoverage* coverage;
    int flags;
};
