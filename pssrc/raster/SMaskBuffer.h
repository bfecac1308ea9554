// One soft mask: a 16-bit mask plane (0..0x8000) of width x height values beside a second area of
// the same size, in one block; flag kLuminosity marks a luminosity mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/raster/AABuffer.h"

class SMaskBuffer : public AABuffer {
public:
    static constexpr int32_t kLuminosity = 0x80;

    // A row of the mask: its number, the dirty columns and its values.
    struct Row {
        int y;
        int x0, x1;
        uint16_t* values;
    };

    SMaskBuffer(const int inSize[2], bool inLuminosity);
    ~SMaskBuffer() override;

    void getInfo(BufferInfo* outInfo) override;
    // Grows the dirty rectangle by the row's span and stores its first alpha plane x 32768 + 0.5;
    // rows outside are ignored.
    void renderalpha(const ScanAlD* inRow) override;
    // Luminosity: all three planes v / 32768; otherwise shape 1 and both alpha planes v / 32768.
    int getalphaD(ScanAlD* ioRow) override;

    // A new mask of the same size and kind; its block is not cleared.
    std::unique_ptr<AABuffer> clone() override { return std::make_unique<SMaskBuffer>(mSize, luminosity()); }
    std::unique_ptr<SMaskBuffer> makeLike(const int inSize[2], bool inLuminosity) const { return std::make_unique<SMaskBuffer>(inSize, inLuminosity); }
    // opacity x shape x 0x8000 + 0.5 (0 without a colour), clamped to 0..0x8000, over the rows
    // and columns given (all without).
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    BufferKind bufferType() const override { return kBufferSMask; }

    bool luminosity() const { return (flags & kLuminosity) != 0; }
    size_t planeBytes() const { return size_t(width) * size_t(height) * 2; }
    // Row inY; false outside.
    bool row(int inY, Row* outRow) const;

private:
    bool inside(int inY) const { return inY >= 0 && inY < height && (flags & kAllPlanes); }
    uint16_t* values(int inY) const { return mBlock + size_t(inY) * size_t(width); }

    int mSize[2];
    uint16_t* mBlock = nullptr;
};
