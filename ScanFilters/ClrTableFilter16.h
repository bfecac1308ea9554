// A stage that expands indexed or gray samples through 16-bit lookup tables into a 16-bit row: every
// output channel c is table c of the input's first plane (16-bit indices from 16-bit rows, 0..255 from
// 8-bit rows). A table is either copied (owned here) or borrowed from the caller, each table on its own.
//
// Owned by the decoder that builds its chain; its downstream stage and borrowed tables (which must
// outlive the filter) are not. One thread.
#pragma once

#include "ScanFilters/FilterRow.h"
#include "ScanFilters/LookupTables.h"
#include "Utilities/Rows/ScanFilter.h"

#include <cstdint>

class ClrTableFilter16 : public ScanFilter {
public:
    static constexpr int kTables = LookupTables<uint16_t>::kTables;
    static constexpr int32_t kEntries = 65536;

    explicit ClrTableFilter16(ScanFilter* inDownstream = nullptr);
    ~ClrTableFilter16() override;

    bool SetOutput(const ClrDef& inDef, int32_t inWidth);
    // A channel's table (channel 0..7) of inEntries entries (at most 65536): kept as given with
    // Borrow, copied with Copy (false, with the assertion "mClrTbl[chan]", when the copy cannot be made).
    // Indices beyond a table's last entry read its last entry. Replacing a table frees it only when it
    // was a copy.
    bool SetTable(int32_t inChannel, const uint16_t* inTable, TableUse inUse, int32_t inEntries = kEntries) {
        return mTables.Set(inChannel, inTable, inUse, inEntries, kEntries);
    }

    // out[c][x] = table c [in[0][x]] over first..last; alpha copied (from 8-bit rows: alpha << 8).
    // Both send a 16-bit row on.
    RowFlow PutRowClr16(ScanAlClr16* inRow) override;
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;

private:
    LookupTables<uint16_t> mTables;
    FilterRow<ScanAlClr16> mOut;
};
