// The buffer of one bit per sample: the page of the one-bit devices, the clip mask of every raster
// device and the raster of one-bit glyphs, images and stencil masks. One bit plane per component
// and, when asked for, an alpha (coverage) plane; pixel x of row y is bit 0x80 >> (x mod 8) of byte
// y x bytesPerRow + x / 8, a set bit being ink (alpha: covered). Planes are not cleared when made:
// erase first. Rows outside the buffer are refused (0 or none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ScanAlBW.h"
#include "pssrc/raster/AABuffer.h"

class PageBufferBW : public AABuffer {
public:
    static constexpr int kMaxPlanes = kMaxClrComps;

    // Allocates one plane per component (at most 32) and the alpha plane when asked; kAllPlanes
    // only when every plane was obtained.
    PageBufferBW(const int inSize[2], const ClrDef& inDef, bool inWithAlpha);
    // The same geometry with fresh planes (contents not copied), an alpha plane when inOther has one.
    PageBufferBW(const PageBufferBW& inOther);
    ~PageBufferBW() override;

    // Clears the dirty rows in every plane, then empties the dirty rectangle.
    void resetDirty(const ClrComp* inColour) override;
    // The row view on row inY (range the dirty columns); none outside.
    ScanAlClrBW* getbw(int inY) override;
    // Alpha 128 where the alpha bit is set, else 0 (128 throughout without an alpha plane);
    // components 255 where set, else 0. 0 for a row outside.
    int getclr8(ScanAlClr8* ioRow) override;

    std::unique_ptr<AABuffer> clone() override { return std::make_unique<PageBufferBW>(*this); }
    // One component: the plane's bytes x0 / 8 through x1 / 8. Several: each pixel's component bits
    // in inOrder, packed from the first destination bit.
    int getScanLineBW(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) override;
    // The alpha plane's bytes x0 / 8 through x1 / 8; 0 without an alpha plane.
    using AABuffer::getAlphaScanBuffer8;
    int getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) override;
    // Clears every plane over the rows given (all without); the colour is not used.
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    BufferKind bufferType() const override { return kBufferBW; }
    // Columns x0..x1 of the row masked by this buffer placed at inOrigin, on to inRenderer.
    void renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) override;
    // The buffer painted as a one-bit image through inM then inM2 (nearest sample) as 8-bit rows.
    void renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;
    // The same supersampled 4 x 4 (inM2 scaled by 4, translation included).
    using AABuffer::renbuffer8AA;
    void renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;
    // The same as 16-bit rows.
    void renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;

    // Key {0, 0}: the alpha plane becomes a copy of the first plane; {1, 1}: its inverse, so that
    // samples equal to the key are masked. The count of bytes written; 0 for any other key or
    // without an alpha plane or a component plane.
    int applyColorKey(const int* inRange) override;
    // Inverts every alpha byte; the count of bytes, 0 without an alpha plane.
    size_t invertAlpha();

    int components() const { return mComps; }
    int bytesPerRow() const { return mBytesPerRow; }
    size_t planeBytes() const { return mPlaneBytes; }
    uint8_t* plane(int inI) const { return inI >= 0 && inI < mComps ? mPlanes[inI] : nullptr; }
    uint8_t* alphaPlane() const { return mAlpha; }
    // The plane that says where the buffer as a one-bit mask is set: its alpha plane (-1), else its first
    // plane (0); -2 when it has neither.
    int maskPlane() const { return mAlpha ? -1 : mComps > 0 ? 0 : -2; }
    // Row inY of a plane (the alpha plane for -1); the caller keeps inY within the buffer.
    uint8_t* row(int inPlane, int inY) const {
        return (inPlane < 0 ? mAlpha : mPlanes[inPlane]) + size_t(inY) * size_t(mBytesPerRow);
    }
    bool valid() const { return (flags & kAllPlanes) != 0; }
    // Sets bits x0..x1 of row y in the alpha plane and every component plane and widens the dirty
    // rectangle; the caller keeps the span within the buffer.
    void markSpan(int inY, int inX0, int inX1);

private:
    void allocate(bool inWithAlpha);
    template <class Row>
    void paintImage(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale);

    int mComps = 0;
    int mBytesPerRow = 0;
    size_t mPlaneBytes = 0;
    uint8_t* mPlanes[kMaxPlanes] = {};
    uint8_t* mAlpha = nullptr;
    ScanAlClrBW mView;
};
