/*
 * Turns the operands of graphics-state operators into what a DevGState keeps, and answers them
 * back as PostScript objects. Dashes and rendering intents become plain numbers, while procedures
 * become PSFunction objects that go into the colour chains of the paint states. The colour-space
 * and pattern operands are kept unconverted in an origin object hung on the paint state, which a
 * setter replaces whole instead of editing. markVM has to reach the objects kept this way.
 */
#include "pssrc/gstate/DevGStateOperands.h"

#include <cstring>

#include "pssrc/core/PSObject.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/func/PSFunction.h"

namespace {

// A paint state's origin as the graphics state makes it.
struct PaintOperands final : PaintOrigin {
    PSObject space;
    PSObject pattern;
};

// The cast is unchecked: it holds as long as origins are made by newOperands. Null when the paint
// state has no origin.
const PaintOperands* operandsOf(const PaintState& inPaint) {
    return static_cast<const PaintOperands*>(inPaint.origin.get());
}

// A new origin for ioPaint: a copy of what it had, for the caller to change.
PaintOperands& newOperands(PaintState& ioPaint) {
    const Ref<PaintOperands> theNew = makeRef<PaintOperands>();
    if (const PaintOperands* theOld = operandsOf(ioPaint)) {
        theNew->space = theOld->space;
        theNew->pattern = theOld->pattern;
    }
    // The old origin may lose its last holder here, so its members are copied before this step.
    ioPaint.origin = theNew.get();  // the paint state holds it on after theNew lets go
    return *theNew;
}

// Static, so that the operand readers can return a reference even for a paint state without an
// origin.
const PSObject kNone;

}  // namespace

PSError setDash(DevGState& ioState, const PSObject& inArray, double inOffset) {
    if (inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (inArray.mLen > QPSDashInfo::kMaxLengths) return PSError::limitcheck;
    // Lengths gather here first, so an element that fails leaves the old dash untouched. The size
    // test above keeps the loop within the array.
    double theLengths[QPSDashInfo::kMaxLengths];
    for (int32_t i = 0; i < inArray.mLen; ++i) {
        PSObject theElement;
        MV_TRY(inArray.get(i, theElement));
        if (!theElement.isNumber()) return PSError::typecheck;
        theLengths[i] = theElement.numberValue();
    }
    ioState.dash.set(inOffset, theLengths, inArray.mLen);
    ioState.dash.index = 0;
    return PSError::noerror;
}

PSError currentDash(const DevGState& inState, PSObject& outArray, double& outOffset) {
    const QPSDashInfo& theDash = inState.dash;
    PSObject theLengths[QPSDashInfo::kMaxLengths];
    for (int32_t i = 0; i < theDash.count; ++i) theLengths[i] = PSObject::makeReal(theDash.lengths[i]);
    // Written before the array is made, so the offset is set even when newArrayFrom fails.
    outOffset = theDash.offset;
    return PSObject::newArrayFrom(*inState.ctx, theLengths, theDash.count, outArray);
}

PSError setRenderingIntent(DevGState& ioState, const PSObject* inName) {
    if (!inName) {
        ioState.renderingIntent = 1;
        return PSError::noerror;
    }
    if (inName->type() != OT_NAME) return PSError::syntaxerror;
    static const char* const kIntents[] = {"Perceptual", "RelativeColorimetric", "Saturation", "AbsoluteColorimetric"};
    char theText[64];
    inName->getNameText(theText, sizeof theText);
    // Stands when no name below matches, so an unknown name is accepted without an error;
    // Saturation, for example, matches at i = 2 and replaces the 5.
    ioState.renderingIntent = 5;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(theText, kIntents[i]) == 0) ioState.renderingIntent = i;
    }
    return PSError::noerror;
}

void setTransferStage(DevGState& ioState, int inSlot, const PSObject& inTransfer) {
    int theComponent = inSlot;
    switch (ioState.target.space()) {
    // A gray device takes slot 3 as its component 0, and slot 1 gives -1. On RGB slot 1 stays 1
    // and slot 3 gives -1.
    case CS_DeviceGray: theComponent = inSlot == 3 ? 0 : -1; break;
    case CS_DeviceRGB: theComponent = inSlot < 3 ? inSlot : -1; break;
    default: break;
    }
    if (theComponent < 0 || !ioState.ctx) return;
    for (PaintState& thePaint : ioState.paint) setChainTransfer(thePaint.chain, *ioState.ctx, theComponent, inTransfer);
}

