// The colour-space dispatcher: the stages a colour-space operand makes, towards the device's colour
// model. Indexed goes to makeIndexedColor, Separation and DeviceN to makeSeparationColor (both in
// SpecialSpaces.h; they build their base or alternate space through this dispatcher again); every
// other space makes its single stage in makeClrSpace: the device spaces, and ICCBased through its
// Alternate space or the device space of its N components. The spaces not built answer undefined.
#pragma once

#include "pssrc/colour/ClrStage.h"

class ClrChain;

// Base and alternate spaces nested deeper than this (an Indexed base naming ICCBased naming ...):
// limitcheck, so a document's loop ends.
inline constexpr int kMaxClrSpaceDepth = 8;

// The first stage of a single-stage space: inSpace (inOperand, when given, is the operand that names
// it) towards the device's inOutput. Null with outError set when it cannot be made.
Ref<ClrStage> makeClrSpace(PSContext& ioContext, ClrDef inSpace, const PSObject* inOperand, ClrDef inOutput,
                           const PSObject& inRendering, int inIntent, PSError& outError);
// The stage of the device space inSpace towards the device's inOutput.
Ref<ClrStage> makeDeviceConversion(PSContext& ioContext, ClrSpace inSpace, ClrDef inOutput, int inIntent,
                                   PSError& outError);

// What the page asks of the spaces made for it.
struct ClrSpaceOptions {
    bool processSpots = false;  // Separation and DeviceN paint the device's own colourants they name
    int depth = 0;              // how many spaces this one is the base or alternate of
};

// The stages of inOperand (of definition inSpace) towards inOutput installed in ioChain, whatever the
// space: the dispatcher.
PSError setClrSpaceObj(PSContext& ioContext, ClrDef inSpace, const PSObject& inOperand, ClrDef inOutput,
                       const PSObject& inRendering, int inIntent, ClrChain& ioChain,
                       const ClrSpaceOptions& inOptions = {});
