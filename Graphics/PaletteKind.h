// The palette kinds of colour reduction, as Paleteer::SetType, PaletteMatcher::SetPalette and
// Ditherer::SetPaletteType take them (32-bit values; the "palette" keyword gives the same numbers).
#pragma once

#include <cstdint>

namespace PaletteKind {
inline constexpr int32_t kWebSafe = 0;       // uniform cube of 6 levels (216 entries)
inline constexpr int32_t kWindows = 1;       // the halftone palette of a memory device context
inline constexpr int32_t kMacintosh = 2;     // the Macintosh system table (256 entries)
inline constexpr int32_t kUniform = 3;       // uniform cube for the requested number of colours
inline constexpr int32_t kAdaptive = 4;      // octree of the source picture, 5 bits per channel
inline constexpr int32_t kGrayscale = 5;     // gray ramp of the requested number of entries
inline constexpr int32_t kBlackAndWhite = 6; // black and white
inline constexpr int32_t kFile = 7;          // red, green, blue triples read from a palette file
inline constexpr int32_t kExact = 8;         // octree of the source picture, 8 bits per channel

// Gray tables are matched by luminance and diffuse one error for all three channels.
constexpr bool IsGray(int32_t inKind) { return inKind == kGrayscale || inKind == kBlackAndWhite; }
}  // namespace PaletteKind
