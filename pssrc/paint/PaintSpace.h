// A paint state's colour space from the operand that names it, built for the device-level state's
// device colours, rendering intent and colour rendering, on a page that may paint spots on its own
// colourants.
#pragma once

#include "pssrc/core/PSError.h"

class DevGState;
struct PaintState;
struct PSObject;

// The space inOperand names (a name or an array) for ioPaint (one of ioState's paint states), with its
// initial colour; ioPaint is unchanged when the space cannot be made. The operand is the caller's to
// keep (setSpaceOperand). undefined for a state without a context.
PSError setSpaceObject(DevGState& ioState, PaintState& ioPaint, const PSObject& inOperand);
