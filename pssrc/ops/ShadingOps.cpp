#include "pssrc/ops/ShadingOps.h"

#include "pssrc/gstate/GStateStack.h"
#include "pssrc/ops/OperatorSupport.h"
#include "pssrc/ops/PDFResources.h"
#include "pssrc/paint/PaintImage.h"
#include "pssrc/raster/AAShade.h"
#include "pssrc/shading/Shading.h"

PSError opShfill(Interpreter& ioInterp, int inSubCode) {
    PSContext& theContext = ioInterp.context();
    PSObject theDict = ioInterp.operand(0);
    if (inSubCode == 1) {
        // A PDF content stream names a Shading resource: a dictionary, or a stream of mesh data.
        PSObject theFound;
        if (const PSError e = findContentResource(ioInterp, "Shading", theDict, theFound); e != PSError::noerror) return e;
        if (const PSError e = pdfToPostScript(theContext, theFound, theDict); e != PSError::noerror) return e;
        if (theDict.type() != OT_DICT) return PSError::typecheck;
    }
    GraphicsState& theState = currentGState(theContext);
    ShadingRef theShading;
    if (const PSError theError = makeShading(theContext, theDict, *theState.dev, theState.ctm, theShading);
        theError != PSError::noerror)
        return theError;
    if (DeviceOutput* theDevice = theState.device()) paintShading(*theDevice, theShading, theState.dev);
    return PSError::noerror;
}
