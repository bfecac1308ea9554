#include "pssrc/font/ShowState.h"

#include <algorithm>
#include <cmath>

#include "pssrc/core/Interpreter.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontState.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/paint/GlyphCacheDevice.h"
#include "pssrc/paint/PaintGlyph.h"

int ShowState::pdfRenderFlags(int32_t inMode) {
    static constexpr int kFlags[8] = {0x04, 0x02, 0x06, 0, 0x44, 0x42, 0x46, 0x40};
    return inMode >= 0 && inMode < 8 ? kFlags[inMode] : 0x04;
}

namespace {

// Glyph origins go to the nearest whole pixel (halves down in y), so that cached glyphs paint alike
// wherever they are shown.
// inM1 then inM2, with the arithmetic of QPSMatrix::concat but without its flags: the text matrices
// change with every glyph, and only the glyph-to-device matrix needs its flags.
QPSMatrix product(const QPSMatrix& inM1, const QPSMatrix& inM2) {
    return QPSMatrix(inM1.a * inM2.a + inM1.b * inM2.c, inM1.a * inM2.b + inM1.b * inM2.d, inM1.c * inM2.a + inM1.d * inM2.c,
                     inM1.c * inM2.b + inM1.d * inM2.d, inM1.e * inM2.a + inM1.f * inM2.c + inM2.e,
                     inM1.e * inM2.b + inM1.f * inM2.d + inM2.f, 0);
}

void snapOrigin(QPSMatrix& ioMatrix) {
    ioMatrix.e = std::floor(ioMatrix.e + 0.5);
    ioMatrix.f = std::ceil(ioMatrix.f - 0.5);
}

// Glyphs are placed on a grid of 1/256 pixel, as a fixed-point current point holds them: a show
// starts from the grid point nearest the current point, and each advance (the glyph's width, then the
// ashow and widthshow additions together) is cut to the grid towards zero before it is added.
// Advances of round sizes often end on exact half pixels; held this way, the origins of a line round
// to pixels as the reference interpreter's do rather than as the floating-point error of the sum falls.
constexpr double kPositionGrid = 256;

double nearestOnGrid(double inValue) { return std::floor(inValue * kPositionGrid + 0.5) / kPositionGrid; }

void addCutToGrid(const double* inDistance, double* ioSum) {
    ioSum[0] += std::trunc(inDistance[0] * kPositionGrid) / kPositionGrid;
    ioSum[1] += std::trunc(inDistance[1] * kPositionGrid) / kPositionGrid;
}

// Moves a glyph outline that no one else holds to where it is shown, and back bit for bit when done:
// what the move changes (points, curve flags, boxes) is kept aside in ioSaved and written back, so a
// glyph painted once needs no copy of its outline. Outlines of other elements than points, curves and
// subpaths are left alone (moved() false).
class OutlineShift {
public:
    OutlineShift(SubPath& ioOutline, const QPSMatrix& inShift, std::vector<double>& ioSaved)
        : mOutline(ioOutline), mSaved(ioSaved) {
        mSaved.clear();
        if (!keep(ioOutline)) return;
        mMoved = true;
        mOutline.transform(inShift);
    }
    ~OutlineShift() {
        if (!mMoved) return;
        size_t theNext = 0;
        restore(mOutline, theNext);
    }
    OutlineShift(const OutlineShift&) = delete;
    OutlineShift& operator=(const OutlineShift&) = delete;

