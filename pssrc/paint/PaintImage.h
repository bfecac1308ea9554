// Sampled images and shadings on a device: the device an image is read for, and the painting of the
// rasters read and the shadings made in its colours.
#pragma once

#include "pssrc/device/RefHolders.h"

class ClrComp;
class DeviceOutput;
class PSContext;

// The device an image is read for: the current device, kept while the image is read (a procedure run
// meanwhile may install another), or without one a null device of one gray component, which paints
// nothing. Its colours are asked when each raster is made.
class ImageTarget {
public:
    ImageTarget(PSContext& ioContext, DeviceOutput* inDevice);
    ~ImageTarget();
    ImageTarget(const ImageTarget&) = delete;
    ImageTarget& operator=(const ImageTarget&) = delete;

    // The device's component count and bits per component.
    int components() const;
    int bitsPerComponent() const;
    // The device to paint the image on; null when there was none.
    DeviceOutput* device() const;

private:
    Ref<DeviceOutput> mDevice;
    bool mNull;
};

// Paints inImage (in the device's colours; a stencil in inColour) under inGState.
void paintImage(DeviceOutput& ioDevice, const ImageRef& inImage, const ClrComp& inColour, const DevGStateRef& inGState);
// Paints inImage through inMask (a stencil or opacity raster of its own size and matrix).
void paintMaskedImage(DeviceOutput& ioDevice, const ImageRef& inImage, const ImageRef& inMask,
                      const DevGStateRef& inGState);
// Paints a shading over the clip.
void paintShading(DeviceOutput& ioDevice, const ShadingRef& inShading, const DevGStateRef& inGState);
