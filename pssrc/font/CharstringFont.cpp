#include "pssrc/font/CharstringFont.h"

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/PageDevice.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/font/FontState.h"
#include "pssrc/font/FontTypes.h"
#include "pssrc/font/ShowState.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/PathBBox.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<FontBase> makeType1Font(PSContext& ioContext, const PSObject& inDict) { return std::make_unique<Type1Dict>(ioContext, inDict); }

Type1Dict::Type1Dict(PSContext& ioContext, const PSObject& inDict)
    : CharstringFontDict(ioContext, inDict, "Type1Dict"), mProgram(std::make_unique<Type1Program>(ioContext, dict)) {
    kind = 1;
    if (!(flags & kEncodingLoaded)) loadEncoding();
    validity = mProgram->valid();
}

std::unique_ptr<FontExec> Type1Dict::makeExec(ShowState&) { return std::make_unique<Type1Exec>(*this); }

void Type1Dict::mark(int inMode) {
    CharstringFontDict::mark(inMode);
    mProgram->mark(context(), inMode);
}

namespace {

// Hinting is on unless the host's options or the job defined t1hints as false.
bool hintingWanted(Interpreter& ioInterp) {
    if (!FontState::of(ioInterp.context()).hintingAllowed()) return false;
    PSObject theKey, theValue;
    theKey.makeName(ioInterp.context(), "t1hints", TextStorage::Static);
    return !(ioInterp.lookup(theKey, theValue) == PSError::noerror && theValue.isBool() && theValue.mValue.i == 0);
}

// Anti-aliased text (level 7) is sampled on sub-pixels four to a device pixel each way; hints fit
// that grid, so stems keep their weight rather than jumping a whole pixel.
int32_t hintGrid(PSContext& inContext) {
    const PageDevice* thePage = inContext.pageDevice();
    return thePage && thePage->mode == 7 ? 4 : 1;
}

}  // namespace

Ref<GlyphItem> outlineGlyphItem(PSContext& ioContext, Ref<PSPath>& ioPath, const Type1GlyphInfo& inInfo) {
    auto theItem = makeRef<GlyphItem>(&ioContext);
    const int32_t theElements = ioPath->root->elems.count;
    theItem->outline.elems.concat(ioPath->root->elems);
    theItem->outline.flags = ioPath->root->flags;
    ioPath.reset();
    theItem->w0[0] = inInfo.w0x;
    theItem->w0[1] = inInfo.w0y;
    theItem->w1[0] = inInfo.w1x;
    theItem->w1[1] = inInfo.w1y;
    theItem->sideBearing[0] = inInfo.sbx;
    theItem->sideBearing[1] = inInfo.sby;
    theItem->verticalOrigin[0] = inInfo.vx;
    theItem->verticalOrigin[1] = inInfo.vy;
    theItem->hasVerticalOrigin = inInfo.hasVerticalOrigin;
    std::copy(inInfo.clipBox, inInfo.clipBox + 4, theItem->clipBox);
    theItem->hasClipBox = inInfo.hasClipBox;
    theItem->bytes = 256 + 64 * theElements;
    return theItem;
}

