// Smooth shadings: makeShading turns a shading dictionary into the AAShade the devices paint. Types
// 1 (function-based), 2 (axial), 3 (radial), 4 (free-form triangle mesh), 5 (lattice mesh), 6 (Coons
// patch mesh) and 7 (tensor-product patch mesh) are built; any other type is a rangecheck.
#pragma once

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/device/RefHolders.h"

class DevGState;
class PSContext;
class QPSMatrix;

// The shading of inDict painted under inCtm (user space to page pixels) with the colour set-up of
// inGState (its device colour model, rendering intent and colour procedures).
PSError makeShading(PSContext& ioContext, const PSObject& inDict, const DevGState& inGState, const QPSMatrix& inCtm,
                    ShadingRef& outShading);
