// The stages a colour-space operand makes. Built so far: the device spaces, and ICCBased through its
// Alternate space or the device space of its N components. The other spaces answer undefined.
#pragma once

#include "pssrc/colour/ClrStage.h"

class ClrChain;

// The first stage of a space: inSpace (inOperand, when given, is the operand that names it) towards
// the device's inOutput. Null with outError set when it cannot be made.
Ref<ClrStage> makeClrSpace(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                           const PSObject& inRendering, int inIntent, PSError& outError);

// The stages of inOperand (of definition inSpace) towards inOutput installed in ioChain.
PSError setClrSpaceObj(PSContext& ioContext, ClrDef inSpace, const PSObject& inOperand, ClrDef inOutput,
                       const PSObject& inRendering, int inIntent, ClrChain& ioChain);
