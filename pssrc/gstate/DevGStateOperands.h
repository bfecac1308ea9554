// The PostScript-facing half of the device-level graphics state: a DevGState set from the operands of
// the graphics-state operators (dash arrays, rendering-intent names, transfer, black-generation and
// undercolour-removal procedures, the colour-space operand and pattern of a paint state), answered back
// as operands, and the VM marking of the objects it keeps.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"

class ClrChain;
class DevGState;
class PSContext;
class PSFunction;
struct PSObject;
struct PaintState;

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
// The colour-space operand ioPaint was set with (null: the device space of its code) and its Pattern
// colour's instantiated pattern dictionary (null without one). Setting one keeps the other; a new
// space set on the device-level state forgets both.
const PSObject& spaceOperand(const PaintState& inPaint);
const PSObject& patternOperand(const PaintState& inPaint);
void setSpaceOperand(PaintState& ioPaint, const PSObject& inSpace);
void setPatternOperand(PaintState& ioPaint, const PSObject& inPattern);
// What a black-generation or undercolour-removal operand runs as: a procedure cached over 4096 cells,
// or the function a function object makes; null when it makes none.
Ref<PSFunction> colourProcedureFunction(PSContext& ioContext, const PSObject& inProcedure);
// What a transfer operand runs as: the same, and null for a name or an empty procedure.
Ref<PSFunction> transferFunction(PSContext& ioContext, const PSObject& inTransfer);
// One chain's transfer of device component inComponent from an operand: a procedure, a function
// object, a name (the component passes unchanged); any other object removes the chain's transfers.
void setChainTransfer(ClrChain& ioChain, PSContext& ioContext, int inComponent, const PSObject& inTransfer);
// One chain's black generation or undercolour removal from an operand; true when the chain took it.
bool setChainBlackGeneration(ClrChain& ioChain, PSContext& ioContext, const PSObject& inProcedure);
bool setChainUndercolorRemoval(ClrChain& ioChain, PSContext& ioContext, const PSObject& inProcedure);
// For VM reclaim: the operands the state keeps alive.
void markVM(const DevGState& inState, PSContext& ioContext, int inMode);
