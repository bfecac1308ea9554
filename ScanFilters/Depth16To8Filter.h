// A stage that turns 16-bit rows into 8-bit rows: each component (v x 255 + 65025) >> 16, alpha as
// Alpha8 gives it.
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

    // A 16-bit alpha (0..0x8000) as 8-bit rows carry it (0..128): v x 255 / 65536 taken upward, as 8-bit
    // decoders take their 0..255 alpha to (a + 1) >> 1. A sink widens 0..128 to 0..255 as v x 255 >> 7,
    // that is 2v - 1, so every alpha above 0 reads back within one level of its 8-bit value and a 16-bit
    // file reads the alpha of its 8-bit twin. (Its high byte would floor twice, up to three levels low.)
    static constexpr uint8_t Alpha8(uint16_t inAlpha) {
        const uint32_t theAlpha = inAlpha < 0x8000 ? inAlpha : 0x8000u;
        return uint8_t((theAlpha * 255u + 65535u) >> 16);
    }

private:
    FilterRow<ScanAlClr8> mOut;
};
