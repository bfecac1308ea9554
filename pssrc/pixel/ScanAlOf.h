// What every alpha row shares, written once for the four precisions: a row's alpha planes over ScanB,
// how they take a block, give it back, copy and move. ScanAlBW, ScanAl8, ScanAl16 and ScanAlD derive
// from it and add their own operations. Memory and copies as ScanB.h says.
//
// Layout is a struct deriving from ScanB that declares the row's alpha plane pointers in the row's
// field order (part of the layout both libraries share), and gives:
//   Sample                  the type of one sample of a plane;
//   alphaPlanes()           the plane pointers as member pointers, in block order (the first starts the
//                           block);
//   planeBytes()            the bytes of one plane, alpha or component;
//   kCopySharesAlpha        whether a copy shares the source's alpha planes (else it starts without them);
//   kCopySharesComponents   whether a copy of the colour row shares the source's component planes.
// The templates add no fields, so each row keeps its layout's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ScanB.h"

template <class Layout>
class QPS_EXPORT ScanAlOf : public Layout {
public:
    using Sample = typename Layout::Sample;
    static constexpr int kAlphaPlanes = static_cast<int>(Layout::alphaPlanes().size());

    // Covering 0..width - 1, no memory.
    explicit ScanAlOf(int inWidth = 0) : Layout(inWidth) {}
    // Copies the cover; shares the alpha planes or starts without them, as the layout says.
    ScanAlOf(const ScanAlOf& inSource);
    // Takes inSource's planes and ownership.
    ScanAlOf(ScanAlOf&& inSource) noexcept;
    // Copies every field and borrows inSource's planes; a block this row owned is freed first.
    ScanAlOf& operator=(const ScanAlOf& inSource);
    ScanAlOf& operator=(ScanAlOf&& inSource) noexcept;
    // Frees the block when the row owns it.
    ~ScanAlOf();

    size_t reqbytes() const { return kAlphaPlanes * this->planeBytes(); }
    // The alpha planes from inBlock, aligned for Sample; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    uint8_t* basemem() const { return reinterpret_cast<uint8_t*>(this->*Layout::alphaPlanes()[0]); }
    // Allocates reqbytes() from the pool, owned; throws VMerror on failure, leaving the
    // row without memory.
    void manageMem();

protected:
    // Frees the block when owned and clears the ownership bit; pointers are left as they are.
    void releaseMem() { this->releaseBlock(basemem()); }
    // Before this row's planes are replaced by ones starting at inNewBase.
    void releaseUnless(const uint8_t* inNewBase) { this->releaseBlockUnless(basemem(), inNewBase); }
    // Frees an owned block and leaves the row without alpha planes.
    void recycleMem();
};
