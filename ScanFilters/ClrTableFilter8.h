// A stage that expands indexed or gray 8-bit samples through lookup tables: every output channel c is
// table c of the input's first plane, so one input plane becomes as many output planes as the output
// definition has components (at most eight).
//
// Owned by the decoder that builds its chain; its downstream stage is borrowed. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "ScanFilters/LookupTables.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class ClrTableFilter8 : public ScanFilter {
public:
    static constexpr int kTables = LookupTables<uint8_t>::kTables;

    explicit ClrTableFilter8(ScanFilter* inDownstream = nullptr);
    ~ClrTableFilter8() override;

    // A new output row of that definition and width (row 0, columns 0..width - 1); false when it cannot
    // be made, after which rows stop the chain.
    bool SetOutput(const ClrDef& inDef, int32_t inWidth);
    // Copies the 256 entries of a channel's table (channel 0..7). An allocation failure reports
    // "mClrTbl[chan]" and leaves the channel without a table.
    void SetTable(int32_t inChannel, const uint8_t* inTable) { mTables.Set(inChannel, inTable, TableUse::Copy, 256, 256); }
    // DeviceRGB output of that width, and identity tables for channels 0, 1 and 2.
    void InitIdentity(int32_t inWidth);

    // out[c][x] = table c [in[0][x]] over first..last, alpha copied; Stop without an output row or when an
    // output channel has no table.
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

private:
    LookupTables<uint8_t> mTables;
    FilterRow<ScanAlClr8> mOut;
};
