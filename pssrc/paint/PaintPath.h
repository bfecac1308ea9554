// The paint layer: the one caller of devices. Operators and the graphics state build paths (device
// space) and colours and hand them here with the device-level graphics state; this layer calls the
// current device, so that no layer above it meets a device.
#pragma once

class ClrComp;
class DevGState;
class DeviceOutput;
class QPSMatrix;
class SubPath;

// Fills ioPath on ioDevice in inColour. inFlags: the device's fill flags (DeviceOutput::kEvenOdd,
// else the winding rule; DeviceOutput::kGlyphOutline for a glyph's outline). inGState, the device-level
// graphics state (clip, transfer, render chain), may be null.
void fillPath(DeviceOutput& ioDevice, SubPath& ioPath, int inFlags, const ClrComp& inColour, DevGState* inGState);
// Strokes ioPath on ioDevice in inColour under inMatrix (the line width's space); the flags and the
// graphics state as fillPath's.
void strokePath(DeviceOutput& ioDevice, SubPath& ioPath, const QPSMatrix& inMatrix, int inFlags, const ClrComp& inColour,
                DevGState* inGState);
