// What a device reads of the device-level graphics state it is handed with each paint. That state
// lives in a layer above the devices, so they see it only through these functions, which are defined
// with it (pssrc/gstate/DevGState.cpp). Every function accepts a null state: the state of a fresh page.
#pragma once

#include "pssrc/geom/StrokeParams.h"

class ClipNode;
class DevGState;

namespace devgstate {

// The current clip; null for the whole page.
ClipNode* currentClip(const DevGState* inState);
// Line width, miter limit, flatness, join, cap and dash (the minimum line width is the caller's).
StrokeParams strokeParams(const DevGState* inState);
double flatness(const DevGState* inState);
// Whether paint state inWhich (0 fill, 1 stroke) overprints with the non-zero overprint mode, which
// leaves the planes of zero components unpainted.
bool overprintsZeros(const DevGState* inState, int inWhich);

}  // namespace devgstate
