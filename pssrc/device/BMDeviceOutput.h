// The one-bit raster device: one bit per component on a PageBufferBW, a set bit being ink. Until
// halftones screen the page, a threshold stands in for them: a component inks a pixel when its level
// is below 128 (additive spaces: dark) or at least 128 (subtractive: much ink), and a paint that does
// not ink a component clears its bit, so that white paints over black.
#pragma once

#include <memory>

#include "pssrc/device/RasDeviceOutput.h"
#include "pssrc/raster/RenProc.h"

class PageBufferBW;

// The threshold stand-in for the halftone: spans and one-bit rows set or clear each component's bits
// by the paint colour, and set the alpha bits; colour rows (images) threshold each pixel's own colour
// where its alpha is at least half.
class ThresholdRen : public RenProc {
public:
    explicit ThresholdRen(PageBufferBW* inBuffer);

    void setcolor(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;

private:
    // Pixels x0..x1 of row inY (inside the buffer) take the paint colour.
    void paintRun(int inY, int inX0, int inX1);

    PageBufferBW* mBuffer;
    uint32_t mInk = 0;  // bit p: component p inks
};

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
    std::unique_ptr<ThresholdRen> mRenderer;
};
