/*
 * Answers questions about a device by forwarding them to its own methods and fields, so that
 * callers can work with the class merely declared.
 */
#include "pssrc/paint/DeviceQueries.h"

#include "pssrc/device/DeviceOutput.h"
#include "pssrc/raster/ClipNode.h"

ClrDef deviceColours(DeviceOutput& ioDevice) {
    ClrDef theDef;
    ioDevice.getClrDef(theDef);
    return theDef;
}

// A null device and a stored count of 0 both give 1, while a count of 4 gives 4.
int processColours(const DeviceOutput* inDevice) {
    return inDevice && inDevice->clrdef.mCount ? inDevice->clrdef.mCount : 1;
}

Ref<ClipNode> initialClip(DeviceOutput& ioDevice) { return ioDevice.initclip(); }

PSError clipOutline(DeviceOutput& ioDevice, ClipNode* inClip, SubPath& ioPath) { return ioDevice.getclippath(inClip, ioPath); }

void prepareGState(DeviceOutput& ioDevice, GraphicsState& ioState) { ioDevice.initGState(ioState); }
