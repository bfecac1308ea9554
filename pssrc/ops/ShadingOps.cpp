#include "pssrc/ops/ShadingOps.h"

#include "pssrc/device/DeviceOutput.h"
#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/shading/Shading.h"

PSError opShfill(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    PSObject theDict = ioInterp.operand(0);
    if (inSubCode == 1) {
        // A PDF content stream names the shading; until resources are read it is found by name.
        PSObject theFound;
        if (ioInterp.lookup(theDict, theFound) != PSError::noerror) return PSError::undefined;
        if (theFound.type() != OT_DICT) return PSError::typecheck;
        theDict = theFound;
    }
    GraphicsState& theState = currentGState(theContext);
    ShadingRef theShading;
    if (const PSError theError = makeShading(theContext, theDict, *theState.dev, theState.ctm, theShading);
        theError != PSError::noerror)
        return theError;
    if (DeviceOutput* theDevice = theState.device()) theDevice->paintShading(theShading, theState.dev);
    return PSError::noerror;
}
