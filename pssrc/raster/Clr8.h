// A paint colour in 8 bits: its definition (whose mask selects the planes painted; bits clear leave a
// plane untouched, for overprint), shape, alpha and opacity 0..128 and up to eight components 0..255.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrDef.h"

class ClrComp;

struct Clr8 {
    static constexpr int kComps = 8;

    ClrDef def;
    uint8_t shape = 0;
    uint8_t alpha = 0;    // shape × opacity × 128
    uint8_t opacity = 0;
    uint8_t comp[kComps] = {0, 0, 0, 0, 0, 0, 0, 0};

    // From a colour value: components × 255 rounded and clamped.
    void set(const ClrComp& inColour);
    // Every component inValue; definition and alpha bytes cleared.
    void init(uint8_t inValue);
};