    bool moved() const { return mMoved; }

private:
    void save(const QPSPnt& inP) { mSaved.insert(mSaved.end(), {inP.x, inP.y}); }
    QPSPnt point(size_t& ioNext) const {
        ioNext += 2;
        return QPSPnt(mSaved[ioNext - 2], mSaved[ioNext - 1]);
    }
    bool keep(const SubPath& inPath) {
        const PathBBox& b = inPath.box;
        mSaved.insert(mSaved.end(), {b.x0, b.y0, b.x1, b.y1, double(b.valid)});
        for (ListElem* e = inPath.elems.head; e; e = e->next) {
            auto* theElem = static_cast<PathElem*>(e);
            if (theElem->kind == kSubPath) {
                if (!keep(*static_cast<SubPath*>(theElem))) return false;
            } else if (theElem->kind == kBezier3) {
                const auto* c = static_cast<const Bezier3*>(theElem);
                for (const QPSPnt& p : {c->p0, c->p1, c->p2, c->p3}) save(p);
                mSaved.push_back(c->flags);
            } else if (theElem->kind == kPathPoint) {
                save(static_cast<const PathPoint*>(theElem)->pt);
            } else {
                return false;
            }
        }
        return true;
    }
    void restore(SubPath& ioPath, size_t& ioNext) const {
        PathBBox& b = ioPath.box;
        b.x0 = mSaved[ioNext], b.y0 = mSaved[ioNext + 1], b.x1 = mSaved[ioNext + 2], b.y1 = mSaved[ioNext + 3];
        b.valid = static_cast<int>(mSaved[ioNext + 4]);
        ioNext += 5;
        for (ListElem* e = ioPath.elems.head; e; e = e->next) {
            auto* theElem = static_cast<PathElem*>(e);
            if (theElem->kind == kSubPath) {
                restore(*static_cast<SubPath*>(theElem), ioNext);
            } else if (theElem->kind == kBezier3) {
                auto* c = static_cast<Bezier3*>(theElem);
                c->p0 = point(ioNext);
                c->p1 = point(ioNext);
                c->p2 = point(ioNext);
                c->p3 = point(ioNext);
                c->flags = static_cast<uint16_t>(mSaved[ioNext++]);
            } else {
                static_cast<PathPoint*>(theElem)->pt = point(ioNext);
            }
        }
    }

    SubPath& mOutline;
    std::vector<double>& mSaved;
    bool mMoved = false;
};

}  // namespace

ShowState::ShowState(Interpreter& ioInterp, FontBase& ioFont, const PSObject& inFontDict)
    : mInterp(ioInterp), mContext(ioInterp.context()), mFont(&ioFont), mFontDict(inFontDict), mRoots(mContext, *this) {}

ShowState::~ShowState() {
    if (mFont->activeExec == mExec.get()) mFont->activeExec = nullptr;
}

void ShowState::markRoots(PSContext& ioContext) const {
    mFont->mark(0);
    mFontDict.mark(ioContext, 0);
    mProc.mark(ioContext, 0);
    if (mExec) mExec->mark(0);
}

GraphicsState& ShowState::gstate() const { return currentGState(mContext); }

void ShowState::reset() {
    mWidthChar = 32;
    mAx = mAy = mCx = mCy = 0;
    mGlyph = GlyphMetrics();
    mMetricFlags = 0;
}

QPSMatrix ShowState::renderMatrix() const {
    QPSMatrix theMatrix = mToDevice;
    const double theZero[2] = {0, 0};
    theMatrix.setOffset(theZero);
    return theMatrix;
}

void ShowState::placeAt(const QPSPnt& inPoint) {
    mCurrent = inPoint;
    QPSMatrix theMatrix = mCtm;
    const double theOffset[2] = {nearestOnGrid(inPoint.x), nearestOnGrid(inPoint.y)};
    theMatrix.setOffset(theOffset);
    theMatrix.concat(mShowMatrix);
    // Shown glyphs stand on whole pixels; charpath's outlines start where the current point is.
    if (!(mFlags & kCollectOutlines)) snapOrigin(theMatrix);
    theMatrix.setFlags();
    mToDevice = theMatrix;
}

PSError ShowState::begin(int inKind, int inFlags, const QPSMatrix* inMatrix) {
    mKind = inKind;
    mFlags = inFlags;
    if (inKind != kCshow && inKind != kCharpath && inKind != kStringwidth && inKind != kPDF) mFlags |= kFillGlyphs;
    if (inKind == kCharpath) mFlags |= kCollectOutlines;
    mExec = mFont->makeExec(*this);
    if (!mExec) return PSError::invalidfont;
    mExec->setShow(*this);
    mMetricFlags = 0;
    mExec->getMatrix(mShowMatrix);
    if (inMatrix) mShowMatrix.concat2(*inMatrix);
    GraphicsState& theState = gstate();
    mCtm = theState.ctm;
    if (inKind == kPDF) {
        updateTextMatrix();
    } else {
        double thePoint[2] = {0, 0};
        theState.path->currentpoint(thePoint);
        placeAt(QPSPnt(thePoint[0], thePoint[1]));
    }
    if (mFlags & kCollectOutlines) mCollect = makeRef<PSPath>(&mContext);
    mNumberIndex = 0;
    return PSError::noerror;
}

