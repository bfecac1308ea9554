// The spaces in front of another one: Indexed (a lookup onto its base space) and Separation and
// DeviceN (tints onto the device's own colourants, or through a tint transform onto an alternate
// space). Each installs its stages and its base's or alternate's in a chain.
#pragma once

#include "pssrc/colour/ClrSpaces.h"

class ClrChain;

// The most colourants of a DeviceN space (a colour's components); more is a limitcheck.
inline constexpr int kMaxColourants = kMaxClrComps;
// The most indexes of an Indexed space, less one.
inline constexpr int kMaxHival = 4096;

// [/Indexed base hival lookup]: the base's stages, then the lookup's ahead of them. The lookup is a
// string of (hival + 1) x base-count bytes, a file holding them, or a procedure of one index.
PSError makeIndexedColor(PSContext& ioContext, const PSObject& inOperand, ClrDef inOutput,
                         const PSObject& inRendering, int inIntent, ClrChain& ioChain, const ClrSpaceOptions& inOptions);

// [/Separation name alternate tint] or [/DeviceN names alternate tint (attributes)]: on a page that maps
// spots onto its process colourants (inOptions.processSpots), the device's own planes when every name
// is one of them (at most seven); otherwise the tint transform (a procedure or a function) onto the alternate space's stages.
PSError makeSeparationColor(PSContext& ioContext, ClrDef inSpace, const PSObject& inOperand, ClrDef inOutput,
                            const PSObject& inRendering, int inIntent, ClrChain& ioChain, const ClrSpaceOptions& inOptions);
