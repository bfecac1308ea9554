// What the layers above ask of the current device besides painting: its colours, its clips, and the
// preparation of a fresh graphics state for it.
#pragma once

#include "pssrc/base/RefCounted.h"
#include "pssrc/core/PSError.h"
#include "pssrc/pixel/ClrDef.h"

class ClipNode;
class DeviceOutput;
class GraphicsState;
class SubPath;

// The colours the device paints in (a group or transparency device answers its current level's).
ClrDef deviceColours(DeviceOutput& ioDevice);
// The device's process colour count; 1 without a device or for a device of no colours.
int processColours(const DeviceOutput* inDevice);
// The whole page's clip; null for an unclipped page.
Ref<ClipNode> initialClip(DeviceOutput& ioDevice);
// Appends the outline of inClip to ioPath.
PSError clipOutline(DeviceOutput& ioDevice, ClipNode* inClip, SubPath& ioPath);
// Prepares a fresh graphics state for painting on the device.
void prepareGState(DeviceOutput& ioDevice, GraphicsState& ioState);
