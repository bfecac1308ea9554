// The one-bit raster device for pages with transparency: paint is composited in sixteen bits as on
// TRDeviceOutput (the page level keeps a sixteen-bit buffer of its own), and every pixel the page level
// takes is screened from its composited value by the halftone in force into the one-bit page, which
// is what the host reads. Paint inside a group reaches the one-bit page when the group is composited
// at page level.
//
// Counted as every device. One thread.
#pragma once

#include <memory>

#include "pssrc/device/TRDeviceOutput.h"
#include "pssrc/screen/Halftone.h"

class TPMDeviceOutput : public TRDeviceOutput {
public:
    TPMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);
    ~TPMDeviceOutput() override;

    // Both pages erased to the colour.
    void erasepage(const ClrComp& inColour) override;
    using RasDeviceOutput::erasepage;
    // Packed bits of the one-bit page, as the one-bit device delivers them.
    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    // The sixteen-bit page level's row, as eight-bit colour.
    const ScanAlClr8* getScanLine(int32_t inRow) override;
    int getRenderLimits(int32_t outX[2], int32_t outY[2]) override;
    // One-bit glyph rasters, as the one-bit page paints them from the cache.
    Ref<DeviceOutput> makeCacheDevice(const CharMetrics& inMetrics, const ClrDef& inDef, int inFlags,
                                      int64_t inByteLimit) override;

protected:
    RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) override;
    // The one-bit page; the sixteen-bit page level is made beside it.
    AABuffer* makeRasterBuffer(const int inSize[2]) override;
    PageBuffer16* pageLevel() const override { return mPageLevel.get(); }
    RenProc* levelTarget(int inLevel, PageBuffer16* inBuffer) override;

private:
    class ScreenStage;

    std::unique_ptr<PageBuffer16> mPageLevel;
    std::unique_ptr<ScreenStage> mScreen;
    Ref<Halftone> mDefault;
    Ref<Halftone> mActive;  // the halftone of the paint under way
};
