// The eight-bit raster device: a page buffer of eight bits per component (sixteen for a sixteen-bit
// delivery), painted through the fixed-point paint renderers, overprinting on CMYK pages; and its supersampled form,
// AAPMDeviceOutput, whose raster is four times wider and higher and is reduced to page pixels when
// the page is shown (or first read).
#pragma once

#include <memory>

#include "pssrc/device/RasDeviceOutput.h"
#include "pssrc/raster/RenProc.h"

class PMDeviceOutput : public RasDeviceOutput {
public:
    PMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);
    // The glyph-cache form: coverage into the raster's eight-bit buffer, whatever the colour.
    PMDeviceOutput(Ref<CachedRaster> inRaster, ClrDef inClrDef);

    // The page buffer of the page size under the axis matrix, at the page device's delivery bits.
    int open(const QPSMatrix& inAxis) override;

    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    const ScanAlClr8* getScanLine(int32_t inRow) override;
    int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) override;
    int getRenderLimits(int32_t outX[2], int32_t outY[2]) override;
    int bitsPerComponent() override;
    // An eight-bit raster of the glyph box, when the window has a size and its bytes
    // ((components + 2) x width x height) are within inByteLimit.
    Ref<DeviceOutput> makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                      int64_t inByteLimit) override;
    // The same over a raster the caller made for the glyph (another device's glyph cache); null when it
    // is empty or beyond the limit.
    static Ref<DeviceOutput> cacheDevice(Ref<CachedRaster> inRaster, const ClrDef& inDef, int64_t inByteLimit);

protected:
    PMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder, int inScale);
    RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) override;
    // Opens the raster of the page size times the scale under the axis matrix scaled alike.
    int openScaled(const QPSMatrix& inAxis);

    int mScale;
    int mBits = 8;
    // The paint renderers on the buffer: plain, and overprinting (zero components left as they are).
    std::unique_ptr<RenProc> mPlain, mOverprint;
};

class AAPMDeviceOutput : public PMDeviceOutput {
public:
    AAPMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);

    void showpage() override;
    void erasepage(const ClrComp& inColour) override;
    using RasDeviceOutput::erasepage;
    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    const ScanAlClr8* getScanLine(int32_t inRow) override;
    int getAlphaScanLine(int32_t inRow, const int32_t inColumns[2], uint8_t* outRow) override;
    int getRenderLimits(int32_t outX[2], int32_t outY[2]) override;

private:
    // The 4 × 4 reduction over the page colour, once per page.
    void reduce();
    bool mReduced = false;
};