PSError applyCDevProc(ShowState& ioShow, FontBase& ioFont, const PSObject& inCID, PSPath& inPath, const QPSMatrix& inToDevice,
                      Type1GlyphInfo& ioInfo) {
    PSObject theProc;
    if (!ioFont.getCDevProc(theProc)) return PSError::noerror;
    double theBox[4] = {0, 0, 0, 0};
    QPSMatrix theToGlyph;
    if (const PathBBox theDeviceBox = inPath.bbox(); theDeviceBox.valid && theToGlyph.invert(inToDevice)) {
        PathBBox theGlyphBox;
        for (const double* theCorner : {&theDeviceBox.x0, &theDeviceBox.x1}) {
            for (const double theY : {theDeviceBox.y0, theDeviceBox.y1}) {
                double p[2] = {*theCorner, theY};
                theToGlyph.mul(p, p);
                theGlyphBox.addPoint(QPSPnt(p[0], p[1]));
            }
        }
        theBox[0] = theGlyphBox.x0, theBox[1] = theGlyphBox.y0, theBox[2] = theGlyphBox.x1, theBox[3] = theGlyphBox.y1;
    }
    // The vertical metrics the glyph would be placed by: in vertical writing the font's Metrics2, else
    // an advance of one em down from the point half the width across and 0.88 em up; none horizontally.
    double theW1[2] = {ioInfo.w1x, ioInfo.w1y}, theV[2] = {0, 0};
    const bool theVertical = ioFont.wmode == 1;
    if (theVertical) {
        GlyphSelector theGlyph;
        theGlyph.kind = GlyphSelector::kCID;
        theGlyph.value = theGlyph.cid = inCID.isInt() ? inCID.mValue.i : 0;
        FontMetrics theMetrics;
        if (ioFont.getMetrics(theGlyph, theMetrics) & kMetricVerticalOrigin) {
            theW1[0] = theMetrics.w1x, theW1[1] = theMetrics.width;
            theV[0] = theMetrics.v[0], theV[1] = theMetrics.v[1];
        } else {
            // The em in glyph space: 1000 units under the usual FontMatrix.
            QPSMatrix theFromEm;
            double theEm[2] = {0, 1000};
            const double theUp[2] = {0, 1};
            if (theFromEm.invert(ioFont.fontMatrix)) theFromEm.dmul(theUp, theEm);
            theW1[0] = 0, theW1[1] = -theEm[1];
            theV[0] = ioInfo.w0x / 2, theV[1] = 0.88 * theEm[1];
        }
    }
    double theMetrics[10] = {ioInfo.w0x, ioInfo.w0y, theBox[0], theBox[1], theBox[2], theBox[3], theW1[0], theW1[1], theV[0], theV[1]};
    MV_TRY(ioShow.callCDevProc(ioFont, inCID, theMetrics));
    ioInfo.w0x = theMetrics[0], ioInfo.w0y = theMetrics[1], ioInfo.w1x = theMetrics[6], ioInfo.w1y = theMetrics[7];
    // A box of the procedure's own is the glyph's cache-device box in device space: the glyph paints
    // within it.
    if (!std::equal(theBox, theBox + 4, theMetrics + 2)) {
        PathBBox theDevice;
        for (const int x : {2, 4}) {
            for (const int y : {3, 5}) {
                double p[2] = {theMetrics[x], theMetrics[y]};
                inToDevice.mul(p, p);
                theDevice.addPoint(QPSPnt(p[0], p[1]));
            }
        }
        // The box becomes whole pixels as a glyph bitmap's extent does, its edges held to 1/256 pixel and
        // counted down the page from the top: the bitmap starts a pixel or two before the box and is three
        // pixels wider and taller than the box's whole pixels.
        const auto theFixed = [](double inV) { return std::trunc(inV * 256) / 256; };
        const double theLeft = std::ceil(theFixed(theDevice.x0)) - 2;
        const double theTop = -(std::floor(theFixed(-theDevice.y1)) - 1);
        const double theOut[4] = {theLeft, theTop - std::floor(theFixed(-theDevice.y0) - theFixed(-theDevice.y1)) - 3,
                                  theLeft + std::floor(theFixed(theDevice.x1) - theFixed(theDevice.x0)) + 3, theTop};
        if (std::all_of(theOut, theOut + 4, [](double inV) { return std::isfinite(inV); })) {
            std::copy(theOut, theOut + 4, ioInfo.clipBox);
            ioInfo.hasClipBox = true;
        }
    }
    ioInfo.vx = theMetrics[8], ioInfo.vy = theMetrics[9];
    ioInfo.hasVerticalOrigin = theVertical;
    return PSError::noerror;
}

Type1Exec::Type1Exec(CharstringFontDict& ioFont)
    : FontExec(ioFont, "FontType1"), mFont(ioFont), mFontId(PSObject::makeOfType(OT_FONTID, true)),
      mInterpreter(ioFont.context(), ioFont.program()) {
    mFontId.mValue.i = static_cast<int32_t>(ioFont.context().nextUseStamp());
}

PSError Type1Exec::runProcedure(const PSObject& inProc) { return runFontProcedure(mFont.context(), mFont.dict, inProc, &mFontId); }

