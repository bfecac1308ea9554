/*
 * Holds the device an image is read for, and forwards images and shadings to a device. The paint
 * functions take a reference, so a caller must test ImageTarget::device for null first.
 */
#include "pssrc/paint/PaintImage.h"

#include "pssrc/device/DeviceOutput.h"

// A null inDevice is replaced by a device made here, so the queries below need no null test; mNull
// remembers the difference.
ImageTarget::ImageTarget(PSContext& ioContext, DeviceOutput* inDevice)
    : mDevice(inDevice ? inDevice : new DeviceOutput("null", &ioContext, ClrDef(CS_DeviceGray, 1))), mNull(!inDevice) {}

ImageTarget::~ImageTarget() = default;

int ImageTarget::components() const {
    ClrDef theDef;
    mDevice->getClrDef(theDef);
    return theDef.ncomp();
}

int ImageTarget::bitsPerComponent() const { return mDevice->bitsPerComponent(); }

// mDevice is set even when there was no device, so only mNull can tell the caller not to paint.
DeviceOutput* ImageTarget::device() const { return mNull ? nullptr : mDevice.get(); }

void paintImage(DeviceOutput& ioDevice, const ImageRef& inImage, const ClrComp& inColour,
                const DevGStateRef& inGState) {
    ioDevice.paintImage(inImage, inColour, inGState);
}

void paintMaskedImage(DeviceOutput& ioDevice, const ImageRef& inImage, const ImageRef& inMask,
                      const DevGStateRef& inGState) {
    ioDevice.paintMaskedImage(inImage, inMask, inGState);
}

void paintShading(DeviceOutput& ioDevice, const ShadingRef& inShading, const DevGStateRef& inGState) {
    ioDevice.paintShading(inShading, inGState);
}
