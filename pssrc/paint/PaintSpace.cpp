/*
 * Builds a colour chain from an operand and installs it in a paint state. The steps that can fail
 * work on a local chain, and setSpaceChain comes last, so an early return leaves the paint state
 * alone.
 */
#include "pssrc/paint/PaintSpace.h"

#include "pssrc/colour/CRDType1.h"
#include "pssrc/colour/ClrSpaces.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/device/DevGState.h"
#include "pssrc/device/PageDevice.h"

PSError setSpaceObject(DevGState& ioState, PaintState& ioPaint, const PSObject& inOperand) {
    PSContext* theContext = ioState.ctx;
    if (!theContext) return PSError::undefined;
    // Named so that the reference lasts until return; an unnamed result would be released at once.
    const Ref<DevGState> theKeep = ioState.keepWhileConverting();
    const ClrDef theSpace = clrDefOfObj(*theContext, inOperand);
    ClrChain theChain;
    theChain.flags = ioPaint.chain.flags;
    ClrSpaceOptions theOptions;
    const PageDevice* thePage = theContext->pageDevice();
    theOptions.processSpots = thePage && (thePage->options & PageDevice::kSeparations);
    MV_TRY(setClrSpaceObj(*theContext, theSpace, inOperand, ioState.target, PSObject(), ioState.renderingIntent,
                          theChain, theOptions));
    // An output intent of 0 counts as set; the step is skipped only for a negative one without a
    // rendering.
    if (ioState.rendering || ioState.renderingOutputIntent >= 0) {
        MV_TRY(bindXYZOutput(*theContext, theChain, ioState.rendering.get(), ioState.target, ioState.outputIntent()));
    }
    ioState.setSpaceChain(ioPaint, theChain, theSpace);
    return PSError::noerror;
}
