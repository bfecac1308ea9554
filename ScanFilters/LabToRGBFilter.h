// A stage that converts CIE L*a*b* rows to sRGB arithmetically (D65 white, in double precision): 8-bit
// rows (L* 0..255 for 0..100, a* and b* 0..255 for -128..128) into 8-bit DeviceRGB rows, and 16-bit
// rows (the same on 0..65535) into 16-bit DeviceRGB rows.
//
// Owned by the decoder that builds its chain; its downstream stage is borrowed. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class LabToRGBFilter : public ScanFilter {
public:
    explicit LabToRGBFilter(ScanFilter* inDownstream = nullptr);
    ~LabToRGBFilter() override;

    // The 3-component DeviceRGB output row for 8-bit or for 16-bit rows; false when it cannot be made.
    bool SetWidth8(int32_t inWidth);
    bool SetWidth16(int32_t inWidth);

    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    RowFlow PutRowClr16(ScanAlClr16* inRow) override;

    // Lab (L* 0..100, a*, b*) to sRGB, each channel nominally 0..1 and not clamped.
    static void LabToSRGB(double inL, double inA, double inB, double outRGB[3]);

private:
    FilterRow<ScanAlClr8> mOut8;
    FilterRow<ScanAlClr16> mOut16;
};
