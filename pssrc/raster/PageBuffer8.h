// The page buffer of 8-bit samples: an alpha plane (0..128) and one plane per colour component
// (0..255, at most four), each height × width bytes, owned by the buffer. Painting operations widen
// the dirty rectangle; rows outside the buffer are ignored (reads answer 0 or none) and spans and
// rows are cut to its columns. Rows are erased lazily: a whole-buffer erase stores the colour and
// clears the row bitmap, a row whose bit is clear reads as that colour and is set up when first
// painted, so a page nothing touches costs neither the erase nor its memory. A fresh buffer reads
// as zero. The alpha plane is kept only while some pixel may be less than opaque: a whole-buffer
// erase to an opaque colour frees it, every alpha then reads 128 and painting keeps it so (rows
// handed out by getclr8 share one row of 128s, which writers leave as it is: compositing over full
// alpha gives full alpha); an erase to any other colour, or a call for the raw plane, brings it back.
// The paint colour comes from setcolor; its mask selects the planes painted by spans and coverage
// rows (colour rows write every plane).
#pragma once

#include <cstdint>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/AABuffer.h"
#include "pssrc/raster/BitSpans.h"
#include "pssrc/raster/Clr8.h"

class PageBuffer8 : public AABuffer {
public:
    static constexpr int kMaxPlanes = 4;

    // Allocates the planes; flags kOwnsPlanes | kAllPlanes only when every plane was obtained (a
    // definition of more than four components obtains none).
    PageBuffer8(const int inSize[2], const ClrDef& inDef);
    // Fresh planes of the same size; the contents are not copied.
    PageBuffer8(const PageBuffer8& inOther);
    ~PageBuffer8() override;

    void setcolor(const ClrComp* inColour) override;
    void getInfo(BufferInfo* outInfo) override;
    // Erases the dirty rectangle to the colour, then empties it.
    void resetDirty(const ClrComp* inColour) override;
    void renderspans(const SpanBatch* inBatch) override;
    void renderbwal(const ScanAlBW* inRow) override;
    void renderalpha(const ScanAl8* inRow) override;
    void renderalpha(const ScanAl16* inRow) override;
    void renderalpha(const ScanAlD* inRow) override;
    void rendercolor(const ScanAlClr8* inRow) override;
    void rendercolor(const ScanAlClr16* inRow) override;
    void rendercolor(const ScanAlClrD* inRow) override;
    // Copies alpha and components of the row's y over its first..last into it.
    int getclr8(ScanAlClr8* ioRow) override;
    // The working row pointed at row inY (no copy), valid until the next call; none outside.
    ScanAlClr8* getclr8(int inY) override;
    // The same for reading only: a row nothing painted is not set up, it reads the erase colour's.
    const ScanAlClr8* readRow(int inY);
    int getclr16(ScanAlClr16* ioRow) override;
    int getalphaD(ScanAlD* ioRow) override;
    int getclrD(ScanAlClrD* ioRow) override;
    PageBuffer8* pageBuffer8() override { return this; }