bool setBlackGeneration(DevGState& ioState, const PSObject& inProcedure) {
    if (!ioState.ctx) return false;
    bool theTaken = false;
    // The |= does not short-circuit, so the second chain is set even when the first has taken the
    // procedure.
    for (PaintState& thePaint : ioState.paint)
        theTaken |= setChainBlackGeneration(thePaint.chain, *ioState.ctx, inProcedure);
    return theTaken;
}

bool setUCR(DevGState& ioState, const PSObject& inProcedure) {
    if (!ioState.ctx) return false;
    bool theTaken = false;
    for (PaintState& thePaint : ioState.paint)
        theTaken |= setChainUndercolorRemoval(thePaint.chain, *ioState.ctx, inProcedure);
    return theTaken;
}

Ref<PSFunction> colourProcedureFunction(PSContext& ioContext, const PSObject& inProcedure) {
    Ref<PSFunction> theFunction;
    const ObjType theType = inProcedure.type();
    if (theType == OT_ARRAY || theType == OT_PACKEDARRAY)
        theFunction = makeRef<PSFunction, CachedCalcFunction>(ioContext, inProcedure, nullptr, nullptr);
    else
        makeFunction(ioContext, inProcedure, theFunction);  // an object that yields none gives none
    // A function built with an error is dropped, so callers need to test only for null.
    if (theFunction && theFunction->error() != PSError::noerror) theFunction.reset();
    return theFunction;
}

Ref<PSFunction> transferFunction(PSContext& ioContext, const PSObject& inTransfer) {
    const ObjType theType = inTransfer.type();
    // An empty procedure hands its input back, so null can stand for it. Black generation and
    // undercolour removal do not come through here: an empty procedure there is still built as a
    // function.
    const bool theEmpty = (theType == OT_ARRAY || theType == OT_PACKEDARRAY) && inTransfer.mLen == 0;
    if (theType == OT_NAME || theEmpty) return nullptr;
    return colourProcedureFunction(ioContext, inTransfer);
}

void setChainTransfer(ClrChain& ioChain, PSContext& ioContext, int inComponent, const PSObject& inTransfer) {
    const ObjType theType = inTransfer.type();
    // A name is the identity: it empties its component's slot without touching the others.
    const bool theUsable = theType == OT_ARRAY || theType == OT_PACKEDARRAY || theType == OT_DICT ||
                           theType == OT_FILE || theType == OT_NAME;
    // A number, for instance, takes the whole transfer stage out, for all components and not just
    // inComponent.
    if (!theUsable || !ioChain.takesTransfer()) {
        ioChain.removeStage(ClrStage::kTransferPlace);
        return;
    }
    ioChain.setTransfer(ioContext, inComponent, transferFunction(ioContext, inTransfer));
}

// A chain that does not take black generation is still called, with null, and the procedure is not
// built for it.
bool setChainBlackGeneration(ClrChain& ioChain, PSContext& ioContext, const PSObject& inProcedure) {
    return ioChain.setBlackGeneration(ioChain.takesBlackGeneration() ? colourProcedureFunction(ioContext, inProcedure)
                                                                     : nullptr);
}

bool setChainUndercolorRemoval(ClrChain& ioChain, PSContext& ioContext, const PSObject& inProcedure) {
    return ioChain.setUndercolorRemoval(ioChain.takesBlackGeneration() ? colourProcedureFunction(ioContext, inProcedure)
                                                                       : nullptr);
}

// The reference points into the origin, which the next setSpaceOperand or setPatternOperand on
// this paint state replaces; copy the object to keep it longer.
const PSObject& spaceOperand(const PaintState& inPaint) {
    const PaintOperands* theOperands = operandsOf(inPaint);
    return theOperands ? theOperands->space : kNone;
}

const PSObject& patternOperand(const PaintState& inPaint) {
    const PaintOperands* theOperands = operandsOf(inPaint);
    return theOperands ? theOperands->pattern : kNone;
}

void setSpaceOperand(PaintState& ioPaint, const PSObject& inSpace) { newOperands(ioPaint).space = inSpace; }

void setPatternOperand(PaintState& ioPaint, const PSObject& inPattern) { newOperands(ioPaint).pattern = inPattern; }

// Walks the origin and chain of each paint state, then the rendering if there is one. A PSObject
// added to PaintOperands must be marked here as well.
void markVM(const DevGState& inState, PSContext& ioContext, int inMode) {
    for (const PaintState& thePaint : inState.paint) {
        if (const PaintOperands* theOperands = operandsOf(thePaint)) {
            theOperands->space.mark(ioContext, inMode);
            theOperands->pattern.mark(ioContext, inMode);
        }
        thePaint.chain.markVM(ioContext, inMode);
    }
    if (inState.rendering) inState.rendering->markVM(ioContext, inMode);
}