int ShowState::glyphWidth(const GlyphSelector& inGlyph) {
    mGlyph = GlyphMetrics();
    FontMetrics theMetrics;
    const int theFlags = mFont->getMetrics(inGlyph, theMetrics);
    if (theFlags & (kMetricDefaultWidth | kMetricWidth)) {
        if (mFont->wmode == 1) mGlyph.w1[1] = theMetrics.width;
        else mGlyph.w0[0] = theMetrics.width;
        mGlyph.fromFont = true;
        if (mFont->wmode == 1 && (theFlags & kMetricVerticalOrigin)) {
            mGlyph.w1[0] = theMetrics.w1x;
            std::copy(theMetrics.v, theMetrics.v + 2, mGlyph.v);
            mGlyph.fontOrigin = true;
        }
    }
    mMetricFlags = theFlags;
    return theFlags;
}

QPSMatrix ShowState::originShift() const {
    QPSMatrix theShift(MATINIT_Ident);
    const double theOffset[2] = {mToDevice.e, mToDevice.f};
    theShift.setOffset(theOffset);
    return theShift;
}

void ShowState::paint(GlyphItem& ioItem, bool inFresh) {
    if (!ioItem.hasOutline()) return;
    // A glyph whose CDevProc gave it a box paints within that box, placed at the glyph's origin.
    GStateStack& theStack = GStateStack::of(mContext);
    const int theDepth = theStack.depth();
    if (ioItem.hasClipBox && theStack.gsave() == PSError::noerror) {
        // The box is placed as a glyph bitmap is, at the origin's nearest pixel (halves rounded down the
        // page), and drawn a quarter pixel inside its whole-pixel edges so that the clip takes its pixels only.
        const double theX = std::floor(mToDevice.e + 0.5), theY = std::ceil(mToDevice.f - 0.5);
        SubPath theBox(&mContext, QPSPnt(ioItem.clipBox[0] + theX + 0.25, ioItem.clipBox[1] + theY + 0.25),
                       QPSPnt(ioItem.clipBox[2] + theX - 0.25, ioItem.clipBox[3] + theY - 0.25));
        theStack.current().clipWithPath(theBox, false);
    }
    struct Restore {
        GStateStack& stack;
        int depth;
        ~Restore() {
            if (stack.depth() > depth) stack.grestore();
        }
    } theRestore{theStack, theDepth};
    GraphicsState& theState = gstate();
    int thePaint = 0;
    if (mFlags & kFillGlyphs) thePaint |= GraphicsState::kPaintFill | GraphicsState::kPaintGlyph;
    if (mFlags & kStrokeGlyphs) thePaint |= GraphicsState::kPaintStroke;
    if (inFresh && ioItem.holders() == 1) {
        const OutlineShift theShift(ioItem.outline, originShift(), mShiftSaved);
        if (theShift.moved()) {
            theState.paintSubPath(ioItem.outline, thePaint, theState.ctm);
            return;
        }
    }
    SubPath thePath(ioItem.outline.ctx);
    ioItem.copyOutline(thePath);
    thePath.transform(originShift());
    theState.paintSubPath(thePath, thePaint, theState.ctm);
}

