/*
 * Pairs an image's samples with the matrix that places them on the device, and paints by handing
 * both to the sample buffer. The constructor works out the matrix but leaves samples empty, so
 * both paint calls do nothing until a reader sets it. With a lookup, the nearest-sample path runs
 * it as a stage before the target, while the 4 x 4 path passes its tables down instead.
 */
#include "pssrc/raster/ImageRaster.h"

#include <algorithm>
#include <array>

#include "pssrc/raster/SampleBuffer.h"

namespace {

ClrDef sampleDef(int inComps) {
    ClrDef theDef(CS_None, inComps);
    return theDef;
}

}  // namespace

ImageRaster::ImageRaster(int inWidth, int inHeight, const QPSMatrix& inImageMatrix, const QPSMatrix& inCtm,
                         int inSampleComps, int inBits, int inFlags, int inDeviceComps, int inDeviceBits)
    : AABuffer(std::array<int, 2>{inWidth, inHeight}.data(), sampleDef(inSampleComps), inBits, 0),
      imageFlags(inFlags | kMade | kValid),
      bitsPerPixel(inSampleComps > 0 ? inSampleComps * inBits : inBits),
      deviceComps(inDeviceComps),
      deviceBits(inDeviceBits) {
    if (inFlags & kInterleavedAlpha) bitsPerPixel += inBits;  // the mask sample is read at the image's bits
    QPSMatrix theInverse;
    // A singular image matrix clears kValid, so a sample buffer set later still cannot make the
    // image paint.
    if (!theInverse.invert(inImageMatrix)) imageFlags &= ~kValid;
    imageToDevice = QPSMatrix(theInverse, inCtm);
}

ImageRaster::~ImageRaster() = default;

bool ImageRaster::masks() const {
    if (!valid()) return false;
    const BufferKind theKind = samples->bufferType();
    return ((imageFlags & kStencil) && theKind == kBufferBW) ||
           ((imageFlags & kAlphaOnly) && (theKind == kBuffer8 || theKind == kBuffer16));
}

void ImageRaster::renbuffer8(const QPSMatrix& inDevice, RenProc* inTarget) {
    if (!valid() || !inTarget) return;
    RenProc* theTarget = inTarget;
    if (lookup) {
        // Linked again at each paint, because the target may differ from call to call.
        lookup->setnext(inTarget);
        theTarget = lookup.get();
    }
    samples->renbuffer8(imageToDevice, inDevice, theTarget);
}

void ImageRaster::renbuffer8AA(const QPSMatrix& inDevice, RenProc* inTarget) {
    if (!valid() || !inTarget) return;
    if (lookup) {
        SampleLookup theLookup;
        theLookup.def = lookup->outputDef();
        for (int c = 0; c < std::min(theLookup.def.ncomp(), 4); ++c) theLookup.plane[c] = lookup->table(c);
        samples->renbuffer8AA(imageToDevice, inDevice, theLookup, inTarget);
        return;
    }
    samples->renbuffer8AA(imageToDevice, inDevice, inTarget);
}