PSError Type1Exec::runGlyphProcedure(const PSObject& inProc, Ref<GlyphItem>& outItem) {
    PSContext& theContext = mFont.context();
    // A PDF document's fonts are data: a glyph given as a procedure is not run.
    if (theContext.pdfLink()) return PSError::invalidfont;
    const GlyphProcedureState theState(*this);
    if (theState.error() != PSError::noerror) return theState.error();
    const RootGuard theGuard(theContext, &inProc, 1);
    MV_TRY(runFontProcedure(theContext, mFont.dict, inProc));
    outItem = theState.glyph();
    return PSError::noerror;
}

PSError Type1Exec::renderGlyph(const GlyphSelector& inGlyph, Ref<GlyphItem>& outItem) {
    outItem.reset();
    PSContext& theContext = mFont.context();
    PSObject theKey;
    const bool theCID = inGlyph.kind == GlyphSelector::kCID;
    if (theCID) theKey = PSObject::makeInt(inGlyph.value);
    else if (inGlyph.kind == GlyphSelector::kName && inGlyph.name) theKey = PSObject::fromName(const_cast<NameRec*>(inGlyph.name), false);
    else theKey.makeName(theContext, ".notdef", TextStorage::Static);
    CharstringProgram& theProgram = mFont.program();
    if (theProgram.mapCID(theKey) != PSError::noerror) {
        // A glyph the font lacks is drawn as its .notdef (CID 0 in a CID-keyed font).
        if (theCID) theKey = PSObject::makeInt(0);
        else theKey.makeName(theContext, ".notdef", TextStorage::Static);
        if (theProgram.mapCID(theKey) != PSError::noerror) return PSError::noerror;
    }
    if (PSObject theProc; theProgram.isGlyphProc(theKey, theProc)) return runGlyphProcedure(theProc, outItem);
    // The bytes come with their string held, so an OtherSubr procedure that changes CharStrings while
    // the glyph runs cannot free them.
    CharstringBytes theCharstring;
    if (!theProgram.getCharstring(theKey, theCharstring) || !theCharstring.bytes) return PSError::noerror;
    const QPSMatrix theMatrix = renderMatrix();
    if (!mSetUp || !theMatrix.isSameScale(mSetupMatrix)) {
        Type1ShowSetup theSetup;
        theSetup.toDevice = theMatrix;
        // charpath takes the font's own outlines, as it does for TrueType: hints fit glyphs to the pixels
        // they fill.
        theSetup.hinting = !(show->showFlags() & ShowState::kCollectOutlines) && hintingWanted(show->interpreter());
        theSetup.hintGrid = hintGrid(theContext);
        theSetup.wmode = mFont.wmode;
        for (int i = 0; i < 4; ++i) theSetup.fontBBox[i] = mFont.bbox[i];
        mInterpreter.setShow(theSetup);
        mSetupMatrix = theMatrix;
        mSetUp = true;
    }
    Type1MetricsOverride theOverride;
    FontMetrics theMetrics;
    const int theMetricFlags = mFont.getMetrics(inGlyph, theMetrics);
    if (theMetricFlags & kMetricWidth) theOverride.has |= Type1MetricsOverride::kWidth, theOverride.width = theMetrics.width;
    if (theMetricFlags & kMetricSideBearingX) theOverride.has |= Type1MetricsOverride::kSideBearingX, theOverride.sbx = theMetrics.sbx;
    if (theMetricFlags & kMetricSideBearingY) theOverride.has |= Type1MetricsOverride::kSideBearingY, theOverride.sby = theMetrics.sby;
    mPath = makeRef<PSPath>(&theContext);
    Type1GlyphInfo theInfo;
    PSError theError = mInterpreter.runGlyph(theCharstring, *this, theOverride.has ? &theOverride : nullptr, theInfo);
    if (theError == PSError::noerror && theCID) theError = applyCDevProc(*show, mFont, theKey, *mPath, theMatrix, theInfo);
    if (theError != PSError::noerror) return theError;
    outItem = outlineGlyphItem(theContext, mPath, theInfo);
    return PSError::noerror;
}