bool ShowState::paintRaster(GlyphItem& ioItem) {
    GraphicsState& theState = gstate();
    DeviceOutput* theDevice = theState.device();
    // A glyph shown inside another glyph's procedure paints into that glyph's raster as an outline.
    if (!theDevice || isGlyphCacheDevice(*theDevice) || !ioItem.hasOutline()) return false;
    if (!ioItem.raster || !paintsGlyphRaster(*theDevice, *ioItem.raster)) {
        if (ioItem.rasterRefused) return false;
        ioItem.raster.reset();
        // Rendered where it is first shown, so that this showing has the pixels a fill of the outline
        // there gives (edges on pixel boundaries fall alike); a pixel of margin keeps the converters'
        // edge pixels inside the raster.
        SubPath thePath(ioItem.outline.ctx);
        ioItem.copyOutline(thePath);
        thePath.transform(originShift());
        const PathBBox theBox = thePath.bbox();
        if (!theBox.valid) return false;
        CharMetrics theMetrics;
        theMetrics.points[CharMetrics::kOrigin] = QPSPnt(mToDevice.e, mToDevice.f);
        theMetrics.setDeviceBox(theBox.x0 - 1, theBox.y0 - 1, theBox.x1 + 1, theBox.y1 + 1);
        ioItem.raster = renderGlyphRaster(*theDevice, thePath, GraphicsState::kPaintFill | GraphicsState::kPaintGlyph,
                                          theMetrics, mContext.fontCacheParams().byteLimit);
        if (!ioItem.raster || !paintsGlyphRaster(*theDevice, *ioItem.raster)) {
            ioItem.raster.reset();
            ioItem.rasterRefused = true;
            return false;
        }
    }
    return theState.paintCachedItem(*ioItem.raster, QPSPnt(mToDevice.e, mToDevice.f));
}

void ShowState::setShowFlags(int inFlags) {
    mFlags = inFlags;
    if ((mFlags & kCollectOutlines) && !mCollect) mCollect = makeRef<PSPath>(&mContext);
}

void ShowState::continueCollection(ShowState& ioEarlier) {
    if (ioEarlier.mCollect) mCollect = std::move(ioEarlier.mCollect);
    mCollectedGlyphs = mCollectedGlyphs || ioEarlier.mCollectedGlyphs;
}

void ShowState::collect(const GlyphItem& inItem) {
    mCollectedGlyphs = true;
    if (!mCollect || !inItem.hasOutline()) return;
    SubPath thePath(inItem.outline.ctx);
    inItem.copyOutline(thePath);
    thePath.transform(originShift());
    collectShapes(thePath);
}

void ShowState::collectShapes(SubPath& ioShapes) {
    if (!mCollect || ioShapes.elems.count == 0) return;
    PSPath& theTarget = GStatePath::makeUnique(mCollect);
    theTarget.root->elems.concat(ioShapes.elems);
    theTarget.root->flags |= ioShapes.flags;
    theTarget.geometryChanged();
    QPSPnt theEnd;
    if (theTarget.root->elems.count > 0) {
        theTarget.root->endPt(&theEnd);
        theTarget.cur = theEnd;
    }
}

bool ShowState::paintsHere(const GlyphItem& inItem) {
    if (inItem.hasOutline() || !inItem.raster) return true;
    return gstate().paintsCachedItem(*inItem.raster);
}

PSError ShowState::findOrRender(const GlyphSelector& inGlyph, bool inAskCache, Ref<GlyphItem>& outItem, bool& outHit) {
    outItem = Ref<GlyphItem>(inAskCache ? FontState::of(mContext).cache().find(mExec->cacheKey(inGlyph), mExec->cacheMatrix()) : nullptr);
    // A glyph procedure's raster made on another device, or shown in a colour that blends, is made again;
    // so is a glyph its cache device refused, without one.
    const bool theRefused = outItem && outItem->drawnInPlace;
    if (outItem && (theRefused || !paintsHere(*outItem))) outItem.reset();
    outHit = outItem.get() != nullptr;
    if (outHit) return PSError::noerror;
    // Each glyph being rendered holds a glyph slot: glyphs that show text nest 19 deep at most.
    GlyphCacheDevice theSlot(mInterp);
    if (!theSlot.hasSlot()) return PSError::limitcheck;
    if (theRefused) theSlot.openNone();
    struct Rendering {
        ShowState& show;
        GlyphCacheDevice* outer;
        ~Rendering() {
            show.mFont->activeExec = nullptr;
            show.mGlyphSlot = outer;
        }
    } theRendering{*this, mGlyphSlot};
    mGlyphSlot = &theSlot;
    const FontState::GlyphTextScope theText(FontState::of(mContext));
    mExec->prepareGlyph(inGlyph.code);
    mFont->activeExec = mExec.get();
    MV_TRY(mExec->renderGlyph(inGlyph, outItem));
    // A glyph whose painting its outline cache device could not hold reached no page: it is drawn again
    // where it is shown, and not kept. The cache notes the refusal, so that later shows draw it at once.
    if (theSlot.refused()) {
        outItem.reset();
        MV_TRY(mExec->renderGlyph(inGlyph, outItem));
        if (inAskCache) {
            const Ref<GlyphItem> theNote = makeRef<GlyphItem>(&mContext);
            theNote->drawnInPlace = true;
            theNote->cacheable = false;
            FontState::of(mContext).cache().insert(mExec->cacheKey(inGlyph), mExec->cacheMatrix(), *theNote);
        }
    }
    return PSError::noerror;
}

