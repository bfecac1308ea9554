// A raster the interpreter paints into: a render procedure that is also a store of pixels, with a
// size, a sample depth, a colour definition and a dirty rectangle (the pixels painted since the last
// resetDirty; empty is x0 = width, y0 = height, x1 = y1 = 0). Page buffers, glyph and form caches,
// soft masks and groups are AABuffers. The operations a kind of buffer cannot perform report STUBBED
// (file "pssrc\aabuffer") and answer 0. A buffer belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/raster/RenProc.h"

class QPSMatrix;
struct SampleLookup;

// The kinds of buffer (bufferType).
enum BufferKind : int32_t {
    kBufferBase = 0,
    kBufferBW = 2,
    kBuffer8 = 3,
    kBufferSample = 4,
    kBuffer16 = 5,
    kBufferSMask = 7,
};

class AABuffer : public RenProc {
public:
    static constexpr int32_t kOwnsPlanes = 1;
    static constexpr int32_t kAllPlanes = 2;  // every plane was obtained

    int32_t width, height;
    int32_t rowBytes = 0;
    int32_t bits;
    int32_t flags;
    int32_t dirtyX0, dirtyX1, dirtyY0, dirtyY1;
    ClrDef clrdef;
    uint8_t* data = nullptr;  // the block a buffer over the caller's memory describes

    AABuffer(const int inSize[2], const ClrDef& inDef, int inBits, int inFlags);
    // A buffer over a block of samples the caller holds (kept in data, never freed by the base): no
    // colour definition, rowBytes (bits x width + 7) / 8, the dirty rectangle empty.
    AABuffer(int inWidth, int inHeight, uint8_t* inData, int inBits, int inFlags);
    // The size, depth, flags, dirty rectangle and definition of inOther (no pixels).
    AABuffer(const AABuffer& inOther);

    // The first eight fields; flags and rowBytes are the subclass's.
    void getInfo(BufferInfo* outInfo) override;
    void resetDirty(const ClrComp* inColour) override { emptyDirty(); }
    void addDirtySpan(int inY, int inX0, int inX1) override;

    // The buffer operations, in their fixed order. Those a kind of buffer cannot perform report
    // STUBBED and answer 0 or none; the others do nothing in the base unless said.

    // A new buffer like this one: same size, flags, dirty rectangle and definition, no pixels.
    virtual std::unique_ptr<AABuffer> clone();
    // Row inY, columns inRange[0]..inRange[1], packed one bit per component, most significant bit
    // first, in the component order inOrder (one index per component) into outRow: nonzero on success.
    virtual int getScanLineBW(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) { return 0; }
    // The same with 8-bit components interleaved.
    virtual int getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow);
    // The same as 16-bit values 0..0xFFFF.
    virtual int getScanLine16(int inY, const int inRange[2], const int* inOrder, uint16_t* outRow) { return 0; }
    // The whole alpha plane at 8 bits; no buffer keeps one in this form (STUBBED).
    virtual uint8_t* getAlphaScanBuffer8();
    // Alpha of row inY over the range as 0..255.
    virtual int getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow);
    // Alpha of row inY over the range as 0..0xFFFF.
    virtual int getAlphaScanBuffer16(int inY, const int inRange[2], uint16_t* outRow);
    // Every pixel of rows inRows[0]..[1] and columns inCols[0]..[1] (all when null) set to the colour
    // (null: components 255, alpha 0).
    virtual void erase(const ClrComp* inColour, const int* inRows, const int* inCols) {}
    // The buffer composited over a colour within the size from (0, 0) (the whole buffer when null).
    virtual void compositeBackdrop(const ClrComp& inColour, const int* inSize) {}
    // Masks the samples within the key range {low, high}; the count changed, 0 in the base.
    virtual int applyColorKey(const int* inRange) { return 0; }
    // The page held at 4 × 4 reduced in place to device pixels, over the colour.
    virtual void ssreduce(const ClrComp* inColour);
    // Reductions of a glyph raster into the glyph cache's form; no buffer performs them (STUBBED).
    virtual void ssreduce2char();
    virtual void reduce2char();
    virtual void reduce2whitechar();
    virtual void dirtyDiv4();
    virtual BufferKind bufferType() const { return kBufferBase; }
    // Row inRow (16-bit) placed at inOrigin into this buffer's renderer.
    virtual void renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer);
    // The buffer painted as an image through inM then inM2 into inRenderer (nearest sample).
    virtual void renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer);
    // The same at 4 × 4 supersampling, each component through the lookup.
    virtual void renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, const SampleLookup& inLookup,
                              RenProc* inRenderer);
    // The same at 4 × 4 supersampling; the base paints without it.
    virtual void renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) {
        renbuffer8(inM, inM2, inRenderer);
    }
    // The buffer painted as an image in 16-bit rows.
    virtual void renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer);

    // Widens the dirty rectangle, each bound clamped to the buffer.
    void addDirty(int inX0, int inY0, int inX1, int inY1);
    // Widens it by a rectangle {x0, x1, y0, y1}.
    void addDirtyRect(const int inRect[4]) { addDirty(inRect[0], inRect[2], inRect[1], inRect[3]); }
    void emptyDirty();
    bool dirtyEmpty() const { return dirtyX1 < dirtyX0 || dirtyY1 < dirtyY0; }
};

// A page buffer of the given depth: 8 gives a PageBuffer8, 16 a PageBuffer16; none for any other
// depth or when its planes cannot all be obtained. The caller owns the result.
AABuffer* makePageBuffer(const ClrDef& inDef, const int inSize[2], int inBits);
// A one-bit buffer (PageBufferBW), with an alpha plane when asked; none when its planes cannot all
// be obtained. The caller owns the result.
AABuffer* makeDeviceBuffer(const ClrDef& inDef, const int inSize[2], bool inWithAlpha);
// The bytes of an 8-bit page: (components + 2) × width × height; of a 1-bit page:
// (((width + 7) / 8 × 8) × height / 8) × (components + 1). Computed in 64 bits.
int64_t pageBytes8(const ClrDef& inDef, const int inSize[2]);
int64_t pageBytes1(const ClrDef& inDef, const int inSize[2]);
