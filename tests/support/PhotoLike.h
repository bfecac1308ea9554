// A photo-like test picture made here: smooth gradients in three directions, a soft bright disc and
// noise of +-12 from a fixed generator, so every run (tests and benchmarks alike) sees the same pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mvtest {

// Red, green and blue bytes per pixel, rows top to bottom.
inline std::vector<uint8_t> PhotoLikeRGB(int32_t inWidth, int32_t inHeight) {
    std::vector<uint8_t> theBytes;
    theBytes.reserve(size_t(std::max(inWidth, 0)) * size_t(std::max(inHeight, 0)) * 3);
    uint32_t theState = 12345;
    auto Noise = [&theState] {
        theState = theState * 1103515245u + 12345u;
        return int32_t(theState >> 16 & 0x7FFF) % 25 - 12;
    };
    for (int32_t y = 0; y < inHeight; ++y)
        for (int32_t x = 0; x < inWidth; ++x) {
            double u = double(x) / inWidth, v = double(y) / inHeight;
            double theDisc = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4)) * 12);
            double theChannels[3] = {40 + 180 * u + 30 * theDisc, 30 + 150 * v + 60 * theDisc,
                                     200 - 120 * u * v + 40 * std::sin(6 * u + 3 * v)};
            for (double c : theChannels) theBytes.push_back(uint8_t(std::clamp(int32_t(c) + Noise(), 0, 255)));
        }
    return theBytes;
}

}  // namespace mvtest
