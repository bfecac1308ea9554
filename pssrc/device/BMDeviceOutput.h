// The one-bit raster device: one bit per component on a PageBufferBW, a set bit being ink. Paint is
// screened by the graphics state's halftone (without one, the default ordered screen), which sets
// and clears each component's bits, so that white paints over black.
#pragma once

#include "pssrc/device/RasDeviceOutput.h"
#include "pssrc/raster/MaskRen.h"
#include "pssrc/screen/Halftone.h"

#include <memory>

class BMDeviceOutput : public RasDeviceOutput {
public:
    BMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);
    // The glyph-cache form: marks coverage into the raster's one-bit alpha plane, whatever the colour.
    BMDeviceOutput(Ref<CachedRaster> inRaster, ClrDef inClrDef);
    ~BMDeviceOutput() override;

    // The one-bit buffer of the page size under the axis matrix, with an alpha plane when asked.
    int open(const QPSMatrix& inAxis) override;
    // Packed bits, most significant first, of bytes x0 / 8 through x1 / 8 (one component).
    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    // No row of its own: null.
    using RasDeviceOutput::getScanLine;
    int bitsPerComponent() override { return 1; }
    // A one-bit raster with an alpha plane of the glyph box, when its bytes
    // (((width + 7) / 8) x height x (components + 1)) are within inByteLimit.
    Ref<DeviceOutput> makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                      int64_t inByteLimit) override;
    // That glyph-cache device on inRaster (a glyph box without a buffer), or null.
    static Ref<DeviceOutput> cacheDevice(Ref<CachedRaster> inRaster, const ClrDef& inDef, int64_t inByteLimit);

protected:
    RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) override;

private:
    Ref<Halftone> mDefault;
    Ref<Halftone> mActive;  // the halftone of the paint under way
    std::unique_ptr<BWMarkRen> mMark;  // the renderer of the glyph-cache form
};
