// The page buffer of 16-bit samples, and the buffer of a transparency group: one plane per
// component (0..0xFFFF, at most four) and three alpha planes (0..0x8000): A the shape, B and C
// alpha, C weighing the colours and delivered with 8-bit rows. Rows are erased lazily: a row whose
// valid bit is clear reads as the erase colour (or as the backdrop's row) and is set up when first
// touched, so erasing a page or opening a group costs one bitmap clear. Rows outside the buffer are
// refused (0 or none).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/Clr16.h"
#include "pssrc/pixel/ScanAl16.h"
#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/BitSpans.h"

class PageBuffer16 : public AABuffer {
public:
    static constexpr int kMaxPlanes = 4;

    // Allocates the planes and the cleared row bitmap; kAllPlanes only when all were obtained (a
    // definition of more than four components obtains none).
    PageBuffer16(const int inSize[2], const ClrDef& inDef);
    // Fresh planes of the same size and definition; contents not copied.
    PageBuffer16(const PageBuffer16& inOther);
    ~PageBuffer16() override;

    void getInfo(BufferInfo* outInfo) override;
    // Erases (lazily), then empties the dirty rectangle.
    void resetDirty(const ClrComp* inColour) override;
    // The working 8-bit row on row inY: components (v x 255 + 255) >> 16, alpha the high byte of C.
    ScanAlClr8* getclr8(int inY) override;
    // The caller's columns of its row: components (v x 255 + 255) >> 16, alpha the high byte of C.
    int getclr8(ScanAlClr8* ioRow) override;
    // The 16-bit row on row inY over every column: shape on A, first alpha on C, second on B.
    ScanAlClr16* getclr16(int inY) override;
    // Alpha planes and components over the caller's columns, and the caller's definition.
    int getclr16(ScanAlClr16* ioRow) override;
    int getalphaD(ScanAlD* ioRow) override;
    int getclrD(ScanAlClrD* ioRow) override;
    // A into the caller's shape plane, C into its first alpha plane, B into its second.
    int getalpha16(ScanAl16* ioRow);

    std::unique_ptr<AABuffer> clone() override { return std::make_unique<PageBuffer16>(*this); }
    // The components interleaved in inOrder: 8-bit as (v x 255 + 255) >> 16, 16-bit as stored.
    int getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) override;
    int getScanLine16(int inY, const int inRange[2], const int* inOrder, uint16_t* outRow) override;
    // Plane A as 0..255 and 0..0xFFFF.
    using AABuffer::getAlphaScanBuffer8;
    int getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) override;
    int getAlphaScanBuffer16(int inY, const int inRange[2], uint16_t* outRow) override;
    // Stores the erase colour (none: zero shape, opacity and components) and clears the row bitmap;
    // the ranges are not used, rows being erased when touched.
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    // The fillDirty blend over rows and columns from 0 within inSize (the whole buffer without).
    void compositeBackdrop(const ClrComp& inColour, const int* inSize) override;
    // 4 x 4 reduction in place over the colour's components where nothing was painted.
    void ssreduce(const ClrComp* inColour) override;
    void dirtyDiv4() override;
    BufferKind bufferType() const override { return kBuffer16; }
    // Row (inRow.y - origin y) of this buffer, columns shifted by origin x, lowers the row's alpha
    // planes to plane B where smaller and lends its components; then on to inRenderer.
    void renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) override;
    // The buffer painted as an image through inM then inM2 (nearest sample) as 16-bit rows: shape A,
    // first alpha C, second alpha B, the components as they are. Both slots paint at 16 bits.
    void renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;
    // The same at 4 x 4 supersampling (AASampler16).
    using AABuffer::renbuffer8AA;
    void renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;
    void renbuffer16(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;

    // A new buffer of that size with this buffer's definition (check flags before use).
    std::unique_ptr<PageBuffer16> makeLike(const int inSize[2]) const { return std::make_unique<PageBuffer16>(inSize, clrdef); }
    // Empties the dirty rectangle and clears the row bitmap; keeps inParent as backdrop only when
    // its space and count equal this buffer's.
    void setBackdrop(AABuffer* inParent);
    AABuffer* backdrop() const { return mBackdrop; }
    // Sets up row inY (0 <= inY < height) when it is not valid: from the backdrop's row (its
    // components, plane B its total alpha, A and C 0: nothing painted in the group yet), else from
    // the erase colour (A and B its alpha, C 0).
    void ensureRow(int inY);
    bool rowValid(int inY) const { return bitAt(mValid, inY); }
    // Over the dirty rectangle: components become (C x old + (0x8000 - C) x colour) >> 15 on valid
    // rows, the colour on others; then all three alpha planes full.
    void fillDirty(const ClrComp& inColour);
    // Hands every dirty row, over the dirty columns, to inTarget's 16-bit rendercolor.
    void replay(RenProc* inTarget);

    int components() const { return mComps; }
    uint16_t* plane(int inI, int inY) const { return mPlanes[inI] + size_t(inY) * size_t(width); }
    uint16_t* planeA(int inY) const { return mA + size_t(inY) * size_t(width); }
    uint16_t* planeB(int inY) const { return mB + size_t(inY) * size_t(width); }
    uint16_t* planeC(int inY) const { return mC + size_t(inY) * size_t(width); }
    const Clr16& eraseColour() const { return mErase; }
    bool valid() const { return (flags & kAllPlanes) != 0; }

private:
    void allocate();
    // Row inY (valid, inside) ready for reading.
    bool readable(int inY) {
        if (inY < 0 || inY >= height || !valid()) return false;
        ensureRow(inY);
        return true;
    }
    void blendColour(int inY0, int inY1, int inX0, int inX1, const ClrComp& inColour);
    void markValid(int inY) { setBit(mValid, inY); }
    // Row inY (ready) over x0..x1 into an 8-bit row: alpha the high byte of C, the first inComps
    // components (v x 255 + 255) >> 16.
    void lowerRow(int inY, int inX0, int inX1, int inComps, ScanAlClr8& ioRow) const;
    void renderRows(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale);

    int mComps = 0;
    uint16_t* mPlanes[kMaxPlanes] = {};
    uint16_t* mA = nullptr;
    uint16_t* mB = nullptr;
    uint16_t* mC = nullptr;
    uint8_t* mValid = nullptr;
    Clr16 mErase;
    AABuffer* mBackdrop = nullptr;
    ScanAlClr16 mRow16;
    ScanAlClr8 mRow8;
};
