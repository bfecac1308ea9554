/*
 * Turns a colour-space operand into conversion stages towards the device. setClrSpaceObj fills a
 * chain: Indexed, Separation and DeviceN go to their own builders, while other spaces get one
 * stage from makeSpace, which is installed before the XYZ output is bound. makeClrSpace and
 * makeDeviceConversion return such a single stage and touch no chain. makeSpace and
 * makeICCFallback call each other when an ICCBased space falls back to its Alternate, and the
 * depth they pass along ends an Alternate that leads back to itself.
 */
#include "pssrc/colour/ClrSpaces.h"

#include "pssrc/colour/CIEColor.h"
#include "pssrc/colour/CMSColor.h"
#include "pssrc/colour/CRDType1.h"
#include "pssrc/colour/ClrChain.h"
#include "pssrc/colour/DevClrConvert.h"
#include "pssrc/colour/SpecialSpaces.h"
#include "pssrc/core/PSContext.h"

namespace {

constexpr int kNameAlternate = 484;

// Declared ahead because it and makeICCFallback call each other.
Ref<ClrStage> makeSpace(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                        const PSObject& inRendering, int inIntent, PSError& outError, int inDepth);

// ICCBased without its profile: the Alternate space, else the device space of its N components.
Ref<ClrStage> makeICCFallback(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                              const PSObject& inRendering, int inIntent, PSError& outError, int inDepth) {
    // The count is tested before Alternate is looked up, so a space with an unusable N (0
    // components from clrDefOfObj) is refused even when it names a valid Alternate.
    if (inSpace.ncomp() < 1 || inSpace.ncomp() > 4 || ClrDef::devClrType(inSpace.ncomp()) == CS_None) {
        outError = PSError::rangecheck;
        return nullptr;
    }
    PSObject theParams, theAlternate;
    if (inOperand && iccParameters(*inOperand, theParams) &&
        theParams.dictGet(ioContext.systemName(kNameAlternate), theAlternate) == PSError::noerror) {
        // The Alternate would be built at inDepth + 1, so depth 8 is the deepest one allowed,
        // which agrees with the > test in setClrSpaceObj.
        if (inDepth >= kMaxClrSpaceDepth) {
            outError = PSError::limitcheck;
            return nullptr;
        }
        // Colours arrive with N components, so the Alternate must take just as many: N of 4 with
        // DeviceRGB (3) as Alternate is a rangecheck, and the device space of N is not tried
        // instead.
        const ClrDef theAlternateDef = clrDefOfObj(ioContext, theAlternate);
        if (theAlternateDef.ncomp() != inSpace.ncomp()) {
            outError = PSError::rangecheck;
            return nullptr;
        }
        // makeSpace builds single stages only, so an Alternate that is itself Indexed, Separation
        // or DeviceN ends in undefined.
        return makeSpace(ioContext, theAlternateDef, &theAlternate, inOutput, inRendering, inIntent, outError,
                         inDepth + 1);
    }
    return getClrConverter(ioContext, ClrDef(ClrDef::devClrType(inSpace.ncomp())), inOutput, outError);
}

Ref<ClrStage> makeSpace(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                        const PSObject& inRendering, int inIntent, PSError& outError, int inDepth) {
    outError = PSError::noerror;
    Ref<ClrStage> theStage;
    switch (inSpace.space()) {
    case CS_DeviceGray:
    case CS_DeviceRGB:
    case CS_DeviceCMYK: theStage = getClrConverter(ioContext, inSpace, inOutput, outError); break;
    case CS_ICCBased:
        if (inOperand) theStage = makeICCBased(ioContext, *inOperand, inOutput, inIntent);
        // makeICCBased reports no PSError, only a null stage; the fallback then decides both the
        // stage and outError.
        if (!theStage)
            theStage = makeICCFallback(ioContext, inSpace, inOperand, inOutput, inRendering, inIntent, outError, inDepth);
        break;
    case CS_CIEBasedA:
    case CS_CIEBasedABC:
    case CS_CIEBasedDEF:
    case CS_CIEBasedDEFG:
    case CS_CalGray:
    case CS_CalRGB:
    case CS_Lab:
        if (inOperand) theStage = makeCIEColor(ioContext, inSpace.space(), *inOperand, outError);
        else outError = PSError::typecheck;
        break;
    default: outError = PSError::undefined; break;
    }
    // A constructor cannot return an error, so a stage keeps it in mError. It is moved to outError
    // here and the stage dropped, so that a caller may install a non-null stage without asking it
    // again.
    if (theStage && theStage->error() != PSError::noerror) {
        outError = theStage->error();
        theStage.reset();
    }
    return theStage;
}

}  // namespace

Ref<ClrStage> makeClrSpace(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                           const PSObject& inRendering, int inIntent, PSError& outError) {
    return makeSpace(ioContext, inSpace, inOperand, inOutput, inRendering, inIntent, outError, 0);
}

Ref<ClrStage> makeDeviceConversion(PSContext& ioContext, ClrSpace inSpace, ClrDef inOutput, int inIntent,
                                   PSError& outError) {
    // There is no operand to read parameters from, so the CIE-based spaces answer typecheck
    // through this call.
    return makeClrSpace(ioContext, ClrDef(inSpace), nullptr, inOutput, PSObject(), inIntent, outError);
}

PSError setClrSpaceObj(PSContext& ioContext, ClrDef inSpace, const PSObject& inOperand, ClrDef inOutput,
                       const PSObject& inRendering, int inIntent, ClrChain& ioChain, const ClrSpaceOptions& inOptions) {
    if (inOptions.depth > kMaxClrSpaceDepth) return PSError::limitcheck;
    switch (inSpace.space()) {
    case CS_Indexed:
        return makeIndexedColor(ioContext, inOperand, inOutput, inRendering, inIntent, ioChain, inOptions);
    case CS_Separation:
    case CS_DeviceN:
        return makeSeparationColor(ioContext, inSpace, inOperand, inOutput, inRendering, inIntent, ioChain, inOptions);
    default: break;
    }
    PSError theError = PSError::noerror;
    const Ref<ClrStage> theStage =
        makeSpace(ioContext, inSpace, &inOperand, inOutput, inRendering, inIntent, theError, inOptions.depth);
    // The stage has to be in the chain first, because bindXYZOutput is given the chain and not the
    // stage. setStage replaces only the stage at the same place; those at other places stay.
    if (theStage) ioChain.setStage(theStage.get());
    // a CIE space renders through the colour-management output until a colour rendering takes over
    if (theStage && theError == PSError::noerror) theError = bindXYZOutput(ioContext, ioChain, nullptr, inOutput, inIntent);
    return theError;
}
