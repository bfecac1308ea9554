// Halftones from the operands of the halftone operators: sethalftone's dictionaries and the screens
// of setscreen and setcolorscreen, their spot cells built at once for the device's resolution.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/screen/Halftone.h"

class PSContext;
struct PSObject;

// A halftone dictionary of HalftoneType 1, 2, 3, 4, 5, 6, 10, 16 or 100, spot cells for the resolution
// (x, y). typecheck for a wrong operand or a missing entry, rangecheck for another type or a Thresholds
// string of the wrong length, limitcheck for a cell too large; a spot procedure's own error goes up
// through the interpreter.
PSError halftoneFromDict(PSContext& ioContext, const PSObject& inDict, const double inRes[2], Ref<Halftone>& outHalftone);
// setscreen (one screen) or setcolorscreen (red, green, blue, gray): HalftoneType 1.
PSError halftoneFromScreens(PSContext& ioContext, int inCount, const double* inFrequencies, const double* inAngles,
                            const PSObject* inProcedures, const double inRes[2], Ref<Halftone>& outHalftone);
