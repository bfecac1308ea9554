/*
 * Keeps the paint parameters of a graphics state and converts its fill and stroke colours to the
 * device's colour model. A colour passes through the chain of its PaintState; changing space,
 * target or rendering rebuilds or rebinds that chain and then converts again. Conversion can run
 * procedures that drop the state, so the DevGState methods that convert first take a holder
 * through keepWhileConverting. Clips are made by the device and kept in the state's ClipStack.
 * Callers that share a state go through makeUnique before changing it.
 */
#include "pssrc/device/DevGState.h"

#include "pssrc/colour/CRDType1.h"
#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DeviceOutput.h"

void PaintState::clear(ClrSpace inSpace, PSContext* inCtx, ClrDef inTarget, int inIntent) {
    overprint = 0;
    chain.setOverprint(false);
    shape = opacity = 1;
    blendMode = BM_Normal;
    // The blend is reset before setDeviceSpace, which hands the chain's present blend on to the
    // new initial colour.
    chain.colour.mBlend = ClrBlend();
    setDeviceSpace(inSpace, inCtx, inTarget, inIntent);
}

void PaintState::setDeviceSpace(ClrSpace inSpace, PSContext* inCtx, ClrDef inTarget, int inIntent) {
    origin.reset();
    source.reset();
    code = static_cast<int16_t>(inSpace);
    // Held by its own reference, since clearing the chain drops the stages and the transfer may
    // have to go back in.
    const Ref<ClrStage> theTransfer(chain.stage(ClrStage::kTransferPlace));
    chain.clear();
    if (inCtx) {
        PSError theError = PSError::noerror;
        const Ref<ClrStage> theConversion =
            makeDeviceConversion(*inCtx, inSpace, inTarget, inIntent, theError);
        chain.setStage(theConversion.get());
        // A transfer works on one set of device colours. If the target went from CMYK to RGB, the
        // definitions differ and the old transfer is left out.
        if (theConversion && theTransfer && theTransfer->inputDef() == theConversion->outputDef())
            chain.setStage(theTransfer.get());
    }
    chain.colour.init(ClrDef(inSpace), chain.colour.mBlend);
    chain.convert();
}

void PaintState::setShape(double inShape) {
    shape = inShape;
    chain.setShape(inShape);
}

void PaintState::setOpacity(double inOpacity) {
    opacity = inOpacity;
    chain.setOpacity(inOpacity);
}

void PaintState::setBlendMode(int32_t inMode) {
    blendMode = inMode;
    chain.setBlendMode(inMode);
}

// ctx and target must be set before reset runs, because reset converts both paints to black with
// them.
DevGState::DevGState(PSContext* inCtx, double inFlatness, ClipNode* inClip, ClrDef inTarget)
    : flatness(inFlatness), ctx(inCtx), target(inTarget) {
    reset(inClip);
}

// The base is default-constructed so that the copy starts with its own holder count. A field added
// to the class must be added here too, or copies silently get its default. Halftone, rendering
// stage and clip nodes are shared, not duplicated.
DevGState::DevGState(const DevGState& inOther)
    : RefCounted(),
      PoolObject(),
      miterLimit(inOther.miterLimit),
      flatness(inOther.flatness),
      lineWidth(inOther.lineWidth),
      smoothness(inOther.smoothness),
      ctx(inOther.ctx),
      lineCap(inOther.lineCap),
      lineJoin(inOther.lineJoin),
      flags(inOther.flags),
      dash(inOther.dash),
      paint{inOther.paint[0], inOther.paint[1]},
      halftone(inOther.halftone),
      charSpacing(inOther.charSpacing),
      wordSpacing(inOther.wordSpacing),
      horizScaling(inOther.horizScaling),
      leading(inOther.leading),
      fontSize(inOther.fontSize),
      textRise(inOther.textRise),
      renderMode(inOther.renderMode),
      textKnockout(inOther.textKnockout),
      target(inOther.target),
      softMaskId(inOther.softMaskId),
      renderingIntent(inOther.renderingIntent),
      rendering(inOther.rendering),
      renderingOutputIntent(inOther.renderingOutputIntent),
      clips(inOther.clips) {}

DevGState& DevGState::makeUnique(Ref<DevGState>& ioHolder) {
    if (ioHolder->isShared()) ioHolder = makeRef<DevGState>(*ioHolder);
    return *ioHolder;
}

// The constructor calls reset while the count is still 0. A holder taken then would raise it to 1
// and, on release, delete the object under construction; hence the null.
Ref<DevGState> DevGState::keepWhileConverting() { return Ref<DevGState>(holders() > 0 ? this : nullptr); }

void DevGState::setDeviceSpace(PaintState& ioPaint, ClrSpace inSpace) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    ioPaint.setDeviceSpace(inSpace, ctx, target, renderingIntent);
}

