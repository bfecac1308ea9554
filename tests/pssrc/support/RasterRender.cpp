/*
 * Produces gray pages from two renderers so that tests can compare them pixel by pixel. The
 * engine's side paints into a page buffer under a tolerance set for the page size; the other side
 * writes the PostScript to a folder, runs Ghostscript there and parses the image files it leaves.
 * Both end as GrayPage values of the requested size, which the two measures at the end take as
 * input.
 */
#include "tests/pssrc/support/RasterRender.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

#include "pssrc/pixel/ClrComp.h"
#include "pssrc/geom/DevClipRect.h"
#include "pssrc/geom/DeviceTolerance.h"
#include "pssrc/raster/AAFillTraverse.h"
#include "pssrc/raster/ClipRegion.h"
#include "pssrc/raster/FillTraverse.h"
#include "pssrc/raster/PageBuffer8.h"
#include "tests/support/TestSupport.h"

namespace rastertest {

GrayPage renderOurs(const std::vector<Shape>& inShapes, int inWidth, int inHeight, Smoothing inSmoothing) {
    return renderOurs(
        [&](FillTraverse& ioFiller) {
            // The shapes share one filler and one page, so later ones paint over earlier ones.
            for (const Shape& theShape : inShapes) theShape.walk(ioFiller);
        },
        inWidth, inHeight, inSmoothing);
}

GrayPage renderOurs(const std::function<void(FillTraverse&)>& inPaint, int inWidth, int inHeight,
                    Smoothing inSmoothing,
                    const std::function<std::unique_ptr<ClipRegion>(const DevClipRect&)>& inClip) {
    // The tolerance outlives this function's locals, so it is set before anything is built and put
    // back to 0 at the end.
    setDeviceToleranceForPage(inWidth, inHeight);
    const int theSize[2] = {inWidth, inHeight};
    DevClipRect theWindow;
    theWindow.setIdent(theSize);
    PageBuffer8 theBuffer(theSize, ClrDef(CS_DeviceGray));
    theBuffer.erase(nullptr, nullptr, nullptr);
    ClrComp theBlack;
    theBlack.initonly(ClrDef(CS_DeviceGray), ClrBlend());
    theBuffer.setcolor(&theBlack);
    std::unique_ptr<FillTraverse> theFiller;
    if (inSmoothing == Smoothing::AntiAliased) {
        theFiller = std::make_unique<AAFillTraverse>(&theWindow);
    } else {
        theFiller = std::make_unique<FillTraverse>(&theWindow);
    }
    theFiller->setSink(&theBuffer);
    // The filler gets a bare pointer, so the region is held here until painting is over. An empty
    // inClip means no clipping.
    const std::unique_ptr<ClipRegion> theClip = inClip ? inClip(theWindow) : nullptr;
    theFiller->setClip(theClip.get());
    theFiller->setMatrix(QPSMatrix(MATINIT_Ident));
    inPaint(*theFiller);
    GrayPage thePage{inWidth, inHeight, {}};
    // The samples are copied out because the buffer dies with this function.
    thePage.pixels.assign(theBuffer.plane(0), theBuffer.plane(0) + size_t(inWidth) * inHeight);
    setDeviceTolerance(0);
    return thePage;
}

namespace {

// A binary PGM of the given size: "P5", width, height, 255, each after blanks and # comments, then one
// blank and the samples.
std::optional<GrayPage> readPgm(const std::string& inBytes, int inWidth, int inHeight) {
    size_t thePos = 0;
    // Skips blanks and comments in turn, since blanks or another comment may follow a comment. It
    // stops on the blank after the token, and at the end of the data it returns an empty string.
    auto theToken = [&]() {
        for (;;) {
            while (thePos < inBytes.size() && std::isspace(static_cast<unsigned char>(inBytes[thePos]))) ++thePos;
            if (thePos < inBytes.size() && inBytes[thePos] == '#') {
                while (thePos < inBytes.size() && inBytes[thePos] != '\n') ++thePos;
                continue;
            }
            break;
        }
        const size_t theStart = thePos;
        while (thePos < inBytes.size() && !std::isspace(static_cast<unsigned char>(inBytes[thePos]))) ++thePos;
        return inBytes.substr(theStart, thePos - theStart);
    };
    // The tokens are read from left to right, and thePos ends on the blank after "255". For a 2 by
    // 2 page "P5\n2 2\n255\n" takes 11 bytes and thePos is 10, so a file of 15 bytes leaves 15 -
    // 10 - 1 = 4 samples, as required.
    if (theToken() != "P5" || theToken() != std::to_string(inWidth) || theToken() != std::to_string(inHeight) ||
        theToken() != "255" || inBytes.size() - thePos - 1 != size_t(inWidth) * inHeight) {
        return std::nullopt;
    }
    GrayPage thePage{inWidth, inHeight, {}};
    thePage.pixels.assign(inBytes.begin() + thePos + 1, inBytes.end());
    return thePage;
}

}  // namespace

std::optional<std::vector<GrayPage>> renderGhostscript(const std::string& inPostScript, int inPages, int inWidth,
                                                       int inHeight, int inAlphaBits,
                                                       const std::filesystem::path& inFolder) {
    const auto theInput = inFolder / "pages.ps";
    mvtest::WriteFileBytes(theInput, inPostScript);
    const mvtest::ProgramRun theRun = mvtest::RunProgram(
        kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pgmraw", "-r72",
         "-dGraphicsAlphaBits=" + std::to_string(inAlphaBits), "-sOutputFile=" + (inFolder / "page%03d.pgm").string(),
         theInput.string()},
        inFolder);
    if (theRun.exitCode != 0) return std::nullopt;
    std::vector<GrayPage> thePages;
    // Ghostscript numbers its output files from 1, so the first page is page001.pgm.
    for (int i = 1; i <= inPages; ++i) {
        char theName[32];
        std::snprintf(theName, sizeof theName, "page%03d.pgm", i);
        auto thePage = readPgm(mvtest::ReadFileBytes(inFolder / theName), inWidth, inHeight);
        if (!thePage) return std::nullopt;
        thePages.push_back(std::move(*thePage));
    }
    return thePages;
}

// Any difference counts as one, however small, and pixels beyond the shorter page are not
// compared.
int countDifferent(const GrayPage& inA, const GrayPage& inB) {
    int theCount = 0;
    for (size_t i = 0; i < inA.pixels.size() && i < inB.pixels.size(); ++i) theCount += inA.pixels[i] != inB.pixels[i];
    return theCount;
}

// inB must hold at least as many pixels as inA, whose size drives the loop.
double psnr(const GrayPage& inA, const GrayPage& inB) {
    double theSum = 0;
    for (size_t i = 0; i < inA.pixels.size(); ++i) {
        const double d = double(inA.pixels[i]) - inB.pixels[i];
        theSum += d * d;
    }
    if (theSum == 0) return std::numeric_limits<double>::infinity();
    // One pixel in 100 that is off by the full 255 gives 10 * log10(100) = 20 dB. Equal pages have
    // returned above, which keeps the division away from zero.
    return 10 * std::log10(255.0 * 255.0 * inA.pixels.size() / theSum);
}

}  // namespace rastertest
