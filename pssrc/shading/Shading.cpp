/*
 * Picks the shading class by ShadingType, builds it from the dictionary and hands it out only once
 * the build has succeeded.
 */
#include "pssrc/shading/Shading.h"

#include "pssrc/core/PSContext.h"
#include "pssrc/shading/GradientShades.h"
#include "pssrc/shading/MeshShades.h"
#include "pssrc/shading/PatchShade.h"

namespace {

template <class Shade, class... Extra>
PSError buildShade(Shade* inShade, PSContext& ioContext, const PSObject& inDict, const DevGState& inGState,
                   const QPSMatrix& inCtm, ShadingRef& outShading, Extra... inExtra) {
    // The holder takes the new shading before anything can fail, so an early return from the build
    // releases it.
    ShadingRef theHolder(inShade);
    // Set before build, which can then rely on the matrix.
    inShade->userMatrix = inCtm;
    MV_TRY(inShade->build(ioContext, inDict, inGState, inExtra...));
    outShading = theHolder;
    return PSError::noerror;
}

}  // namespace

PSError makeShading(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, const QPSMatrix& inCtm,
                    ShadingRef& outShading) {
    // Cleared first, so every error leaves the caller with an empty reference.
    outShading.reset();
    PSObject theType;
    if (inDict.dictGetByName(ioContext, "ShadingType", theType) != PSError::noerror) return PSError::undefined;
    if (!theType.isInt()) return PSError::typecheck;
    switch (theType.mValue.i) {
    case 1: return buildShade(new FunctionShade, ioContext, inDict, inGState, inCtm, outShading);
    case 2: return buildShade(new AxialShade, ioContext, inDict, inGState, inCtm, outShading);
    case 3: return buildShade(new RadialShade, ioContext, inDict, inGState, inCtm, outShading);
    case 4:
    case 5:
        // One class serves both mesh types, so the number goes along to build to tell them apart;
        // the patch types do the same.
        return buildShade(new MeshShade(ioContext), ioContext, inDict, inGState, inCtm, outShading, theType.mValue.i);
    case 6:
    case 7:
        return buildShade(new PatchShade(ioContext), ioContext, inDict, inGState, inCtm, outShading, theType.mValue.i);
    default: return PSError::rangecheck;
    }
}
