// ReduceColors ("ReduceColors:"): reduces the canvas to a palette. Gray requests without dithering work
// in place (the pixels of a 32-bit canvas, the colour table of one of 8 bits or fewer); everything else
// makes the canvas an 8-bit picture with a 256-entry colour table: a palette kind's table (or the
// caller's palette bytes, or a palette file), then up to 32 extra colours named after the kind (";" or
// ":" between them), then copies of entry 0; the pixels are mapped onto it, with error diffusion when
// dithering.
#pragma once

#include "Operations/Operation.h"

#include <cstdint>
#include <string>

class ReduceColors final : public Operation {
public:
    explicit ReduceColors(std::unique_ptr<Params> inParams);

    // The caller's palette bytes, borrowed for the run (logged as "Palette Data").
    void SetPaletteData(const uint8_t* inData, int32_t inCount);
    void SetPaletteType(const std::string& inType);  // "Palette Type"
    void SetColors(int32_t inColors);                // "Colors"
    void SetDither(bool inDither);                   // "Dither"

    // The gray that a colour becomes with inLevels levels (1..256).
    static int32_t GrayLevel(int32_t inRed, int32_t inGreen, int32_t inBlue, int32_t inLevels);

protected:
    int32_t Do(Bitmap& inCanvas) override;

private:
    void ReduceToPalette(Bitmap& inCanvas);
    void GrayscalePixels(Bitmap& inCanvas, int32_t inLevels);
    void GrayscalePalette(Bitmap& inCanvas, int32_t inLevels);

    int32_t mColors = 256;
    bool mDither = true;
    std::string mPaletteType;
    const uint8_t* mPaletteData = nullptr;
    int32_t mPaletteBytes = 0;
};
