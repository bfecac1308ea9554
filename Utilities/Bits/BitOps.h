// Small bit and word routines.
#pragma once

#include <bit>
#include <cstdint>

constexpr uint64_t MakeLong64(uint32_t inLow, uint32_t inHigh) { return (uint64_t(inHigh) << 32) | inLow; }

// The index (0..31) of the lowest bit set, or -1 for 0.
constexpr int32_t LowestSetBit(uint32_t inMask) { return inMask == 0 ? -1 : std::countr_zero(inMask); }
