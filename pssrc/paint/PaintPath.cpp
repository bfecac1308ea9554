#include "pssrc/paint/PaintPath.h"

#include "pssrc/device/DeviceOutput.h"
#include "pssrc/geom/SubPath.h"

void paintPath(DeviceOutput& ioDevice, SubPath& ioPath, const ClrComp& inColour, int inValue, DevGState* inGState) {
    ioPath.value = inValue;
    ioDevice.fill(ioPath, SubPath::kWinding, inColour, inGState);
}
