// The raster sheet: every test shape filled by the engine beside Ghostscript at the same resolution,
// aliased (GraphicsAlphaBits 1) and anti-aliased (4), written as one gray PNG. Each row of the sheet
// is one shape: ours, Ghostscript's and their difference (grey where equal, black or white where one
// of them painted more), first aliased, then anti-aliased. The figures are printed as a table.
//
//   raster_sheet OUT.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

constexpr int kGap = 4;
constexpr int kTiles = 6;

bool writePng(const char* inPath, int inWidth, int inHeight, const std::vector<uint8_t>& inPixels) {
    FILE* theFile = std::fopen(inPath, "wb");
    if (!theFile) return false;
    png_structp thePng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    if (!theInfo || setjmp(png_jmpbuf(thePng))) {
        png_destroy_write_struct(&thePng, &theInfo);
        std::fclose(theFile);
        return false;
    }
    png_init_io(thePng, theFile);
    png_set_IHDR(thePng, theInfo, inWidth, inHeight, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(thePng, theInfo);
    for (int y = 0; y < inHeight; ++y) png_write_row(thePng, inPixels.data() + size_t(y) * inWidth);
    png_write_end(thePng, theInfo);
    png_destroy_write_struct(&thePng, &theInfo);
    return std::fclose(theFile) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: raster_sheet OUT.png\n");
        return 2;
    }
    const std::vector<Shape> theShapes = sheetShapes();
    mvtest::TempDir theFolder;
    const auto theAliased = renderGhostscript(postScriptSheet(theShapes), int(theShapes.size()), kCanvas, kCanvas, 1,
                                              theFolder.path());
    const auto theSmooth = renderGhostscript(postScriptSheet(theShapes), int(theShapes.size()), kCanvas, kCanvas, 4,
                                             theFolder.path());
    if (!theAliased || !theSmooth) {
        std::fprintf(stderr, "Ghostscript (%s) did not render the sheet\n", kGhostscript);
        return 1;
    }
    const int theWidth = kTiles * (kCanvas + kGap) - kGap;
    const int theHeight = int(theShapes.size()) * (kCanvas + kGap) - kGap;
    std::vector<uint8_t> theSheet(size_t(theWidth) * theHeight, 96);
    auto thePlace = [&](const GrayPage& inPage, int inRow, int inTile) {
        for (int y = 0; y < kCanvas; ++y) {
            const uint8_t* theFrom = inPage.pixels.data() + size_t(y) * kCanvas;
            std::copy(theFrom, theFrom + kCanvas,
                      theSheet.begin() + (size_t(inRow) * (kCanvas + kGap) + y) * theWidth + inTile * (kCanvas + kGap));
        }
    };
    auto theDifference = [](const GrayPage& a, const GrayPage& b) {
        GrayPage d = a;
        for (size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = uint8_t(std::clamp(128 + (a.pixels[i] - b.pixels[i]) / 2, 0, 255));
        return d;
    };
    std::printf("%-42s %18s %18s %12s\n", "shape", "aliased: differ", "outline px", "AA PSNR dB");
    for (size_t i = 0; i < theShapes.size(); ++i) {
        const GrayPage theOurs = renderOurs({theShapes[i]}, kCanvas, kCanvas, Smoothing::Aliased);
        const GrayPage theOursAA = renderOurs({theShapes[i]}, kCanvas, kCanvas, Smoothing::AntiAliased);
        const int theRow = int(i);
        thePlace(theOurs, theRow, 0);
        thePlace((*theAliased)[i], theRow, 1);
        thePlace(theDifference(theOurs, (*theAliased)[i]), theRow, 2);
        thePlace(theOursAA, theRow, 3);
        thePlace((*theSmooth)[i], theRow, 4);
        thePlace(theDifference(theOursAA, (*theSmooth)[i]), theRow, 5);
        std::printf("%-42s %18d %18.1f %12.1f\n", theShapes[i].name.c_str(), countDifferent(theOurs, (*theAliased)[i]),
                    theShapes[i].perimeter(), psnr(theOursAA, (*theSmooth)[i]));
    }
    if (!writePng(argv[1], theWidth, theHeight, theSheet)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
