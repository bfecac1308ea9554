/*
 * Passes fills and strokes on to the device unchanged and unchecked, so paths, flags and colours
 * must arrive in the form the device takes.
 */
#include "pssrc/paint/PaintPath.h"

#include "pssrc/device/DeviceOutput.h"

void fillPath(DeviceOutput& ioDevice, SubPath& ioPath, int inFlags, const ClrComp& inColour, DevGState* inGState) {
    ioDevice.fill(ioPath, inFlags, inColour, inGState);
}

void strokePath(DeviceOutput& ioDevice, SubPath& ioPath, const QPSMatrix& inMatrix, int inFlags, const ClrComp& inColour,
                DevGState* inGState) {
    ioDevice.stroke(ioPath, inMatrix, inFlags, inColour, inGState);
}
