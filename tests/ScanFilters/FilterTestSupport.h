// Rows with planes of their own for filter tests, and a sink stage that records what reaches it.
#pragma once

#include "Utilities/Rows/ScanFilter.h"
#include "pssrc/pixel/ScanAl.h"

#include <cstdint>
#include <vector>

namespace filtertest {

// An 8-bit or 16-bit row of a definition and width, covering 0..width - 1 at row 0, all samples 0.
struct Row8 {
    Row8(const ClrDef& inDef, int32_t inWidth);
    ScanAlClr8 row;
    std::vector<uint8_t> block;
    void Set(int inPlane, std::vector<uint8_t> inValues);  // plane -1 is alpha
};

struct Row16 {
    Row16(const ClrDef& inDef, int32_t inWidth);
    ScanAlClr16 row;
    std::vector<uint16_t> block;
    void Set(int inPlane, std::vector<uint16_t> inValues);  // plane -1 is the (second) alpha plane
};

// What a stage received: the row's cover and copies of its planes over first..last (index 0 = first).
struct Received {
    int32_t y, first, last, width;
    ClrDef def;
    std::vector<uint32_t> alpha;
    std::vector<std::vector<uint32_t>> planes;
};

class RecordingSink : public ScanFilter {
public:
    RowFlow PutRowClr8(ScanAlClr8* inRow) override;
    RowFlow PutRowClr16(ScanAlClr16* inRow) override;

    RowFlow mAnswer = RowFlow::Continue;
    std::vector<Received> mRows8, mRows16;
};

}  // namespace filtertest
