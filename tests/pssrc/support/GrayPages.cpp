/*
 * Renders one program with two interpreters and compares the results pixel by pixel.
 * renderGrayPages writes the program to a file, runs both as child processes and loads their
 * numbered PNG files through readGrayPng into pairs of equal size. The two measures index both
 * pages by the first one's size, so they rely on that check.
 */
#include "tests/pssrc/support/GrayPages.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "tests/support/TestSupport.h"

namespace pstest {

namespace fs = std::filesystem;

bool readGrayPng(const fs::path& inPath, GrayPage& outPage) {
    FILE* theFile = std::fopen(inPath.c_str(), "rb");
    if (!theFile) return false;
    png_structp thePng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Stays null when either create call fails, so the one test below covers both.
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    bool theRead = false;
    // libpng reports an error by jumping back here with a nonzero value, which skips the block and
    // leaves the result false. outPage is written only after decoding has finished.
    if (theInfo && !setjmp(png_jmpbuf(thePng))) {
        png_init_io(thePng, theFile);
        // Palette and low-bit images are expanded, 16-bit samples cut and alpha dropped, so each
        // sample is one byte.
        png_read_png(thePng, theInfo, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_STRIP_16, nullptr);
        outPage.width = int(png_get_image_width(thePng, theInfo));
        outPage.height = int(png_get_image_height(thePng, theInfo));
        const int theChannels = png_get_channels(thePng, theInfo);
        png_bytepp theRows = png_get_rows(thePng, theInfo);
        outPage.pixels.clear();
        for (int y = 0; y < outPage.height; ++y) {
            // Steps over the other channels: with three of them, pixel 2 starts at byte 6. The
            // rows belong to libpng and are freed below, hence the copy.
            for (int x = 0; x < outPage.width; ++x) outPage.pixels.push_back(theRows[y][x * theChannels]);
        }
        theRead = true;
    }
    png_destroy_read_struct(&thePng, &theInfo, nullptr);
    std::fclose(theFile);
    return theRead;
}

std::vector<PagePair> renderGrayPages(const std::string& inProgram, const fs::path& inFolder, bool inAntiAliased, int inResolution) {
    const fs::path theFile = inFolder / "page.ps";
    mvtest::WriteFileBytes(theFile, inProgram);
    const auto theOurs = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {"-r", std::to_string(inResolution), "-a", inAntiAliased ? "7" : "0", "-d", "gray", "-o",
                                                                      (inFolder / "ours").string(), theFile.string()},
                                            inFolder);
    EXPECT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    const std::string theBits = inAntiAliased ? "4" : "1";
    // The fixed media size holds the page at 612 x 792 points whatever the program asks for: 1275
    // x 1650 pixels at 150 dpi.
    const auto theGs = mvtest::RunProgram("/usr/bin/gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pnggray", "-r" + std::to_string(inResolution),
                                                          "-dTextAlphaBits=" + theBits, "-dGraphicsAlphaBits=" + theBits,
                                                          "-dDEVICEWIDTHPOINTS=612", "-dDEVICEHEIGHTPOINTS=792", "-dFIXEDMEDIA",
                                                          "-sOutputFile=" + (inFolder / "gs-%d.png").string(), theFile.string()},
                                          inFolder);
    EXPECT_EQ(theGs.exitCode, 0) << theGs.out << theGs.err;
    std::vector<PagePair> thePages;
    for (int thePage = 1;; ++thePage) {
        PagePair thePair;
        // Ghostscript's pages set the count; the first number without a readable file ends the
        // loop.
        if (!readGrayPng(inFolder / ("gs-" + std::to_string(thePage) + ".png"), thePair.gs)) break;
        if (!readGrayPng(inFolder / ("ours-" + std::to_string(thePage) + ".png"), thePair.ours)) {
            ADD_FAILURE() << "no page " << thePage << " of ours";
            break;
        }
        if (thePair.ours.width != thePair.gs.width || thePair.ours.height != thePair.gs.height) {
            ADD_FAILURE() << "page " << thePage << " sizes differ";
            break;
        }
        thePages.push_back(std::move(thePair));
    }
    return thePages;
}

// One pixel off by 255 in a page of 100 gives 10 * log10(100) = 20 dB. A zero sum is answered
// apart, as it would divide by zero.
double grayPsnr(const GrayPage& inA, const GrayPage& inB) {
    double theSum = 0;
    for (size_t i = 0; i < inA.pixels.size(); ++i) {
        const double d = double(inA.pixels[i]) - inB.pixels[i];
        theSum += d * d;
    }
    return theSum == 0 ? std::numeric_limits<double>::infinity()
                       : 10 * std::log10(255.0 * 255.0 * double(inA.pixels.size()) / theSum);
}

double differingShare(const GrayPage& inA, const GrayPage& inB) {
    // Looks for the exact value in the 3 x 3 block around the pixel, cut off at the page's edges.
    const auto nearby = [](const GrayPage& inPage, int x, int y, uint8_t inValue) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < inPage.width && ny < inPage.height &&
                    inPage.pixels[size_t(ny) * size_t(inPage.width) + size_t(nx)] == inValue)
                    return true;
            }
        }
        return false;
    };
    size_t theCount = 0;
    for (int y = 0; y < inA.height; ++y) {
        for (int x = 0; x < inA.width; ++x) {
            const size_t i = size_t(y) * size_t(inA.width) + size_t(x);
            // A difference is forgiven only when both values are found nearby. With rows 0 0 255
            // 255 and 0 255 255 255, pixel 1 differs, but each page has the other's value beside
            // it, so it is not counted. A black pixel over plain white is.
            if (inA.pixels[i] != inB.pixels[i] && !(nearby(inB, x, y, inA.pixels[i]) && nearby(inA, x, y, inB.pixels[i]))) ++theCount;
        }
    }
    return inA.pixels.empty() ? 0.0 : double(theCount) / double(inA.pixels.size());
}

}  // namespace pstest
