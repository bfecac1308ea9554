/*
 * Builds a device's scan converters, keeps them on one window and sink, and picks the one that
 * paints a figure. The constructor settles fillPainter and textPainter; painterFor and strokerFor
 * then hand them out, set up for one path. Without anti-aliasing both name the same plain filler.
 * setWindow must run before anti-aliased painting, as it alone allocates the shared coverage
 * buffer.
 */
#include "pssrc/raster/RasPainters.h"

#include <algorithm>

namespace {

// A window for converters made before the device has one.
const DevClipRect& emptyWindow() {
    static const DevClipRect theWindow;
    return theWindow;
}

}  // namespace

RasPainters::RasPainters(const DevClipRect* inWindow, int inAntiAliasMode, int inBitsPerSample) : flags(kOwner) {
    if ((inAntiAliasMode & kAntiAliasVector) && inBitsPerSample > 1) flags |= kVectorAA;
    if ((inAntiAliasMode & kAntiAliasText) && inBitsPerSample > 1) flags |= kTextAA;
    const DevClipRect* theWindow = inWindow ? inWindow : &emptyWindow();
    filler = new FillTraverse(theWindow);
    aaFiller = (flags & kVectorAA) ? new AAFillTraverse(theWindow) : nullptr;
    aaGlyphFiller = (flags & kTextAA) ? new AAFillTraverse(theWindow, AACoverage::Sampling::kSampleCentres) : nullptr;
    fillPainter = (flags & kVectorAA) ? aaFiller : filler;
    textPainter = (flags & kTextAA) ? aaGlyphFiller : filler;
    thinLines = new StrokeScan(theWindow);
    stroker = new QPSStrokePath();
    coverage = nullptr;
    if (inWindow) setWindow(inWindow);
}

// Clears kOwner so the destructor leaves the shared converters alone. The pointers are taken as
// they stand; a touchFiller the owner makes later is unknown to the copy.
RasPainters::RasPainters(const RasPainters& inOther)
    : filler(inOther.filler),
      aaFiller(inOther.aaFiller),
      aaGlyphFiller(inOther.aaGlyphFiller),
      touchFiller(inOther.touchFiller),
      fillPainter(inOther.fillPainter),
      textPainter(inOther.textPainter),
      thinLines(inOther.thinLines),
      stroker(inOther.stroker),
      coverage(inOther.coverage),
      flags(inOther.flags & ~kOwner) {}

RasPainters::~RasPainters() {
    if (!(flags & kOwner)) return;
    delete filler;
    delete aaFiller;
    delete aaGlyphFiller;
    delete touchFiller;
    delete thinLines;
    delete stroker;
    delete coverage;
}

void RasPainters::setWindow(const DevClipRect* inWindow) {
    if (flags & kOwner) delete coverage;
    // Sized by the window's width, so every converter sharing it must be handed the new pointer
    // below.
    coverage = (aaFiller || aaGlyphFiller) ? new AACoverage(inWindow->width) : nullptr;
    filler->setWindow(inWindow, nullptr);
    if (aaFiller) aaFiller->setWindow(inWindow, coverage);
    if (aaGlyphFiller) aaGlyphFiller->setWindow(inWindow, coverage);
    if (touchFiller) touchFiller->setWindow(inWindow, nullptr);
    thinLines->setWindow(inWindow, coverage);
}

void RasPainters::setSink(RenProc* inSink) {
    filler->setSink(inSink);
    if (aaFiller) aaFiller->setSink(inSink);
    if (aaGlyphFiller) aaGlyphFiller->setSink(inSink);
    if (touchFiller) touchFiller->setSink(inSink);
    thinLines->setSink(inSink);
}

void RasPainters::fillTouchedPixels(const DevClipRect* inWindow) {
    // A copy may not create the filler, since its destructor would never free it. The new filler
    // gets only a window here; its sink comes from a later setSink.
    if (touchFiller || !(flags & kOwner)) return;
    touchFiller = new TouchFillTraverse(inWindow);
    fillPainter = touchFiller;
}

FillTraverse* RasPainters::painterFor(bool inGlyph, bool inEvenOdd) {
    FillTraverse* thePainter = inGlyph ? textPainter : fillPainter;
    // Written for both rules, since the shared converter would otherwise keep the last path's.
    thePainter->setpolybit(ScanTraverse::kEvenOddBit, inEvenOdd ? 1 : 0);
    return thePainter;
}

QPSStrokePath* RasPainters::strokerFor(const QPSMatrix& inCtm, double inWidth, double inMinWidth, double inMiterLimit,
                                       double inFlatness, const QPSDashInfo& inDash, int inJoin, int inCap) {
    double theMag[2];
    inCtm.mag(theMag);
    // The device's minimum line width, in device pixels, raises the width in user units.
    const double theLargest = std::max(theMag[0], theMag[1]);
    // With magnitudes 2 and 3, width 0.1 and minimum 1, 0.1 x 3 = 0.3 is too thin, so the width
    // becomes 1/3. A zero magnitude skips the division.
    if (theLargest > 0 && inWidth * theLargest < inMinWidth) inWidth = inMinWidth / theLargest;
    stroker->init(inCtm, inWidth, inMiterLimit, inFlatness, inDash, inJoin, inCap);
    // The stroker already has inCtm, so the filler must not apply a matrix of its own.
    fillPainter->setMatrix(QPSMatrix(MATINIT_Ident));
    stroker->settraverseout(fillPainter);
    return stroker;
}
