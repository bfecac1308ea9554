// The one-bit raster device: one bit per component on a PageBufferBW, a set bit being ink. Paint is
// screened by the graphics state's halftone (without one, the default ordered screen), which sets
// and clears each component's bits, so that white paints over black.
#pragma once

#include "pssrc/device/RasDeviceOutput.h"
#include "pssrc/device/Halftone.h"

class BMDeviceOutput : public RasDeviceOutput {
public:
    BMDeviceOutput(PSContext* inCtx, ClrDef inClrDef, const int inPageSize[2], const uint8_t* inOrder);
    ~BMDeviceOutput() override;

    // The one-bit buffer of the page size under the axis matrix, with an alpha plane when asked.
    int open(const QPSMatrix& inAxis) override;
    // Packed bits, most significant first, of bytes x0 / 8 through x1 / 8 (one component).
    int getScanLine(int32_t inRow, const int32_t inColumns[2], const int* inOrder, uint8_t* outRow) override;
    // No row of its own: null.
    using RasDeviceOutput::getScanLine;
    int bitsPerComponent() override { return 1; }

protected:
    RenProc* deviceRenderer(const ClrComp& inColour, const DevGState* inGState, int inWhich) override;

private:
    Ref<Halftone> mDefault;
    Ref<Halftone> mActive;  // the halftone of the paint under way
};