void ShowState::openCacheDevice(const double inBox[4]) {
    if (!mGlyphSlot || (mFlags & (kStrokeGlyphs | kCollectOutlines)) || inBox[0] == inBox[2] || inBox[1] == inBox[3]) return;
    GraphicsState& theState = gstate();
    // What the procedure paints from here on is the glyph, whether kept or drawn where it is shown.
    theState.uniqueDev().setFlag(DevGState::kGlyphMasks, true);
    if (!theState.fillPaintsCachedItems()) return;
    PathBBox theBox;
    for (const double x : {inBox[0], inBox[2]}) {
        for (const double y : {inBox[1], inBox[3]}) {
            const double theCorner[2] = {x, y};
            double theDevice[2];
            theState.ctm.mul(theCorner, theDevice);
            if (!std::isfinite(theDevice[0]) || !std::isfinite(theDevice[1])) return;
            theBox.addPoint(QPSPnt(theDevice[0], theDevice[1]));
        }
    }
    // A pixel of margin keeps the converters' edge pixels of marks on the box inside the raster.
    CharMetrics theMetrics;
    theMetrics.points[CharMetrics::kOrigin] = QPSPnt(mToDevice.e, mToDevice.f);
    theMetrics.setDeviceBox(theBox.x0 - 1, theBox.y0 - 1, theBox.x1 + 1, theBox.y1 + 1);
    if (!mGlyphSlot->open(theMetrics)) return;
    theState.initclip();
    mGlyphSlot->prepare(theState);
}

Ref<CachedItem> ShowState::takeCachedRaster() { return mGlyphSlot ? mGlyphSlot->takeRaster() : Ref<CachedItem>(); }

void ShowState::keep(const GlyphSelector& inGlyph, GlyphItem& ioItem) {
    if (!ioItem.cacheable || (mFlags & (kStrokeGlyphs | kCollectOutlines))) return;
    // The glyph byte limit: a glyph whose device box would take more than MaxFontItem bytes as a
    // coverage raster is drawn every time rather than kept.
    PathBBox theBox = ioItem.outline.bbox();
    const double theArea = !theBox.valid ? 0.0 : (theBox.x1 - theBox.x0 + 2.0) * (theBox.y1 - theBox.y0 + 2.0);
    if (theArea <= mContext.fontCacheParams().byteLimit)
        FontState::of(mContext).cache().insert(mExec->cacheKey(inGlyph), mExec->cacheMatrix(), ioItem);
}

double ShowState::widthFit(const GlyphItem& inItem) const {
    if (mKind != kPDF || !(mFont->flags & FontBase::kSubstituted) || mFont->wmode != 0 || !(mMetricFlags & kMetricWidth)) return 1;
    const double theWidth = mGlyph.w0[0], theAdvance = inItem.w0[0];
    return theWidth > 0 && theAdvance > theWidth * (1 + 1e-6) ? theWidth / theAdvance : 1;
}

