// 16-bit rows: three alpha planes 0..0x8000 (0x8000 is full) and components 0..0xFFFF. The alpha
// planes are the shape, the first alpha (group alpha: what was painted into a group itself) and the
// second alpha (total alpha: everything composited so far); filling from a blend puts the shape into
// the shape plane and shape x opacity into both alpha planes. In the block they lie shape, first,
// second (2 x width bytes each), then ScanAlClr16's component planes. Memory and copies as ScanB.h
// says. Conversions into 16 bits clamp to the scale; nothing wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ScanB.h"

class ClrBlend;
class ClrComp;
class ScanAl8;
class ScanAlD;
class ScanAlClr8;
class ScanAlClrD;

class QPS_EXPORT ScanAl16 : public ScanB {
public:
    uint16_t* mAlpha2;  // second alpha plane (total alpha)
    uint16_t* mAlpha1;  // first alpha plane (group alpha)
    uint16_t* mShape;   // shape plane; the start of the block

    // Covering 0..width - 1, no memory.
    explicit ScanAl16(int inWidth = 0);
    // Copies the cover; starts without memory.
    ScanAl16(const ScanAl16& inSource);
    // Takes inSource's planes and ownership.
    ScanAl16(ScanAl16&& inSource) noexcept;
    // Copies every field and borrows inSource's planes; a block this row owned is freed first.
    ScanAl16& operator=(const ScanAl16& inSource);
    ScanAl16& operator=(ScanAl16&& inSource) noexcept;
    // Frees the block when the row owns it.
    ~ScanAl16();

    size_t reqbytes() const { return 6 * columns(); }
    // The three alpha planes from inBlock (2-byte aligned); returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    uint8_t* basemem() const { return reinterpret_cast<uint8_t*>(mShape); }
    // Allocates reqbytes() from the pool, owned; throws VMerror on failure, leaving the
    // row without memory.
    void manageMem();

    // Over first..last: shape plane the blend's shape16, both alpha planes its alpha16.
    void setalpha(const ClrBlend& inBlend);
    // Over inSource's first..last: all three planes inSource's alpha << 8.
    void setalpha(const ScanAl8* inSource);
    // Over first..last: the three planes copied.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: each plane inSource's value x 32768 truncated, clamped to 0..0x8000.
    void setalpha(const ScanAlD* inSource);

protected:
    void releaseMem() { releaseBlock(basemem()); }
    void releaseUnless(const uint8_t* inNewBase) { releaseBlockUnless(basemem(), inNewBase); }
    void clearAlphaPlanes() { mAlpha2 = mAlpha1 = mShape = nullptr; }
};

class QPS_EXPORT ScanAlClr16 : public ScanAl16 {
public:
    uint16_t* mPlane[kMaxClrComps];  // component planes, 2 x width bytes each
    ClrDef mDef;

    // Covering 0..width - 1 (an empty row by default), definition zero, no memory.
    explicit ScanAlClr16(int inWidth = 0);
    ScanAlClr16(const ClrDef& inDef, int inWidth);
    // Copies the cover and definition; starts without memory.
    ScanAlClr16(const ScanAlClr16& inSource);
    ScanAlClr16(ScanAlClr16&& inSource) noexcept;
    ScanAlClr16& operator=(const ScanAlClr16& inSource);
    ScanAlClr16& operator=(ScanAlClr16&& inSource) noexcept;
    ~ScanAlClr16();

    // Width and definition; with RowAlloc::Yes a block of reqbytes() is allocated, owned.
    void init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc);
    // (count + 3) x width x 2, count at most 32.
    size_t reqbytes() const;
    // The alpha planes then the component planes from inBlock; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    // Component i at inBlock + i x 2 x width; returns the address past them.
    uint8_t* distmemclr(uint8_t* inBlock);
    void manageMem();

    using ScanAl16::setalpha;
    // The definition of inColour, alpha from its blend, then setcoloronly.
    void setcolor(const ClrComp& inColour);
    // This row's count planes over first..last = inSource's byte x 257 (definition kept); then
    // the alpha planes from inSource's alpha << 8 over inSource's first..last.
    void setcolor(const ScanAlClr8* inSource);
    // setalpha from inSource, then setcoloronly.
    void setcolor(const ScanAlClr16* inSource);
    void setcolor(const ScanAlClrD* inSource);
    // The definition of inColour; each of count planes over first..last is the component
    // x 65535 + 0.5 truncated, clamped to 0..0xFFFF.
    void setcoloronly(const ClrComp& inColour);
    // inSource's definition; its count planes copied over first..last.
    void setcoloronly(const ScanAlClr16* inSource);
    // inSource's definition; its values x 65535 truncated, clamped to 0..0xFFFF, over first..last.
    void setcoloronly(const ScanAlClrD* inSource);
    // Count planes over first..last become 0xFFFF - value.
    void invertclr();
    // outRow takes this definition, this row's alpha planes (over outRow's first..last) and the
    // inverted components (over this row's first..last).
    void invertclr(ScanAlClr16* outRow) const;
    // DeviceCMYK only: planes 0..2 become 0xFFFF - min(0xFFFF, c + k), the k plane stays; the
    // definition becomes DeviceRGB.
    void cmyk2rgb();
    // DeviceRGB only: planes 0..2 become 0xFFFF - value, plane 3 becomes 0; the definition becomes
    // DeviceCMYK. Nothing happens when the target has no fourth plane.
    void rgb2cmyk();
    void rgb2cmyk(ScanAlClr16* outRow) const;
    // Reverses columns first..last in the three alpha planes and every component plane.
    void reverse();
};
