// Transparency groups and soft masks on a device: what paints between beginGroup and endGroup is
// composited onto what was there before as one.
#pragma once

class ClrChain;
class ClrComp;
class DevGState;
class DeviceOutput;
class PSFunction;

// Opens a group (inFlags: the device's group flags, knockout, isolated, soft mask) whose buffer
// starts in inGroupColour (null: the level's own colours). The soft-mask id of the group, or -1.
int beginGroup(DeviceOutput& ioDevice, int inFlags, const ClrComp* inGroupColour);
// Composites the group opened last with inBackdrop's blend under inGState; inChain converts the
// group's colours to the device's (null: the same space), inTransfer is a soft mask's transfer (may
// be null), inSMaskId beginGroup's answer.
void endGroup(DeviceOutput& ioDevice, const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
              PSFunction* inTransfer, int inSMaskId);
// The soft mask the group ended last made, or -1; handing back a soft mask no state uses any more.
int takeSoftMask(DeviceOutput& ioDevice);
void recycleSoftMask(DeviceOutput& ioDevice, int inSMaskId);