PSError ShowState::showGlyph(const GlyphSelector& inGlyph, bool inAskCache, bool inPaint) {
    const bool theNoWidth = !(mMetricFlags & (kMetricDefaultWidth | kMetricWidth));
    Ref<GlyphItem> theItem;
    bool theHit = false;
    if (const PSError theError = findOrRender(inGlyph, inAskCache, theItem, theHit); theError != PSError::noerror) {
        // A PDF page loses a glyph whose program is broken, not the rest of its text: the glyph is
        // passed over (its width still moves the text on), with a message.
        if (theError != PSError::invalidfont || mKind != kPDF) return theError;
        mContext.message("A broken glyph was passed over\n");
        return PSError::noerror;
    }
    if (!theItem) return PSError::noerror;
    const QPSMatrix theUnfitted = mToDevice;
    if (const double theFit = widthFit(*theItem); theFit != 1) {
        // A substitute's glyph wider than the document's width for it is compressed to that width,
        // rendered (and cached) under a glyph matrix narrowed by the factor; the natural glyph is kept
        // too, so that measuring it again takes no rendering.
        if (!theHit && inAskCache) keep(inGlyph, *theItem);
        QPSMatrix theNarrow(theFit, 0.0, 0.0, 1.0, 0.0, 0.0, 0);
        theNarrow.setFlags();
        mToDevice.concat(theNarrow);
        mToDevice.setFlags();
        const PSError theError = findOrRender(inGlyph, inAskCache, theItem, theHit);
        if (theError != PSError::noerror || !theItem) {
            mToDevice = theUnfitted;
            return theError;
        }
    }
    if (theNoWidth) {
        std::copy(theItem->w0, theItem->w0 + 2, mGlyph.w0);
        std::copy(theItem->w1, theItem->w1 + 2, mGlyph.w1);
    }
    // Vertical writing by the font's own metrics (a PDF font's W2 and DW2): the glyph's vertical origin
    // sits on the current point.
    const QPSMatrix theAtPoint = mToDevice;
    if (mGlyph.fontOrigin && !mExec->placesVertically()) {
        const double theBack[2] = {-mGlyph.v[0], -mGlyph.v[1]};
        double theShift[2];
        mToDevice.dmul(theBack, theShift);
        mToDevice.e += theShift[0];
        mToDevice.f += theShift[1];
        snapOrigin(mToDevice);
        mToDevice.setFlags();
    }
    if (mFlags & kCollectOutlines) collect(*theItem);
    if (inPaint && (mFlags & (kFillGlyphs | kStrokeGlyphs))) {
        const bool theFillOnly = (mFlags & (kFillGlyphs | kStrokeGlyphs | kCollectOutlines)) == kFillGlyphs;
        // A glyph procedure's glyph is the raster of its cache device (without one it painted as it ran).
        if (!theItem->hasOutline()) {
            if (theItem->raster) gstate().paintCachedItem(*theItem->raster, QPSPnt(mToDevice.e, mToDevice.f));
        } else if (!(theHit && theFillOnly && !theItem->hasClipBox && paintRaster(*theItem))) {
            paint(*theItem, !theHit);
        }
    }
    mToDevice = theAtPoint;
    // A new glyph enters the cache once painted: until then its outline is this show's alone.
    if (!theHit && inAskCache) keep(inGlyph, *theItem);
    mToDevice = theUnfitted;
    return PSError::noerror;
}

PSError ShowState::callProc(int32_t inFirst, const PSObject& inSecond) {
    syncCurrentPoint();
    if (!mInterp.push(PSObject::makeInt(inFirst)) || !mInterp.push(inSecond)) return PSError::stackoverflow;
    return PSError::noerror;
}

void ShowState::syncCurrentPoint() {
    if (mKind == kStringwidth || mKind == kCshow || mKind == kPDF) return;
    const double thePoint[2] = {mCurrent.x, mCurrent.y};
    gstate().uniquePath().moveto(thePoint);
}

