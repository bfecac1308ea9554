// The raster sheet: every test shape filled and every stroke case (caps × joins × dashes × widths,
// curves, closed figures, dots, miter limits) stroked by the engine beside Ghostscript at the same
// resolution, aliased (GraphicsAlphaBits 1) and anti-aliased (4), written as one gray PNG. Each row of
// the sheet is one case: ours, Ghostscript's and their difference (grey where equal, black or white
// where one of them painted more), first aliased, then anti-aliased. The figures are printed as a
// table.
//
//   raster_sheet OUT.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pssrc/raster/FillTraverse.h"
#include "tests/pssrc/support/RasterRender.h"
#include "tests/pssrc/support/StrokeSheet.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rastertest;

// Tiles sit on a grid whose step is kCanvas + kGap both ways, with no gap after the last column or
// row. kTiles must match the tile numbers main passes to thePlace, 0 to 5.
constexpr int kGap = 4;
constexpr int kTiles = 6;

// Takes 8-bit gray rows packed without padding, so inPixels must hold inWidth * inHeight bytes. On
// failure the file may be left behind incomplete.
bool writePng(const char* inPath, int inWidth, int inHeight, const std::vector<uint8_t>& inPixels) {
    FILE* theFile = std::fopen(inPath, "wb");
    if (!theFile) return false;
    png_structp thePng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    // libpng reports an error by jumping back to this setjmp, so a failure in any later png_ call
    // lands in this branch, which frees the structs and closes the file. A null theInfo is tested
    // first, which keeps setjmp off a null thePng.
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
    // Buffered bytes may reach the disk only at the close, so its result decides success too.
    return std::fclose(theFile) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: raster_sheet OUT.png\n");
        return 2;
    }
    // Every case as a name, the PostScript of its page and how the engine paints it.
    struct Case {
        std::string name;
        // Printed beside the count of differing pixels to give it a scale; it takes no part in the
        // comparison.
        double outline;
        std::function<void(FillTraverse&)> paint;
    };
    // Shapes come first, then strokes. theGs joins its pages in the same order, so one index finds
    // a case and its Ghostscript page.
    std::vector<Case> theCases;
    const std::vector<Shape> theShapes = sheetShapes();
    for (const Shape& s : theShapes) {
        // The shape is captured by value, so the stored function owns its copy.
        theCases.push_back({s.name, s.perimeter(), [s](FillTraverse& f) { s.walk(f); }});
    }
    const std::vector<StrokeCase> theStrokes = strokeSheet();
    for (const StrokeCase& s : theStrokes) {
        theCases.push_back({"stroke " + s.name, s.outlineLength(), [s](FillTraverse& f) { s.stroke(f); }});
    }
    mvtest::TempDir theFolder;
    // Renders shapes and strokes as two documents and appends the second's pages to the first's.
    // If either fails, the result is empty.
    auto theGs = [&](int inBits) {
        auto theFills = renderGhostscript(postScriptSheet(theShapes), int(theShapes.size()), kCanvas, kCanvas, inBits,
                                          theFolder.path());
        auto theStrokePages = renderGhostscript(postScriptStrokes(theStrokes), int(theStrokes.size()), kCanvas, kCanvas,
                                                inBits, theFolder.path());
        if (theFills && theStrokePages) theFills->insert(theFills->end(), theStrokePages->begin(), theStrokePages->end());
        return theStrokePages ? theFills : std::nullopt;
    };
    const auto theAliased = theGs(1);
    const auto theSmooth = theGs(4);
    if (!theAliased || !theSmooth) {
        std::fprintf(stderr, "Ghostscript (%s) did not render the sheet\n", kGhostscript);
        return 1;
    }
    const int theWidth = kTiles * (kCanvas + kGap) - kGap;
    const int theHeight = int(theCases.size()) * (kCanvas + kGap) - kGap;
    // The gaps keep this 96, darker than the 128 that marks equal pixels in a difference tile.
    std::vector<uint8_t> theSheet(size_t(theWidth) * theHeight, 96);
    // Copies a kCanvas square page into its cell. With a canvas of 100, tile 2 starts at column 2
    // * 104 = 208.
    auto thePlace = [&](const GrayPage& inPage, int inRow, int inTile) {
        for (int y = 0; y < kCanvas; ++y) {
            const uint8_t* theFrom = inPage.pixels.data() + size_t(y) * kCanvas;
            std::copy(theFrom, theFrom + kCanvas,
                      theSheet.begin() + (size_t(inRow) * (kCanvas + kGap) + y) * theWidth + inTile * (kCanvas + kGap));
        }
    };
    // Halving fits the signed difference into a byte around 128: 200 against 100 gives 178, and
    // the extremes give 1 and 255. Division truncates, so values one apart still show as 128.
    auto theDifference = [](const GrayPage& a, const GrayPage& b) {
        GrayPage d = a;
        for (size_t i = 0; i < d.pixels.size(); ++i) d.pixels[i] = uint8_t(std::clamp(128 + (a.pixels[i] - b.pixels[i]) / 2, 0, 255));
        return d;
    };
    std::printf("%-52s %16s %12s %12s\n", "case", "aliased: differ", "outline px", "AA PSNR dB");
    for (size_t i = 0; i < theCases.size(); ++i) {
        const GrayPage theOurs = renderOurs(theCases[i].paint, kCanvas, kCanvas, Smoothing::Aliased);
        const GrayPage theOursAA = renderOurs(theCases[i].paint, kCanvas, kCanvas, Smoothing::AntiAliased);
        const int theRow = int(i);
        thePlace(theOurs, theRow, 0);
        thePlace((*theAliased)[i], theRow, 1);
        thePlace(theDifference(theOurs, (*theAliased)[i]), theRow, 2);
        thePlace(theOursAA, theRow, 3);
        thePlace((*theSmooth)[i], theRow, 4);
        thePlace(theDifference(theOursAA, (*theSmooth)[i]), theRow, 5);
        std::printf("%-52s %16d %12.1f %12.1f\n", theCases[i].name.c_str(), countDifferent(theOurs, (*theAliased)[i]),
                    theCases[i].outline, psnr(theOursAA, (*theSmooth)[i]));
    }
    // The table is already printed by now, so its figures survive a failed write.
    if (!writePng(argv[1], theWidth, theHeight, theSheet)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    // Differences from Ghostscript, however large, do not change the exit status.
    return 0;
}
