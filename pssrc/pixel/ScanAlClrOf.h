// What every colour row shares, written once for the four precisions: up to 32 component planes after
// the alpha row's planes, with the ClrDef that says what they mean; how they take a block, give it back,
// copy and move. ScanAlClrBW, ScanAlClr8, ScanAlClr16 and ScanAlClrD derive from it over their alpha
// rows and add their own operations. Memory and copies as ScanB.h and ScanAlOf.h say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/pixel/ScanB.h"

template <class Alpha>
class QPS_EXPORT ScanAlClrOf : public Alpha {
public:
    using Sample = typename Alpha::Sample;

    Sample* mPlane[kMaxClrComps];  // component planes, planeBytes() each
    ClrDef mDef;

    // Covering 0..width - 1 (an empty row by default), definition zero, no memory.
    explicit ScanAlClrOf(int inWidth = 0) : Alpha(inWidth), mPlane(), mDef() {}
    // Component pointers null.
    ScanAlClrOf(const ClrDef& inDef, int inWidth) : Alpha(inWidth), mPlane(), mDef(inDef) {}
    // Copies the cover and definition; the planes as the layout says.
    ScanAlClrOf(const ScanAlClrOf& inSource);
    ScanAlClrOf(ScanAlClrOf&& inSource) noexcept;
    ScanAlClrOf& operator=(const ScanAlClrOf& inSource);
    ScanAlClrOf& operator=(ScanAlClrOf&& inSource) noexcept;
    ~ScanAlClrOf() = default;

    // Range and y; the component pointers cleared.
    void init(int inY, int inFirst, int inLast);
    // Width and definition; with RowAlloc::Yes a block of reqbytes() is allocated, owned.
    void init(const ClrDef& inDef, int inWidth, RowAlloc inAlloc);
    // (count + alpha planes) x planeBytes(), count at most 32.
    size_t reqbytes() const;
    // The alpha planes then the component planes from inBlock; returns the address past them.
    uint8_t* distmem(uint8_t* inBlock);
    // Component i at inBlock + i x planeBytes(); returns the address past them. The graphics library
    // points the alpha plane at its own block and calls this with the block plus the alpha bytes.
    uint8_t* distmemclr(uint8_t* inBlock);
    // Allocates reqbytes() from the pool, alpha at the start, components after it, owned; throws
    // VMerror on failure, leaving the row without memory.
    void manageMem();

protected:
    // Frees an owned block and leaves the row without alpha or component planes.
    void recycleMem();
};
