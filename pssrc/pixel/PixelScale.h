// Conversions of unit values (0..1) to the integer scales of rows and colours. Internal to the
// interpreter library. Every conversion clamps to its scale, NaN giving 0: out-of-range input
// never wraps.
#pragma once

#include <cstdint>

#include "pssrc/pixel/ClrDef.h"

namespace pixelscale {

inline constexpr int kAlpha8 = 128;       // full coverage in 8-bit rows
inline constexpr int kAlpha16 = 0x8000;   // full coverage in 16-bit rows

// inValue x inScale + 0.5 truncated; 0 when below 1 (or NaN), inMax at or above inMax.
inline int scaleRound(double inValue, double inScale, int inMax) {
    const double theScaled = inValue * inScale + 0.5;
    if (!(theScaled >= 1)) return 0;
    if (theScaled >= inMax) return inMax;
    return static_cast<int>(theScaled);
}

// inValue x inScale truncated; 0 when not above 0 (or NaN), inMax at or above inMax.
inline int scaleTrunc(double inValue, double inScale, int inMax) {
    const double theScaled = inValue * inScale;
    if (!(theScaled > 0)) return 0;
    if (theScaled >= inMax) return inMax;
    return static_cast<int>(theScaled);
}

// A component 0..1 as an 8-bit sample (truncated), as a 16-bit sample (truncated or rounded), and
// an alpha 0..1 as a 16-bit alpha (truncated).
inline uint8_t unitTo8(double inValue) { return static_cast<uint8_t>(scaleTrunc(inValue, 255, 255)); }
inline uint16_t unitTo16(double inValue) { return static_cast<uint16_t>(scaleTrunc(inValue, 65535, 65535)); }
inline uint16_t unitTo16Round(double inValue) { return static_cast<uint16_t>(scaleRound(inValue, 65535, 65535)); }
inline uint16_t alphaTo16(double inValue) { return static_cast<uint16_t>(scaleTrunc(inValue, 32768, kAlpha16)); }

// The number of component planes or values that a definition's count asks for, at most 32.
inline int compCount(int inCount) { return inCount < 0 ? 0 : inCount > kMaxClrComps ? kMaxClrComps : inCount; }
inline int compCount(const ClrDef& inDef) { return compCount(inDef.ncomp()); }

}  // namespace pixelscale
