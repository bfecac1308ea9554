/*
 * Passes groups and soft masks to the device's transparency stack. Each beginGroup pushes a level
 * that an endGroup must pop, innermost first, and a soft mask is taken only after its group has
 * ended.
 */
#include "pssrc/paint/PaintGroup.h"

#include "pssrc/device/DeviceOutput.h"

int beginGroup(DeviceOutput& ioDevice, int inFlags, const ClrComp* inGroupColour) {
    return ioDevice.pushTrStack(inFlags, inGroupColour);
}

void endGroup(DeviceOutput& ioDevice, const ClrComp* inBackdrop, DevGState* inGState, ClrChain* inChain,
              PSFunction* inTransfer, int inSMaskId) {
    ioDevice.popTrStack(inBackdrop, inGState, inChain, inTransfer, inSMaskId);
}

int takeSoftMask(DeviceOutput& ioDevice) { return ioDevice.popSMask(); }

void recycleSoftMask(DeviceOutput& ioDevice, int inSMaskId) { ioDevice.recycleSMask(inSMaskId); }
