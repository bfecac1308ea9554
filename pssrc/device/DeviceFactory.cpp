/*
 * Picks the output device for a page from its pixel format, size and memory limit, then creates
 * it. chooseDevice estimates the raster's bytes and falls back to the band device when they exceed
 * what the limit allows; it also records the row size and the kind the page would have had in
 * memory. makeDevice turns that choice into an object, passing the extra values on to the band
 * device alone.
 */
#include "pssrc/device/DeviceFactory.h"

#include "pssrc/device/BMDeviceOutput.h"
#include "pssrc/device/PMDeviceOutput.h"
#include "pssrc/device/SSDeviceOutput.h"
#include "pssrc/device/TPMDeviceOutput.h"
#include "pssrc/device/TRDeviceOutput.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace {

constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();

// The product of non-negative factors, INT64_MAX when it does not fit.
int64_t product(std::initializer_list<int64_t> inFactors) {
    int64_t theProduct = 1;
    for (const int64_t f : inFactors) {
        if (f <= 0) return 0;
        // Saturates instead of wrapping: a wrapped product could look small and let a huge page
        // pass the limit check.
        if (__builtin_mul_overflow(theProduct, f, &theProduct)) return kUnbounded;
    }
    return theProduct;
}

DeviceChoice choose(const DeviceRequest& inRequest) {
    const int64_t theRaster =
        product({inRequest.components, inRequest.bitsPerComponent, inRequest.height, inRequest.width});
    // Four components of 8 bits on 100 by 100 pixels are 320000 bits, so 40000 bytes. Level 8
    // anti-aliasing makes that 640000, and transparency on top 5120000.
    int64_t theBytes = theRaster == kUnbounded ? kUnbounded : theRaster / 8;
    const int64_t theLimit = inRequest.memoryLimit;
    // One-bit pages ignore the anti-aliasing level, here and in the row size of chooseDevice.
    if (inRequest.bitsPerComponent == 1) {
        if (!inRequest.transparency) return {theBytes <= theLimit ? DeviceKind::Bitmap : DeviceKind::Band, theBytes};
        theBytes = product({theBytes, 8});
        return {theBytes <= theLimit ? DeviceKind::TransparencyBitmap : DeviceKind::Band, theBytes};
    }
    const bool theSupersampled = inRequest.antiAliasLevel == 8;
    if (theSupersampled) theBytes = product({theBytes, 16});
    if (inRequest.transparency) theBytes = product({theBytes, 8});
    // A raster of exactly the limit already goes to the band device here.
    if (theBytes >= theLimit) return {DeviceKind::Band, theBytes};
    if (inRequest.transparency) {
        return {theSupersampled ? DeviceKind::AATransparency : DeviceKind::Transparency, theBytes};
    }
    return {theSupersampled ? DeviceKind::AAPixmap : DeviceKind::Pixmap, theBytes};
}

}  // namespace

DeviceChoice chooseDevice(const DeviceRequest& inRequest) {
    if (inRequest.hostCallbacks) return {DeviceKind::Callback, 0};
    DeviceChoice theChoice = choose(inRequest);
    DeviceRequest theInMemory = inRequest;
    // With the limit lifted, the second run yields the in-memory kind even where the first one
    // answered Band.
    theInMemory.memoryLimit = kUnbounded;
    theChoice.bandKind = choose(theInMemory).kind;
    const int64_t theBits = product({inRequest.components, inRequest.bitsPerComponent, inRequest.width});
    // Rows round up to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2. The saturated value
    // is kept apart because adding 7 to it would overflow.
    int64_t theRowBytes = theBits == kUnbounded ? kUnbounded : (theBits + 7) / 8;
    // The factors must match those in choose, so that row and page sizes describe the same raster.
    if (inRequest.bitsPerComponent != 1 && inRequest.antiAliasLevel == 8) theRowBytes = product({theRowBytes, 16});
    if (inRequest.transparency) theRowBytes = product({theRowBytes, 8});
    theChoice.rowBytes = theRowBytes;
    theChoice.memoryLimit = inRequest.memoryLimit;
    return theChoice;
}

const char* deviceName(DeviceKind inKind) {
    switch (inKind) {
        case DeviceKind::Callback: return "CBDev";
        case DeviceKind::Bitmap: return "BMDeviceOutput";
        case DeviceKind::Pixmap: return "PMDeviceOutput";
        case DeviceKind::AAPixmap: return "AAPMDeviceOutput";
        case DeviceKind::Transparency: return "TRDeviceOutput";
        case DeviceKind::TransparencyBitmap: return "TPMDeviceOutput";
        case DeviceKind::AATransparency: return "AATRDeviceOutput";
        case DeviceKind::Band: return "SSDeviceOutput";
    }
    // Reached by a value that has no case above.
    return "null";
}

Ref<DeviceOutput> makeDevice(const DeviceChoice& inChoice, PSContext* inCtx, const ClrDef& inDef, const int inSize[2],
                             const uint8_t* inOrder) {
    switch (inChoice.kind) {
        case DeviceKind::Bitmap: return makeRef<DeviceOutput, BMDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::Pixmap: return makeRef<DeviceOutput, PMDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::AAPixmap: return makeRef<DeviceOutput, AAPMDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::Transparency: return makeRef<DeviceOutput, TRDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::AATransparency: return makeRef<DeviceOutput, AATRDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::TransparencyBitmap:
            return makeRef<DeviceOutput, TPMDeviceOutput>(inCtx, inDef, inSize, inOrder);
        case DeviceKind::Band:
            return makeRef<DeviceOutput, SSDeviceOutput>(inCtx, inDef, inSize, inOrder, inChoice.bandKind,
                                                         inChoice.rowBytes, inChoice.memoryLimit);
        // Callback ends here with an empty reference, as a CBDev needs a host object that this
        // function is not given.
        default: return {};
    }
}
