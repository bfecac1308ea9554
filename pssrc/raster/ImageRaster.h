// A sampled image read once, in full, into image space before it is painted: the image-to-device
// matrix, the image's flags and the buffer holding its samples (converted into the device's colours,
// packed one-component samples with a colour lookup, a one-bit stencil, or alpha only). An image reader
// fills it; a device paints it through renbuffer8 (nearest sample) or renbuffer8AA (4 x 4, where the
// page device smooths images).
//
// Counted: the image operators make it and hand it to the device (ImageRef); the last holder deletes
// it with its sample buffer and lookup. One thread.
#pragma once

#include <memory>

#include "pssrc/base/RefCounted.h"
#include "pssrc/geom/QPSMatrix.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/ClrLookupRen.h"

class ImageRaster : public AABuffer, public RefCounted {
public:
    // imageFlags
    static constexpr int kStencil = 0x02;           // imagemask, ImageMask true, a one-bit PDF mask
    static constexpr int kAlphaOnly = 0x04;         // the samples are opacity or shape (a soft mask)
    static constexpr int kPaintOnes = 0x08;         // the stencil paints where the sample is 1
    static constexpr int kMade = 0x10;
    static constexpr int kInterpolate = 0x20;
    static constexpr int kValid = 0x40;             // cleared when the sample buffer cannot be had
    static constexpr int kColorKey = 0x80;
    static constexpr int kInterleavedAlpha = 0x100; // one alpha sample precedes each pixel's colour

    // inSampleComps colour components per pixel (0 for stencils and alpha-only images); the device's
    // component count and bits are kept for the painting device.
    ImageRaster(int inWidth, int inHeight, const QPSMatrix& inImageMatrix, const QPSMatrix& inCtm, int inSampleComps,
                int inBits, int inFlags, int inDeviceComps, int inDeviceBits);
    ~ImageRaster() override;

    std::unique_ptr<AABuffer> clone() override { return nullptr; }
    using AABuffer::renbuffer8;
    using AABuffer::renbuffer8AA;
    // The samples through the image-to-device matrix then inDevice (the raster matrix) into inTarget;
    // nothing without a sample buffer.
    void renbuffer8(const QPSMatrix& inDevice, RenProc* inTarget);
    void renbuffer8AA(const QPSMatrix& inDevice, RenProc* inTarget);

    int sampleComps() const { return clrdef.ncomp(); }
    bool valid() const { return (imageFlags & kValid) && samples; }
    // Whether the samples can mask another image: a one-bit stencil, or 8- or 16-bit alpha.
    bool masks() const;
    // The mapping of the samples onto the raster under inDevice.
    QPSMatrix deviceMatrix(const QPSMatrix& inDevice) const { return QPSMatrix(imageToDevice, inDevice); }

    QPSMatrix imageToDevice;
    int imageFlags;
    int bitsPerPixel;
    int deviceComps, deviceBits;
    std::unique_ptr<AABuffer> samples;
    std::unique_ptr<ClrLookupRen> lookup;  // packed one-component samples to device colours
};
