// A stage that turns 8-bit rows into 16-bit rows: each component v x 257, alpha << 8.
//
// Set up like LabWidenFilter (SetWidth: a 3-component CS_Lab row), or for other data with SetOutput.
// Owned by the decoder that builds its chain; its downstream stage is borrowed. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class Depth8To16Filter : public ScanFilter {
public:
    explicit Depth8To16Filter(ScanFilter* inDownstream = nullptr);
    ~Depth8To16Filter() override;

    bool SetWidth(int32_t inWidth);
    // The output row: its definition's components are the ones converted.
    bool SetOutput(const ClrDef& inDef, int32_t inWidth);

    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

private:
    FilterRow<ScanAlClr16> mOut;
};
