// Maps the pixels of a 32-bit DIB section onto the indices of a colour table in an 8-bit DIB section
// of the same size: each pixel to its nearest entry, or with serpentine Floyd-Steinberg error
// diffusion.
//
// Rows are taken in memory order from both pictures, whichever way up they are. The row with (rows -
// row number) odd runs left to right, the others right to left, so the last row always runs left to
// right. Keeps nothing between runs but its palette kind. One thread at a time.
#pragma once

#include "Graphics/Palette/PaletteMatcher.h"
#include "platform/gdi/GdiRecords.h"

#include <cstdint>

enum class Dither { No, Yes };

class Ditherer {
public:
    Ditherer() = default;
    Ditherer(const Ditherer&) = delete;
    Ditherer& operator=(const Ditherer&) = delete;

    // The PaletteType of the tables to come (default adaptive): gray kinds are matched by
    // luminance and diffuse one error for all three channels.
    void SetPaletteType(int32_t inType) { mType = inType; }
    int32_t GetPaletteType() const { return mType; }

    // Writes the index of every source pixel into the destination, through the first inNum entries of
    // inColors (the caller's, borrowed for the run), with the matcher's cache when inUseCache says so.
    // False, reported and nothing written when the pictures are missing, differ in size, are not 32 and
    // 8 bits deep, the table is empty or the error rows cannot be allocated.
    bool Run(const platform::gdi::DIBSECTION* inSrc, const platform::gdi::DIBSECTION* inDst,
             const platform::gdi::RGBQUAD* inColors, int32_t inNum, Dither inDither, UseCache inUseCache);

private:
    int32_t mType = int32_t(PaletteType::kAdaptive);
    PaletteMatcher mMatcher;
};
