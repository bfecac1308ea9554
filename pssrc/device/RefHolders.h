// The holders through which devices, display-list records and graphics-state code share counted
// objects: each keeps one object or none; assigning another takes the new one before dropping the old,
// and the last drop deletes the object. An object whose owner pins it (a device-level graphics state a
// context keeps for its page) stays alive through the owner's own holder when the others let go.
#pragma once

#include "pssrc/base/RefCounted.h"

class AAShade;
class ClrChain;
class DevGState;
class ImageRaster;

using DevGStateRef = Ref<DevGState>;
using ClrChainRef = Ref<ClrChain>;
using ShadingRef = Ref<AAShade>;
using ImageRef = Ref<ImageRaster>;
