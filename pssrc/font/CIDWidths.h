// The widths of a PDF CIDFont: W and DW for horizontal writing, W2 and DW2 for vertical writing, in
// thousandths of text space. CIDs outside 0 to 65535 are clamped into it, so a range such as
// [0 2147483647 500] enters at most 65536 CIDs, and the ranges of one array visit at most eight times
// every CID (later ones are ignored), so a hostile array of repeated whole ranges costs little.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "pssrc/core/PSObject.h"

class CIDWidths {
public:
    static constexpr int32_t kMaxCID = 65535;
    // What width and verticalMetrics answer (FontMetricFlag bits).
    static constexpr int kFromTable = 0x2;
    static constexpr int kDefault = 0x1;
    static constexpr int kVertical = 0x40;

    struct Vertical {
        int32_t w1y = 0;
        int32_t vx = 0;
        int32_t vy = 0;
    };

    // Reads DW (default 1000), W, DW2 (default [880 -1000]) and W2 of the CIDFont dictionary; entries
    // that are not what they should be are skipped.
    CIDWidths(PSContext& ioContext, const PSObject& inCIDFont);

    // kFromTable with the CID's width (x 0.001), or kDefault with the default width.
    int width(int32_t inCID, double& outWidth) const;
    // The vertical metrics: kVertical | kFromTable from W2, else the horizontal answer | 0x21 with
    // vx half the width, vy and w1y from DW2. outV is the position vector (vx, vy).
    int verticalMetrics(int32_t inCID, double* outV, double& outW1y) const;

private:
    void readW(PSContext& ioContext, const PSObject& inArray);
    void readW2(PSContext& ioContext, const PSObject& inArray);

    int32_t mDefault = 1000;
    int32_t mDW2[2] = {880, -1000};
    // The first entry of a CID wins, as W lists them.
    std::unordered_map<uint16_t, int32_t> mWidths;
    std::unordered_map<uint16_t, Vertical> mVertical;
};
