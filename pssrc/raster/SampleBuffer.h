// Packed image samples of 1, 2, 4 or 8 bits, one plane per component (at most four), painted
// through an image-to-device mapping (nearest sample). Rows of (bits x width + 7) / 8 bytes hold
// the samples from the most significant bit; an optional mask plane of the same geometry holds a
// per-pixel alpha sample. Planes are not cleared when made.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/raster/AABuffer.h"

class ScanAlClr8;
struct PixelStepper;

// A lookup for each component, indexed by the raw sample (0..2^bits - 1), and the definition of
// the rows it gives.
struct SampleLookup {
    ClrDef def;
    const uint8_t* plane[4] = {nullptr, nullptr, nullptr, nullptr};  // 256 entries each
};

class SampleBuffer : public AABuffer {
public:
    static constexpr int kMaxPlanes = 4;
    static constexpr int kMaskPlane = 4;  // constructor flag: a mask plane

    // Bits other than 1, 2, 4 and 8, or more than four components, obtain no planes.
    SampleBuffer(const int inSize[2], const ClrDef& inDef, int inBits, int inFlags);
    // Shares inOther's planes without owning them: the copy must not outlive inOther.
    SampleBuffer(const SampleBuffer& inOther);
    ~SampleBuffer() override;

    std::unique_ptr<AABuffer> clone() override { return std::make_unique<SampleBuffer>(*this); }
    // Zeroes the sample planes (the mask plane is kept).
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    BufferKind bufferType() const override { return kBufferSample; }
    // The samples through inImage then inDevice into inTarget as 8-bit colour rows: alpha the mask
    // sample (128 without a mask), components the raw samples.
    void renbuffer8(const QPSMatrix& inImage, const QPSMatrix& inDevice, RenProc* inTarget) override;
    // The same supersampled 4 x 4, each component through the lookup; rows in the lookup's definition.
    using AABuffer::renbuffer8AA;
    void renbuffer8AA(const QPSMatrix& inImage, const QPSMatrix& inDevice, const SampleLookup& inLookup,
                      RenProc* inTarget) override;

    // 8-bit one-component buffers: each mask byte 0 where the sample lies within inRange (low,
    // high), else 128. The count of samples; 0 for any other buffer, nothing changed.
    int applyColorKey(const int* inRange) override;
    // Columns first..last of ioRow from the samples the stepper visits (alpha the mask sample or 128;
    // components through the lookup when one is given).
    void fetchRow(ScanAlClr8* ioRow, const SampleLookup* inLookup, PixelStepper* ioStepper) const;

    int components() const { return mComps; }
    int rowBytesOf() const { return mRowBytes; }
    uint8_t* plane(int inI) const { return inI >= 0 && inI < mComps ? mPlanes[inI] : nullptr; }
    uint8_t* maskPlane() const { return mMask; }
    bool valid() const { return (flags & kAllPlanes) != 0; }

private:
    // Sample (x, y) of a plane, raw; the caller keeps x and y within the buffer.
    int sample(const uint8_t* inPlane, int inX, int inY) const;
    template <class Emit>
    void paint(const QPSMatrix& inImage, const QPSMatrix& inDevice, RenProc* inTarget, int inScale, Emit inEmit);

    int mComps = 0;
    int mRowBytes = 0;
    int mShift = 0;  // samples per byte as a shift: 3 for 1 bit .. 0 for 8 bits
    uint8_t* mPlanes[kMaxPlanes] = {};
    uint8_t* mMask = nullptr;
};
