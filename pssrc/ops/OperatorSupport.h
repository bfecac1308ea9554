// Small helpers the operator groups share (included by the ops/ files only).
#pragma once

#include <cmath>
#include <cstdint>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/Operator.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/ops/OperatorGroups.h"

// A number operand as an integer, reals truncated toward zero and clamped to 32 bits.
inline int32_t truncatedInt(const PSObject& inNumber) {
    if (!inNumber.isReal()) return inNumber.mValue.i;
    const double theValue = std::trunc(static_cast<double>(inNumber.mValue.r));
    if (!(theValue > -2147483648.0)) return INT32_MIN;
    if (theValue > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(theValue);
}

// The object format of binary tokens and object sequences, a user parameter.
inline int16_t& objectFormat(Interpreter& ioInterp) { return ioInterp.context().localVM().userParams().objectFormat; }

// Charges an operator's work to the job's poll before it is done (JobEnvironment::spend): about a
// unit per byte gone through, kObjectWork per object.
constexpr uint64_t kObjectWork = sizeof(PSObject);
inline void spendWork(Interpreter& ioInterp, uint64_t inUnits) { ioInterp.context().environment().spend(inUnits); }

// After Q: an open PDF text object's glyphs follow the state Q brought back (rise, scaling, size,
// spacing, the CTM; a font of its own gets a show of its own). Defined with the text operators.
PSError textStateRestored(Interpreter& ioInterp);

// Pushes a result or answers stackoverflow.
#define MV_PUSH(interp, object)                                                     \
    do {                                                                            \
        if (!(interp).push(object)) return PSError::stackoverflow;                  \
    } while (0)
