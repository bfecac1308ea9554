#include "pssrc/gstate/DevGStateOperands.h"

#include <cstring>

#include "pssrc/core/PSObject.h"
#include "pssrc/device/DevGState.h"

PSError setDash(DevGState& ioState, const PSObject& inArray, double inOffset) {
    if (inArray.type() != OT_ARRAY && inArray.type() != OT_PACKEDARRAY) return PSError::typecheck;
    if (inArray.mLen > QPSDashInfo::kMaxLengths) return PSError::limitcheck;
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
    ioState.renderingIntent = 5;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(theText, kIntents[i]) == 0) ioState.renderingIntent = i;
    }
    return PSError::noerror;
}

void setTransferStage(DevGState& ioState, int inSlot, const PSObject& inTransfer) {
    int theComponent = inSlot;
    switch (ioState.target.space()) {
    case CS_DeviceGray: theComponent = inSlot == 3 ? 0 : -1; break;
    case CS_DeviceRGB: theComponent = inSlot < 3 ? inSlot : -1; break;
    default: break;
    }
    if (theComponent < 0 || !ioState.ctx) return;
    for (PaintState& thePaint : ioState.paint) thePaint.chain.setTransfer(*ioState.ctx, theComponent, inTransfer);
}

bool setBlackGeneration(DevGState& ioState, const PSObject& inProcedure) {
    bool theTaken = false;
    for (PaintState& thePaint : ioState.paint) theTaken |= thePaint.chain.setBlackGeneration(inProcedure);
    return theTaken;
}

bool setUCR(DevGState& ioState, const PSObject& inProcedure) {
    bool theTaken = false;
    for (PaintState& thePaint : ioState.paint) theTaken |= thePaint.chain.setUndercolorRemoval(inProcedure);
    return theTaken;
}

void markVM(const DevGState& inState, PSContext& ioContext, int inMode) {
    for (const PaintState& thePaint : inState.paint) {
        thePaint.spaceOperand.mark(ioContext, inMode);
        thePaint.pattern.mark(ioContext, inMode);
        thePaint.chain.markVM(ioContext, inMode);
    }
    if (inState.rendering) inState.rendering->markVM(ioContext, inMode);
}
