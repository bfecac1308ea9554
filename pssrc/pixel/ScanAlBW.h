// 1-bit rows: one bit per column, most significant bit first (column x is bit 0x80 >> (x mod 8) of
// byte x / 8). ScanAlBW carries the coverage plane; ScanAlClrBW adds up to 32 component planes of
// bytew bytes each, after the alpha plane in the block. Memory and copies as ScanB.h says; what
// every row shares is in ScanAlOf.h and ScanAlClrOf.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pssrc/base/PSCEExport.h"
#include "pssrc/pixel/ClrDef.h"
#include "pssrc/pixel/ScanAlClrOf.h"
#include "pssrc/pixel/ScanAlOf.h"
#include "pssrc/pixel/ScanB.h"

// The fields of a 1-bit row (see ScanAlOf.h). A copy shares the source's alpha plane.
struct QPS_EXPORT ScanAlBWLayout : ScanB {
    using Sample = uint8_t;
    static constexpr bool kCopySharesAlpha = true;
    static constexpr bool kCopySharesComponents = false;

    int32_t mBytew;  // bytes per plane: (width + 7) / 8
    uint8_t* mData;  // the alpha plane; the start of the block

    explicit ScanAlBWLayout(int inWidth);
    static constexpr std::array<uint8_t* ScanAlBWLayout::*, 1> alphaPlanes() { return {&ScanAlBWLayout::mData}; }
    size_t planeBytes() const { return mBytew > 0 ? static_cast<size_t>(mBytew) : 0; }

protected:
    // Width and bytew (a negative width counts as 0).
    void setWidth(int inWidth);
};

class QPS_EXPORT ScanAlBW : public ScanAlOf<ScanAlBWLayout> {
public:
    using ScanAlOf::ScanAlOf;
    // Width and bytew 0 (call init(width)), the given range, y and alpha plane (not owned).
    ScanAlBW(uint8_t* inData, int inY, int inFirst, int inLast);

    // Width and bytew (a negative width counts as 0).
    void init(int inWidth);
    // Range, y and alpha plane (not owned; a block the row owned is freed first).
    void init(uint8_t* inData, int inY, int inFirst, int inLast);
    int bytew() const { return mBytew; }
    // Nonzero when column inX (not negative) is set.
    int value(int inX) const;
    // Frees an owned block and leaves the row without memory.
    using ScanAlOf::recycleMem;
};

class QPS_EXPORT ScanAlClrBW : public ScanAlClrOf<ScanAlBW> {
public:
    using ScanAlClrOf::ScanAlClrOf;

    using ScanAlBW::init;
    using ScanAlClrOf::init;
    // Frees an owned block and leaves the row without alpha or component planes.
    using ScanAlClrOf::recycleMem;
    // Inverts the bits of columns first..last in every component plane; 1.
    int invertclr();
    // Takes inSource's y, range and width and copies the alpha plane (when both have one) and
    // inSource's count planes. 0, with nothing changed, when this row has fewer planes than
    // inSource's count or too few bytes per plane for inSource's last column.
    int copy(const ScanAlClrBW& inSource);
};
