/*
 * Turns the operand into a shading and paints it on the current device. A name is first resolved
 * to a content resource and converted to a dictionary, so both operators share one path through
 * makeShading and paintShading, using the device and matrix of the current graphics state.
 */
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
        MV_TRY(findContentResource(ioInterp, "Shading", theDict, theFound));
        MV_TRY(pdfToPostScript(theContext, theFound, theDict));
        if (theDict.type() != OT_DICT) return PSError::typecheck;
    }
    GraphicsState& theState = currentGState(theContext);
    ShadingRef theShading;
    MV_TRY(makeShading(theContext, theDict, *theState.dev, theState.ctm, theShading));
    // The shading is built before the device is tested, so a bad dictionary is reported even when
    // nothing can be painted.
    if (DeviceOutput* theDevice = theState.device()) paintShading(*theDevice, theShading, theState.dev);
    return PSError::noerror;
}