PSError ShowState::run(CharCodeReader& ioReader) {
    if (mKind != kCshow && mKind != kStringwidth) {
        const QPSMatrix theMatrix = mToDevice;
        double theA[2] = {mAx, mAy}, theC[2] = {mCx, mCy}, theOut[2];
        if (theMatrix.ivdmul(theA, theOut)) mAx = theOut[0], mAy = theOut[1];
        if (theMatrix.ivdmul(theC, theOut)) mCx = theOut[0], mCy = theOut[1];
    }
    GlyphSelector theGlyph;
    if (ioReader.next(theGlyph) != 0) return PSError::noerror;
    int32_t thePrevious = -1;
    for (;;) {
        mContext.checkDeadline();
        const int32_t theCode = theGlyph.code;
        if (mKind == kKshow && thePrevious >= 0) {
            MV_TRY(callProc(thePrevious, PSObject::makeInt(theCode)));
            mInterp.execute(mProc);
            // The procedure may have moved the current point (kerning).
            double thePoint[2];
            if (gstate().path->currentpoint(thePoint) == 0) placeAt(QPSPnt(thePoint[0], thePoint[1]));
        }
        MV_TRY(mFont->mapCode(theGlyph));
        theGlyph.code = theCode;
        glyphWidth(theGlyph);
        const bool theAsk = !(mFlags & (kStrokeGlyphs | kCollectOutlines));
        MV_TRY(showGlyph(theGlyph, theAsk, mKind != kCshow && mKind != kStringwidth));
        const double* theWidth = mFont->wmode == 1 ? mGlyph.w1 : mGlyph.w0;
        if (mKind == kStringwidth) {
            mSum[0] += theWidth[0];
            mSum[1] += theWidth[1];
        } else if (mKind == kCshow) {
            double theDevice[2], theUser[2] = {0, 0};
            mToDevice.dmul(theWidth, theDevice);
            mCtm.ivdmul(theDevice, theUser);
            if (!mInterp.push(PSObject::makeInt(theCode)) || !mInterp.push(PSObject::makeReal(theUser[0])) ||
                !mInterp.push(PSObject::makeReal(theUser[1])))
                return PSError::stackoverflow;
            mInterp.execute(mProc);
        } else if (const PSError theError = advance(theCode); theError != PSError::noerror) {
            return theError;
        }
        thePrevious = theCode;
        theGlyph.clear();
        if (ioReader.next(theGlyph) != 0) break;
    }
    return PSError::noerror;
}

PSError ShowState::renderOne(const PSObject& inName) {
    GlyphSelector theGlyph;
    theGlyph.flags = GlyphSelector::kDefined;
    theGlyph.fontId = mFont->uniqueID;
    if (inName.isInt()) {
        theGlyph.kind = GlyphSelector::kCID;
        theGlyph.value = theGlyph.cid = inName.mValue.i;
        MV_TRY(mFont->mapCID(theGlyph));
    } else {
        theGlyph.name = inName.mValue.name;
        theGlyph.kind = GlyphSelector::kName;
    }
    glyphWidth(theGlyph);
    MV_TRY(showGlyph(theGlyph, !(mFlags & (kStrokeGlyphs | kCollectOutlines)), true));
    return advance(0);
}

PSError ShowState::advance(int32_t inCode) {
    const double* theWidth = mFont->wmode == 1 ? mGlyph.w1 : mGlyph.w0;
    if (mKind == kPDF) {
        double theText[2];
        mShowMatrix.dmul(theWidth, theText);
        advancePDF(theText, inCode);
        return PSError::noerror;
    }
    double theDevice[2] = {0, 0};
    if (mKind == kXshow || mKind == kYshow || mKind == kXYshow) {
        // Too few numbers for the string is rangecheck, as elsewhere.
        const size_t theNeeded = mKind == kXYshow ? 2 : 1;
        if (mNumberIndex + theNeeded > mNumbers.size()) return PSError::rangecheck;
        double theUser[2] = {0, 0}, theMove[2];
        if (mKind == kXshow || mKind == kXYshow) theUser[0] = mNumbers[mNumberIndex++];
        if (mKind == kYshow || mKind == kXYshow) theUser[1] = mNumbers[mNumberIndex++];
        mCtm.dmul(theUser, theMove);
        addCutToGrid(theMove, theDevice);
    } else {
        double theMove[2];
        mToDevice.dmul(theWidth, theMove);
        addCutToGrid(theMove, theDevice);
        double theAdd[2] = {mAx, mAy};
        if ((mKind == kWidthshow || mKind == kAwidthshow) && inCode == mWidthChar) {
            theAdd[0] += mCx;
            theAdd[1] += mCy;
        }
        mToDevice.dmul(theAdd, theMove);
        addCutToGrid(theMove, theDevice);
    }
    placeAt(QPSPnt(mCurrent.x + theDevice[0], mCurrent.y + theDevice[1]));
    return PSError::noerror;
}

