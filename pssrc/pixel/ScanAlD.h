// Double rows: three alpha planes 0..1 and components 0..1. The alpha planes are declared and laid
// out shape, first alpha (group alpha), second alpha (total alpha), 8 x width bytes each, then
// ScanAlClrD's component planes. Memory and copies as ScanB.h says.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ScanB.h"

class ClrComp;
class ScanAl8;
class ScanAl16;
class ScanAlClr8;
class ScanAlClr16;

class QPS_EXPORT ScanAlD : public ScanB {
public:
    double* mShape;   // shape plane; the start of the block
    double* mAlpha1;  // first alpha plane (group alpha)
    double* mAlpha2;  // second alpha plane (total alpha)

    // Covering 0..width - 1, no memory.
    explicit ScanAlD(int inWidth = 0);
    // Copies the cover; starts without memory.
    ScanAlD(const ScanAlD& inSource);
    // Takes inSource's planes and ownership.
    ScanAlD(ScanAlD&& inSource) noexcept;
    // Copies every field and borrows inSource's planes; a block this row owned is freed first.
    ScanAlD& operator=(const ScanAlD& inSource);
    ScanAlD& operator=(ScanAlD&& inSource) noexcept;
    // Frees the block when the row owns it (ending a ScanAlClrD too).
    ~ScanAlD();

    size_t reqbytes() const { return 24 * columns(); }
    // The three alpha planes from inBlock (8-byte aligned); returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    uint8_t* basemem() const { return reinterpret_cast<uint8_t*>(mShape); }
    // Allocates reqbytes() from the pool, owned; throws VMerror on failure, leaving the
    // row without memory.
    void manageMem();

    // Over first..last: shape plane the colour's shape, both alpha planes shape x opacity.
    void setalpha(const ClrComp& inColour);
    // Over inSource's first..last: all three planes inSource's alpha / 128.
    void setalpha(const ScanAl8* inSource);
    // Over first..last: each plane inSource's value / 32768.
    void setalpha(const ScanAl16* inSource);
    // Over first..last: the three planes copied.
    void setalpha(const ScanAlD* inSource);

protected:
    void releaseMem() { releaseBlock(basemem()); }
    void releaseUnless(const uint8_t* inNewBase) { releaseBlockUnless(basemem(), inNewBase); }
    void clearAlphaPlanes() { mShape = mAlpha1 = mAlpha2 = nullptr; }
};

class QPS_EXPORT ScanAlClrD : public ScanAlD {
public:
    double* mPlane[kMaxClrComps];  // component planes, 8 x width bytes each
    ClrDef mDef;

    // Covering 0..width - 1 (an empty row by default), definition zero, no memory.
    explicit ScanAlClrD(int inWidth = 0);
    ScanAlClrD(const ClrDef& inDef, int inWidth);
    // Copies the cover and definition and shares inSource's component planes; no alpha planes.
    ScanAlClrD(const ScanAlClrD& inSource);
    ScanAlClrD(ScanAlClrD&& inSource) noexcept;
    ScanAlClrD& operator=(const ScanAlClrD& inSource);
    ScanAlClrD& operator=(ScanAlClrD&& inSource) noexcept;
    ~ScanAlClrD();

    // Width and definition only.
    void init(const ClrDef& inDef, int inWidth);
    // (count + 3) x width x 8, count at most 32; 0 for a negative width.
    static size_t reqbytes(int inCount, int inWidth);
    size_t reqbytes() const { return reqbytes(mDef.ncomp(), mWidth); }
    // The alpha planes then the component planes from inBlock; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    void manageMem();

    using ScanAlD::setalpha;
    // setcoloronly, then the alpha planes from the colour's blend.
    void setcolor(const ClrComp& inColour);
    // inSource's definition; count planes over first..last = inSource's byte / 255; then the alpha
    // planes from inSource's alpha over inSource's first..last.
    void setcolor(const ScanAlClr8* inSource);
    // setcoloronly, then setalpha, from inSource.
    void setcolor(const ScanAlClr16* inSource);
    void setcolor(const ScanAlClrD* inSource);
    // The definition of inColour; each of count planes over first..last is the component.
    void setcoloronly(const ClrComp& inColour);
    // inSource's definition; its values / 65535 over first..last.
    void setcoloronly(const ScanAlClr16* inSource);
    // inSource's definition; its planes copied over first..last.
    void setcoloronly(const ScanAlClrD* inSource);
    // Count planes over first..last become 1 - value.
    void invertclr();
    // DeviceCMYK only: planes 0..2 become 1 - min(1, c + k) and the k plane 0; the definition
    // becomes DeviceRGB.
    void cmyk2rgb();
};
