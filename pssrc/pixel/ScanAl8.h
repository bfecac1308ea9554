// 8-bit rows: alpha 0..128 (128 is full coverage) and components 0..255. ScanAl8 carries the alpha
// plane; ScanAlClr8 adds up to 32 component planes of width bytes each, after the alpha plane in the
// block. The interpreter hands its rendered rows to the host as ScanAlClr8. Memory and copies as
// ScanB.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ScanB.h"

class ClrBlend;
class ClrComp;
class ScanAlBW;
class ScanAl16;

class QPS_EXPORT ScanAl8 : public ScanB {
public:
    uint8_t* mData;  // the alpha plane, 0..128; the start of the block

    // Covering 0..width - 1, no memory.
    explicit ScanAl8(int inWidth = 0);
    // Copies the cover; starts without memory.
    ScanAl8(const ScanAl8& inSource);
    // Takes inSource's planes and ownership.
    ScanAl8(ScanAl8&& inSource) noexcept;
    // Copies every field and borrows inSource's planes; a block this row owned is freed first.
    ScanAl8& operator=(const ScanAl8& inSource);
    ScanAl8& operator=(ScanAl8&& inSource) noexcept;
    // Frees the block when the row owns it.
    ~ScanAl8();

    size_t reqbytes() const { return columns(); }
    uint8_t* distmem(uint8_t* inBlock);
    uint8_t* basemem() const { return mData; }
    // Allocates reqbytes() from the pool, owned; throws VMerror on failure, leaving the
    // row without memory.
    void manageMem();

    // Over first..last: the blend's alpha8.
    void setalpha(const ClrBlend& inBlend);
    // Over first..last: the high byte of inSource's second alpha plane.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: inValue where inSource's bit is set, else 0.
    void setalpha(const ScanAlBW* inSource, int inValue);

protected:
    void releaseMem() { releaseBlock(basemem()); }
    void releaseUnless(const uint8_t* inNewBase) { releaseBlockUnless(basemem(), inNewBase); }
};

class QPS_EXPORT ScanAlClr8 : public ScanAl8 {
public:
    uint8_t* mPlane[kMaxClrComps];  // component planes, width bytes each
    ClrDef mDef;

    // Covering 0..width - 1 (an empty row by default), definition zero, no memory.
    explicit ScanAlClr8(int inWidth = 0);
    ScanAlClr8(const ClrDef& inDef, int inWidth);
    // Copies the cover and definition; starts without memory.
    ScanAlClr8(const ScanAlClr8& inSource);
    ScanAlClr8(ScanAlClr8&& inSource) noexcept;
    ScanAlClr8& operator=(const ScanAlClr8& inSource);
    ScanAlClr8& operator=(ScanAlClr8&& inSource) noexcept;
    ~ScanAlClr8();

    // Range and y; the component pointers cleared.
    void init(int inY, int inFirst, int inLast);
    // Width and definition; with RowAlloc::Yes a block of reqbytes() is allocated, owned.
    void init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc);
    // width x (count + 1), count at most 32.
    size_t reqbytes() const;
    // Alpha then the component planes from inBlock; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    // Component i at inBlock + i x width; returns the address past them. The graphics library
    // points mData at its own block and calls this with the block plus the width.
    uint8_t* distmemclr(uint8_t* inBlock);
    void manageMem();

    // The definition of inColour, alpha from its blend, then setcoloronly.
    void setcolor(const ClrComp& inColour);
    // The definition of inColour; each of count planes over first..last is the component x 255,
    // truncated into 0..255.
    void setcoloronly(const ClrComp& inColour);
    // Takes inSource's y, range and width and copies the alpha and inSource's count planes over its
    // first..last; the definition is not copied. 0, with nothing changed, when this row's width is
    // below inSource's last + 1, inSource's first is negative, or this row has fewer planes than
    // inSource's count.
    int copy(const ScanAlClr8& inSource);
    // Reverses columns first..last in the alpha and every component plane.
    void reverse();
    // DeviceCMYK only: planes 0..2 become 255 - min(255, c + k); the definition becomes DeviceRGB.
    // Like rgb2cmyk, nothing happens when the row has no fourth plane.
    void cmyk2rgb();
    // DeviceRGB only: planes 0..2 become 255 - value and plane 3 becomes 0; the definition becomes
    // DeviceCMYK.
    void rgb2cmyk();
};
