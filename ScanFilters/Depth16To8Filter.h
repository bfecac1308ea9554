// A stage that turns 16-bit rows into 8-bit rows: each component (v x 255 + 65025) >> 16, alpha the
// high byte of the 16-bit alpha.
//
// Owned by the decoder that builds its chain; its downstream stage is borrowed. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class Depth16To8Filter : public ScanFilter {
public:
    explicit Depth16To8Filter(ScanFilter* inDownstream = nullptr);
    ~Depth16To8Filter() override;

    // The output row: its definition's components are the ones converted.
    bool SetOutput(const ClrDef& inDef, int32_t inWidth);

    RowFlow PutRowClr16(ScanAlClr16* inRow) override;

private:
    FilterRow<ScanAlClr8> mOut;
};