    std::unique_ptr<AABuffer> clone() override { return std::make_unique<PageBuffer8>(*this); }
    int getScanLine(int inY, const int inRange[2], const int* inOrder, uint8_t* outRow) override;
    using AABuffer::getAlphaScanBuffer8;
    int getAlphaScanBuffer8(int inY, const int inRange[2], uint8_t* outRow) override;
    void erase(const ClrComp* inColour, const int* inRows, const int* inCols) override;
    void compositeBackdrop(const ClrComp& inColour, const int* inSize) override;
    void ssreduce(const ClrComp* inColour) override;
    void dirtyDiv4() override;
    BufferKind bufferType() const override { return kBuffer8; }
    // Row (inRow.y - origin y) of this buffer, columns shifted by origin x: the row's three alpha
    // planes lowered to this alpha x 256 where smaller, its components this buffer's x 257; then on
    // to inRenderer (as coverage when the buffer has no components).
    void renclrspan(const int inOrigin[2], const int inRange[2], const ScanAlClr16* inRow, RenProc* inRenderer) override;
    void renbuffer8(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;
    using AABuffer::renbuffer8AA;
    void renbuffer8AA(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer) override;

    // A new buffer of that size with this buffer's definition (check flags before use).
    std::unique_ptr<PageBuffer8> makeLike(const int inSize[2]) const { return std::make_unique<PageBuffer8>(inSize, clrdef); }
    // The raw planes, every row set up first; the alpha plane is made when the buffer has none.
    uint8_t* plane(int inI) const {
        settleRows();
        return inI >= 0 && inI < kMaxPlanes ? mPlanes[inI] : nullptr;
    }
    uint8_t* alphaPlane() const {
        if (!mAlpha) makeAlphaPlane();
        settleRows();
        mClearOutsideDirty = false;  // the caller may write alpha anywhere
        return mAlpha;
    }
    // Every alpha outside the dirty rectangle reads 0: a fresh buffer, or one erased whole to a
    // clear colour, that neither a part erase nor raw plane access made otherwise since.
    bool clearOutsideDirty() const { return mClearOutsideDirty; }
    int components() const { return mComps; }
    // Every pixel is opaque (no alpha plane is kept); compositing components over them keeps it so.
    bool opaque() const { return !mAlpha; }
    // Row inY (inside a buffer with all its planes) of plane inP, set up to be painted.
    uint8_t* paintRow(int inP, int inY) {
        ensureRow(inY);
        return mPlanes[inP] + size_t(inY) * rowBytes;
    }
    // Copies alpha of the row's y over its first..last into an 8-bit row; 0 outside.
    int getAlphaRow(ScanAl8* ioRow) const;
    // The same as alpha x 256 into the three planes of a 16-bit row.
    int getAlphaRow16(ScanAl16* ioRow) const;
    // Row inY (inside the buffer, which has all its planes) for reading, valid until the buffer is
    // next changed: the stored row, or the erase colour's row when not set up (or opaque).
    const uint8_t* alphaRow(int inY) const {
        return mAlpha && rowValid(inY) ? mAlpha + size_t(inY) * rowBytes : mErased;
    }
    // The bytes that can be read from alphaRow(inY) on: its own and those of the rows stored after it
    // (what they hold is not the row's).
    size_t alphaRowRoom(int inY) const {
        return mAlpha && rowValid(inY) ? size_t(height - inY) * rowBytes : size_t(width);
    }
    const uint8_t* planeRow(int inP, int inY) const {
        return rowValid(inY) ? mPlanes[inP] + size_t(inY) * rowBytes : mErased + size_t(inP + 1) * rowBytes;
    }

private:
    void allocate();
    bool rowValid(int inY) const { return bitAt(mValid, inY); }
    // Sets up row inY (inside the buffer) from the erase colour when it is not valid.
    void ensureRow(int inY) const {
        if (!rowValid(inY)) eraseRow(inY);
    }
    // Setting rows up, or giving an opaque buffer its alpha plane (rows already set up hold 128
    // throughout), changes nothing a reader sees, so these count as const.
    void makeAlphaPlane() const;
    void eraseRow(int inY) const;
    void settleRows() const;
    // Columns of a span cut to the buffer: false when nothing is left.
    bool cutColumns(int* ioX0, int* ioX1) const;
    // A row inside the buffer with something left after the cut: its columns, the dirty rectangle
    // widened by them.
    bool rowToPaint(const ScanB& inRow, int* outX0, int* outX1);
    // Paints columns x0..x1 of row y under coverage e (0..128) with the paint colour.
    void paintCoverage(int inY, int inX0, int inX1, const uint8_t* inCoverage, int inConstant);
    // The same under a 16-bit coverage (0..0x8000) for the planes and an 8-bit one for the alpha.
    template <class Cover16, class Cover8>
    void paintScaled(int inY, int inX0, int inX1, Cover16 inCover16, Cover8 inCover8);
    // Composites a colour row: every plane (up to inComps) takes inComponent(p, x) under inAlpha(x).
    template <class Alpha, class Component>
    void compositeRow(int inY, int inX0, int inX1, int inComps, Alpha inAlpha, Component inComponent);
    void renderRows(const QPSMatrix& inM, const QPSMatrix& inM2, RenProc* inRenderer, int inScale);

    mutable uint8_t* mAlpha = nullptr;  // none while every pixel is opaque
    uint8_t* mPlanes[kMaxPlanes] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* mValid = nullptr;   // a bit per row, set once the row holds its samples
    uint8_t* mErased = nullptr;  // one row of alpha, then one per plane, in the erase colour
    mutable bool mAllValid = false;
    mutable bool mClearOutsideDirty = true;
    Clr8 mErase;
    int mComps = 0;
    Clr8 mPaint;
    ScanAlClr8 mRow;
};
