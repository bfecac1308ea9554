// 1-bit rows: one bit per column, most significant bit first (column x is bit 0x80 >> (x mod 8) of
// byte x / 8). ScanAlBW carries the coverage plane; ScanAlClrBW adds up to 32 component planes of
// bytew bytes each, after the alpha plane in the block. Memory and copies as ScanB.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ScanB.h"

class QPS_EXPORT ScanAlBW : public ScanB {
public:
    int32_t mBytew;  // bytes per plane: (width + 7) / 8
    uint8_t* mData;  // the alpha plane; the start of the block

    // Covering 0..width - 1, no memory.
    explicit ScanAlBW(int inWidth = 0);
    // Width and bytew 0 (call init(width)), the given range, y and alpha plane (not owned).
    ScanAlBW(uint8_t* inData, int inY, int inFirst, int inLast);
    // Shares inSource's alpha plane, without ownership.
    ScanAlBW(const ScanAlBW& inSource);
    // Takes inSource's planes and ownership.
    ScanAlBW(ScanAlBW&& inSource) noexcept;
    // Copies every field and borrows inSource's planes; a block this row owned is freed first.
    ScanAlBW& operator=(const ScanAlBW& inSource);
    ScanAlBW& operator=(ScanAlBW&& inSource) noexcept;
    // Frees the block when the row owns it.
    ~ScanAlBW();

    // Width and bytew (a negative width counts as 0).
    void init(int inWidth);
    // Range, y and alpha plane (not owned; a block the row owned is freed first).
    void init(uint8_t* inData, int inY, int inFirst, int inLast);
    int bytew() const { return mBytew; }
    size_t reqbytes() const;
    // Takes the alpha plane from inBlock; returns the address past it.
    uint8_t* distmem(uint8_t* inBlock);
    uint8_t* basemem() const { return mData; }
    // Nonzero when column inX (not negative) is set.
    int value(int inX) const;
    // Allocates reqbytes() from the pool, owned; throws VMerror on failure, leaving the
    // row without memory.
    void manageMem();
    // Frees an owned block and leaves the row without memory.
    void recycleMem();

protected:
    // Frees the block when owned and clears the ownership bit; pointers are left as they are.
    void releaseMem() { releaseBlock(basemem()); }
    // Before this row's planes are replaced by ones starting at inNewBase.
    void releaseUnless(const uint8_t* inNewBase) { releaseBlockUnless(basemem(), inNewBase); }
    size_t planeBytes() const { return mBytew > 0 ? static_cast<size_t>(mBytew) : 0; }
};

class QPS_EXPORT ScanAlClrBW : public ScanAlBW {
public:
    uint8_t* mPlane[kMaxClrComps];  // component planes, bytew bytes each
    ClrDef mDef;

    // Covering 0..width - 1, no memory, definition zero.
    explicit ScanAlClrBW(int inWidth = 0);
    ScanAlClrBW(const ClrDef& inDef, int inWidth);
    // Shares inSource's alpha plane, without ownership; component planes null.
    ScanAlClrBW(const ScanAlClrBW& inSource);
    ScanAlClrBW(ScanAlClrBW&& inSource) noexcept;
    ScanAlClrBW& operator=(const ScanAlClrBW& inSource);
    ScanAlClrBW& operator=(ScanAlClrBW&& inSource) noexcept;
    ~ScanAlClrBW();

    using ScanAlBW::init;
    // Range and y; the component pointers cleared.
    void init(int inY, int inFirst, int inLast);
    // Width, bytew and definition; with RowAlloc::Yes a block of reqbytes() is allocated, owned.
    void init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc);
    // (count + 1) x bytew, count at most 32.
    size_t reqbytes() const;
    // Alpha then the component planes from inBlock; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    // Component i at inBlock + i x bytew; returns the address past them.
    uint8_t* distmemclr(uint8_t* inBlock);
    void manageMem();
    void recycleMem();
    // Inverts the bits of columns first..last in every component plane; 1.
    int invertclr();
    // Takes inSource's y, range and width and copies the alpha plane (when both have one) and
    // inSource's count planes. 0, with nothing changed, when this row has fewer planes than
    // inSource's count or too few bytes per plane for inSource's last column.
    int copy(const ScanAlClrBW& inSource);
};
