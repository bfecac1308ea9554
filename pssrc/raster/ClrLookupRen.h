// Turns rows of index samples (plane 0) into colour rows through one 256-entry table per output
// component, for images whose few possible sample values were converted once. Rows pass on in the
// output definition; alpha, position and columns are kept.
//
// Owned by the image raster that uses it; its next stage is set per painting call. One thread.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ScanAl8.h"
#include "pssrc/raster/RenProc.h"

class ClrLookupRen : public RenProc {
public:
    static constexpr int kTables = 32;
    static constexpr int kEntries = 256;

    ClrLookupRen(const ClrDef& inOutput, RenProc* inNext);
    ~ClrLookupRen() override;

    // Table inIndex (0 .. kTables - 1) becomes a copy of the kEntries bytes.
    void setTable(int inIndex, const uint8_t* inEntries);
    const uint8_t* table(int inIndex) const { return inIndex >= 0 && inIndex < kTables ? mTables[inIndex] : nullptr; }
    const ClrDef& outputDef() const { return mDef; }

    // The next stage's information with the output definition.
    void getInfo(BufferInfo* outInfo) override;
    // Indices in plane 0 over first..last become the output components.
    void rendercolor(const ScanAlClr8* inRow) override;
    // The next stage's row (indices in plane 0) looked up in place: components 1 .. n - 1 first, then
    // plane 0 itself. A one-bit next stage lends its row instead (getbw): each component is entry 0
    // or 1 of its table by the bit of plane 0, alpha 128. The row takes the output definition; 0
    // when the fetch fails.
    int getclr8(ScanAlClr8* ioRow) override;
    using RenProc::getclr8;

private:
    ClrDef mDef;
    uint8_t* mTables[kTables] = {};
    ScanAlClr8 mRow;
};
