// A stage that turns Lab rows into the 16-bit Lab the ICC transform takes (LittleCMS's version 2
// encoding: L* 0..100 as 0..0xFF00, a* and b* as (value + 128) x 256).
//
// 8-bit rows carry L* 0..255 and a*, b* as two's-complement bytes; 16-bit rows carry L* 0..65535 and
// a*, b* as two's-complement 16-bit numbers in 1/256 units (as TIFF stores CIELab). Owned by the decoder
// that builds its chain; its downstream stage is borrowed. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class LabWidenFilter : public ScanFilter {
public:
    explicit LabWidenFilter(ScanFilter* inDownstream = nullptr);
    ~LabWidenFilter() override;

    // The 3-component 16-bit output row tagged CS_Lab; false when it cannot be made.
    bool SetWidth(int32_t inWidth);

    // L << 8; a and b (as unsigned bytes) x 257 + 0x7FFF, modulo 65536; alpha << 8.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    // L x 65280 / 65535 rounded; a and b + 0x8000, modulo 65536; alpha copied.
    RowFlow PutRowClr16(ScanAlClr16* inRow) override;

private:
    FilterRow<ScanAlClr16> mOut;
};
