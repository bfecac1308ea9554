// Test helper: RGB pages read from binary PPM files (psrun's -f pnm, Ghostscript's ppmraw).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pstest {

struct RgbPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // red, green, blue a pixel, rows top to bottom
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// The page of a P6 file of 8-bit samples; an empty page when the file is not one.
RgbPage readPpm(const std::filesystem::path& inPath);

}  // namespace pstest
