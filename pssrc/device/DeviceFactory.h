// The device factory: which output device renders the pages of a context, chosen from the raster
// (size, components, bits), the anti-alias level, transparency, the host's callback device and the
// page-raster memory limit; and the device made for that choice.
#pragma once

#include <cstdint>

#include "pssrc/base/RefCounted.h"
#include "pssrc/device/DeviceOutput.h"
#include "pssrc/pixel/ClrDef.h"

class PSContext;

enum class DeviceKind {
    Callback,            // the host paints through its callbacks
    Bitmap,              // one bit per component, in memory
    Pixmap,              // eight bits per component, in memory
    AAPixmap,            // eight bits, supersampled four by four
    Transparency,        // eight bits with transparency groups
    TransparencyBitmap,  // one bit with transparency groups
    AATransparency,      // eight bits with transparency groups, supersampled
    Band,                // any raster, rendered band by band from a display list
};

struct DeviceRequest {
    int32_t width = 0, height = 0;  // raster pixels
    int components = 1;
    int bitsPerComponent = 8;
    int antiAliasLevel = 7;      // 8 supersamples
    bool transparency = false;   // the document paints transparency groups
    bool hostCallbacks = false;  // the host gave a callback device
    int64_t memoryLimit = 25165824;
};

struct DeviceChoice {
    DeviceKind kind;
    // The bytes the choice was made on: the raster's, times 16 when supersampled and times 8 with
    // transparency; INT64_MAX when that exceeds 64 bits. 0 for the callback device.
    int64_t bytes;
    // For the band device: the device each band renders on (the kind the page would have in memory),
    // what one page row costs there, and the limit the bands keep within.
    DeviceKind bandKind = DeviceKind::Pixmap;
    int64_t rowBytes = 0;
    int64_t memoryLimit = 0;
};

// At one bit a raster of exactly the limit stays in memory; at more bits it goes to the band device.
DeviceChoice chooseDevice(const DeviceRequest& inRequest);
// The class name of a kind's device.
const char* deviceName(DeviceKind inKind);
// The device for a choice: colour definition inDef, a raster of inSize pixels (width, height),
// rows delivered in the component order inOrder (borrowed, four entries), owned by inCtx. Every raster
// and the band device are made; the callback device gives none (the context builds it).
Ref<DeviceOutput> makeDevice(const DeviceChoice& inChoice, PSContext* inCtx, const ClrDef& inDef, const int inSize[2],
                             const uint8_t* inOrder);
