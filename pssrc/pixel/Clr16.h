// A colour with 16-bit components and blend values, used where rows are 16-bit. A value type.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrDef.h"
#include "pssrc/base/PSCEExport.h"

class ClrBlend;
class ClrComp;

class QPS_EXPORT Clr16 {
public:
    ClrDef mDef;
    uint16_t mShape;    // 0..0x8000
    uint16_t mAlpha;    // 0..0x8000: (shape x opacity) >> 15
    uint16_t mOpacity;  // 0..0x8000
    uint16_t mComp[8];  // 0..0xFFFF

    // Definition, blend and components 0.
    Clr16();
    // Shape and opacity x 32768 + 0.5 truncated (0..0x8000), alpha their product >> 15.
    void setBlend(const ClrBlend& inBlend);
    // Space and count from inColour (flags kept, mask from the count), the blend as setBlend, and
    // for counts 1 to 8 each component x 65535 + 0.5 truncated into 0..0xFFFF; no components else.
    void set(const ClrComp& inColour);
};
