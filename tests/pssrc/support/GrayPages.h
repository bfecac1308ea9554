// Test helper: one PostScript program rendered by psrun and by Ghostscript (pnggray, 150 dpi unless asked, letter)
// into gray pages, and the measures that compare them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pstest {

struct GrayPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct PagePair {
    GrayPage ours;
    GrayPage gs;
};

// Writes the program into inFolder and renders it through both, anti-aliased (psrun level 7,
// Ghostscript TextAlphaBits and GraphicsAlphaBits 4) or aliased. Failures to run or to deliver a page
// are test failures; the pages that both delivered are answered.
std::vector<PagePair> renderGrayPages(const std::string& inProgram, const std::filesystem::path& inFolder, bool inAntiAliased,
                                      int inResolution = 150);
// Reads a PNG's first channel (8 bits) into a gray page; false when it cannot be read.
bool readGrayPng(const std::filesystem::path& inPath, GrayPage& outPage);
// The peak signal-to-noise ratio of two pages of the same size (infinity when equal).
double grayPsnr(const GrayPage& inA, const GrayPage& inB);
// The share of pixels that differ where neither page has the other's value within one pixel: aliased
// pages whose fill rules put an edge a pixel apart count as equal, a glyph that is not there does not.
double differingShare(const GrayPage& inA, const GrayPage& inB);

}  // namespace pstest
