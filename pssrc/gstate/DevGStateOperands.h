// The PostScript-facing half of the device-level graphics state: a DevGState set from the operands of
// the graphics-state operators (dash arrays, rendering-intent names, transfer, black-generation and
// undercolour-removal procedures), answered back as operands, and the VM marking of the objects it keeps.
#pragma once

#include "pssrc/core/PSError.h"

class DevGState;
class PSContext;
struct PSObject;

// The dash of an array of lengths (checked by the caller) and an offset: typecheck for a non-array,
// limitcheck past 20 lengths.
PSError setDash(DevGState& ioState, const PSObject& inArray, double inOffset);
// A new array of the lengths (reals); the offset.
PSError currentDash(const DevGState& inState, PSObject& outArray, double& outOffset);
// none or a name: Perceptual 0, RelativeColorimetric 1, Saturation 2, AbsoluteColorimetric 3, any other
// name 5; syntaxerror for another object.
PSError setRenderingIntent(DevGState& ioState, const PSObject* inName);
// The transfer of the graphics state's slot inSlot (red, green, blue, gray) in both chains, for the
// device component it serves: gray for a gray device, red to blue for RGB, all four for CMYK.
void setTransferStage(DevGState& ioState, int inSlot, const PSObject& inTransfer);
// Black generation and undercolour removal in both chains (where the conversion takes them); true when
// a chain took it.
bool setBlackGeneration(DevGState& ioState, const PSObject& inProcedure);
bool setUCR(DevGState& ioState, const PSObject& inProcedure);
// For VM reclaim: the operands the state keeps alive.
void markVM(const DevGState& inState, PSContext& ioContext, int inMode);
