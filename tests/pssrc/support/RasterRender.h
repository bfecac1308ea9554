// Renders shapes through the engine into an 8-bit gray page (black on white) and through
// Ghostscript into the same size, and measures how far two gray pages differ.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/pssrc/support/RasterShapes.h"

class ClipRegion;
class DevClipRect;
class FillTraverse;

namespace rastertest {

// Rows top down, width × height bytes.
struct GrayPage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

enum class Smoothing { Aliased, AntiAliased };

GrayPage renderOurs(const std::vector<Shape>& inShapes, int inWidth, int inHeight, Smoothing inSmoothing);
// Black on white through a filler (identity matrix, device pixels) that inPaint walks paths into,
// painting only inside the region inClip makes for the page's window, when one is given.
GrayPage renderOurs(const std::function<void(FillTraverse&)>& inPaint, int inWidth, int inHeight,
                    Smoothing inSmoothing, const std::function<std::unique_ptr<ClipRegion>(const DevClipRect&)>& inClip = {});

inline constexpr const char* kGhostscript = "/usr/bin/gs";
// Ghostscript's pgmraw rendering of the PostScript's pages at 72 dpi with the given
// GraphicsAlphaBits, in one run; none when it does not run or a page is not the size asked for.
std::optional<std::vector<GrayPage>> renderGhostscript(const std::string& inPostScript, int inPages, int inWidth,
                                                       int inHeight, int inAlphaBits,
                                                       const std::filesystem::path& inFolder);

int countDifferent(const GrayPage& inA, const GrayPage& inB);
// Peak signal-to-noise ratio in dB (infinite for equal pages).
double psnr(const GrayPage& inA, const GrayPage& inB);

}  // namespace rastertest
