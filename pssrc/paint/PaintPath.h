// The paint layer: the one caller of devices. Operators build paths (device space) and colours in the
// graphics state and hand them here; this layer clips and calls the current device, so that geometry
// below it never meets a device.
#pragma once

class ClrComp;
class DevGState;
class DeviceOutput;
class SubPath;

// Fills ioPath on ioDevice with the winding rule, keeping inValue on the path for the device (the
// path's value) and passing the device-level graphics state inGState (may be null) through.
void paintPath(DeviceOutput& ioDevice, SubPath& ioPath, const ClrComp& inColour, int inValue, DevGState* inGState);