PSError ShowState::callCDevProc(const FontBase& inFont, const PSObject& inKey, double ioMetrics[10]) {
    PSObject theProc;
    // A PDF document's fonts are data: their CDevProc is not run.
    if (mContext.pdfLink() || !inFont.getCDevProc(theProc)) return PSError::noerror;
    ObjStack& theOperands = mContext.operands();
    const int32_t theDepth = theOperands.depth();
    const auto theRestore = [&] {
        if (theOperands.depth() > theDepth) theOperands.pop(theOperands.depth() - theDepth);
    };
    bool thePushed = true;
    for (int i = 0; i < 10 && thePushed; ++i) thePushed = theOperands.push(PSObject::makeReal(ioMetrics[i]));
    if (!thePushed || !theOperands.push(inKey)) {
        theRestore();
        return PSError::stackoverflow;
    }
    const RootGuard theGuard(mContext, &theProc, 1);
    PSError theError = PSError::noerror;
    if (mInterp.executeStopped(theProc) && theOperands.depth() - theDepth >= 10) {
        double theValues[10];
        for (int i = 0; i < 10 && theError == PSError::noerror; ++i) {
            const PSObject& theValue = theOperands.top(9 - i);
            if (theValue.isNumber()) theValues[i] = theValue.numberValue();
            else theError = PSError::typecheck;
        }
        if (theError == PSError::noerror) std::copy(theValues, theValues + 10, ioMetrics);
    }
    theRestore();
    return theError;
}

PSError ShowState::finish() {
    if (mKind == kStringwidth) {
        double theDevice[2], theUser[2] = {0, 0};
        mToDevice.dmul(mSum, theDevice);
        mCtm.ivdmul(theDevice, theUser);
        if (!mInterp.push(PSObject::makeReal(theUser[0])) || !mInterp.push(PSObject::makeReal(theUser[1])))
            return PSError::stackoverflow;
        return PSError::noerror;
    }
    if ((mFlags & kCollectOutlines) && mCollect && mKind != kPDF) {
        PSPath& theTarget = gstate().uniquePath();
        if (mCollect->root->elems.count > 0) {
            // The current point the outlines start from is no subpath of its own (as a moveto after a
            // moveto replaces it).
            auto* theLast = static_cast<SubPath*>(theTarget.root->elems.tail);
            if (theLast && theLast->elems.count == 1) theTarget.root->elems.remove(theLast);
            theTarget.root->elems.concat(mCollect->root->elems);
            theTarget.root->flags |= mCollect->root->flags;
            theTarget.geometryChanged();
        }
        mCollect.reset();
    }
    syncCurrentPoint();
    return PSError::noerror;
}

// --- PDF text -------------------------------------------------------------------------------------

QPSMatrix textParamsMatrix(const DevGState& inText) {
    const double theSize = inText.fontSize == 0 ? 1.0 : inText.fontSize;
    QPSMatrix theMatrix(theSize * inText.horizScaling, 0.0, 0.0, theSize, 0.0, inText.textRise, 0);
    theMatrix.setFlags();
    return theMatrix;
}

void ShowState::updateTextMatrix() {
    // The CTM of now: a cm inside the text object, or a Q, moves the glyphs that follow.
    mCtm = gstate().ctm;
    QPSMatrix theMatrix = product(product(mShowMatrix, product(textParamsMatrix(*gstate().dev), textMatrix)), mCtm);
    snapOrigin(theMatrix);
    theMatrix.setFlags();
    mToDevice = theMatrix;
    mCurrent = QPSPnt(theMatrix.e, theMatrix.f);
}

void ShowState::advancePDF(const double* inWidth, int32_t inCode) {
    const DevGState& theText = *gstate().dev;
    const double theWordSpace = inCode == 32 ? theText.wordSpacing : 0.0;
    double tx = 0, ty = 0;
    if (mFont->wmode == 1) ty = inWidth[1] * theText.fontSize + theText.charSpacing + theWordSpace;
    else tx = (inWidth[0] * theText.fontSize + theText.charSpacing + theWordSpace) * theText.horizScaling;
    textMatrix = product(QPSMatrix(1.0, 0.0, 0.0, 1.0, tx, ty, 0), textMatrix);
    textMatrix.setFlags();
    updateTextMatrix();
}

void ShowState::adjustTJ(double inAmount) {
    const DevGState& theText = *gstate().dev;
    double tx = 0, ty = 0;
    if (mFont->wmode == 1) ty = inAmount * theText.fontSize;
    else tx = inAmount * theText.fontSize * theText.horizScaling;
    QPSMatrix theMove(1.0, 0.0, 0.0, 1.0, tx, ty, 0);
    theMove.setFlags();
    textMatrix.concat(theMove);
    updateTextMatrix();
}