void DevGState::setSpaceChain(PaintState& ioPaint, ClrChain& ioChain, ClrDef inSpace) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    const ClrStage* theConversion = ioChain.stage(ClrStage::kDevicePlace);
    // Belongs to the chain that is replaced below, so it has to be moved into ioChain before that
    // assignment.
    ClrStage* theTransfer = ioPaint.chain.stage(ClrStage::kTransferPlace);
    if (theConversion && theTransfer && theTransfer->inputDef() == theConversion->outputDef())
        ioChain.setStage(theTransfer);
    ioChain.colour.init(inSpace, ioPaint.chain.colour.mBlend);
    // a CIE space starts at the colour nearest to 0 within its ranges
    if (const ClrStage* theCIE = ioChain.stage(ClrStage::kCIEPlace); theCIE && ioChain.firstActive == ClrStage::kCIEPlace)
        theCIE->initColor(ioChain.colour, ioPaint.chain.colour.mBlend);
    ioPaint.chain = ioChain;
    ioPaint.code = static_cast<int16_t>(inSpace.space());
    ioPaint.origin.reset();
    ioPaint.source.reset();
    // Converts last, when chain, code and origin already describe the same space; a procedure run
    // from here sees a consistent paint.
    ioPaint.chain.convert();
}

void DevGState::reset(ClipNode* inClip) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    lineWidth = 1;  // the language's default (a width of 0 would draw every unset stroke as a hairline)
    lineCap = lineJoin = 0;
    miterLimit = 10;
    smoothness = 0.04;
    // Replaces just the top entry; the stack's depth and any saved clips below it stay.
    clips.setCurrent(inClip);
    softMaskId = -1;
    dash.init();
    dash.offset = 0;
    charSpacing = wordSpacing = 0;
    renderMode = 0;
    textKnockout = 1;
    horizScaling = 1;
    leading = 0;
    fontSize = 1;
    textRise = 0;
    for (PaintState& thePaint : paint) thePaint.clear(CS_DeviceGray, ctx, target, renderingIntent);
}

bool DevGState::setPaintSpaceCode(ClrSpace inSpace, Which inWhich) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    // kBoth is 3 and no valid index, so anything but kStroke works on paint[0]; for kBoth the
    // result is then copied to paint[1].
    PaintState& theFill = paint[inWhich == kStroke ? kStroke : kFill];
    const ClrStage* theConversion = theFill.chain.stage(ClrStage::kDevicePlace);
    // The space code alone is not enough: a paint with an origin, without a device conversion or
    // converting to another target also needs a new chain. If nothing differs, the current colour
    // stays instead of going back to black. With kBoth the fill alone decides the answer.
    const bool theChanged = theFill.code != inSpace || theFill.chain.colour.whatSpace() != inSpace ||
                            theFill.origin || !theConversion ||
                            theConversion->outputDef().space() != target.space();
    if (theChanged) setDeviceSpace(theFill, inSpace);
    if (inWhich == kBoth) paint[kStroke] = theFill;
    return theChanged;
}

void DevGState::setColor(const double* inComps, Which inWhich) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    PaintState& theFill = paint[inWhich == kStroke ? kStroke : kFill];
    theFill.chain.convert(inComps);
    // Copies the whole paint state, so the stroke also takes over the fill's space, opacity, blend
    // mode and overprint.
    if (inWhich == kBoth) paint[kStroke] = theFill;
}

void DevGState::reconvertColors() {
    const Ref<DevGState> theKeep = keepWhileConverting();
    for (PaintState& thePaint : paint) thePaint.chain.convert();
}

PSError DevGState::setColorRendering(const Ref<ClrStage>& inStage, int inIntent) {
    const Ref<DevGState> theKeep = keepWhileConverting();
    rendering = inStage;
    renderingOutputIntent = inIntent;
    if (!ctx) return PSError::noerror;
    for (PaintState& thePaint : paint) {
        // outputIntent reads the value stored above: an inIntent of 0 is used as 0, while -1 falls
        // back to renderingIntent.
        MV_TRY(bindXYZOutput(*ctx, thePaint.chain, rendering.get(), target, outputIntent()));
        thePaint.chain.convert();
    }
    return PSError::noerror;
}

void DevGState::setClip(DeviceOutput* inDevice, SubPath* inPath, bool inEvenOdd) {
    if (!inDevice) {
        // Without a device no path can be intersected, so a given path leaves the clip as it was.
        if (!inPath) clips.setCurrent(nullptr);
        return;
    }
    // The new clip is computed from the current one before that is replaced, and the reference
    // keeps it alive until the stack has its own.
    const Ref<ClipNode> theClip =
        inPath ? inDevice->clip(*inPath, clips.current(), this, inEvenOdd) : inDevice->initclip();
    clips.setCurrent(theClip.get());
}

StrokeParams strokeParamsOf(const DevGState& inDev) {
    StrokeParams theParams;
    theParams.lineWidth = inDev.lineWidth;
    theParams.miterLimit = inDev.miterLimit;
    theParams.flatness = inDev.flatness;
    // Values above 2 have no matching style and become 0, a miter join or, below, a butt cap.
    theParams.join = static_cast<LineJoin>(inDev.lineJoin <= 2 ? inDev.lineJoin : 0);
    theParams.cap = static_cast<LineCap>(inDev.lineCap <= 2 ? inDev.lineCap : 0);
    theParams.dash = inDev.dash;
    return theParams;
}
