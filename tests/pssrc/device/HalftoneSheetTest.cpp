// Screened pages beside Ghostscript's: the sheets of make_halftone_sheets.py (spot screens of several
// functions, frequencies and angles, threshold arrays of HalftoneTypes 3, 6, 10 and 16, the ordered
// cell, error diffusion) rendered one bit deep by psrun and by gs's pngmono (pngmonod for diffusion),
// both with {} settransfer. In every tint band the share of black pixels in a window of whole cells
// stays within 2 percentage points of gs's.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr double kTolerance = 0.02;
// Gray values, 1 being white, so the ink expected in a band is 1 minus its tint: 0.1 gives 90%
// black. The order is that of the bands from the bottom of the page up. Five bands of 0.4 inch
// make 2 inches, exactly the 144 points of the page height passed to both renderers, so a further
// tint needs a taller page as well.
constexpr double kTints[] = {0.1, 0.3, 0.5, 0.7, 0.9};
constexpr double kBandInches = 0.4, kMarginInches = 0.05;

// A one-bit page, rows top down: true for black.
struct BitPage {
    int width = 0, height = 0;
    // Row by row without padding: the pixel at x, y is element y * width + x.
    std::vector<bool> black;
};

// Returns false if the file can't be opened or libpng fails on it; the callers assert on that
// before they use the page.
bool readMonoPng(const fs::path& inPath, BitPage& outPage) {
    FILE* theFile = std::fopen(inPath.c_str(), "rb");
    if (!theFile) return false;
    png_structp thePng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop theInfo = thePng ? png_create_info_struct(thePng) : nullptr;
    bool theRead = false;
    // libpng reports errors by jumping back to this setjmp with a nonzero value. The block is then
    // skipped, theRead stays false, and the clean-up below still runs.
    if (theInfo && !setjmp(png_jmpbuf(thePng))) {
        png_init_io(thePng, theFile);
        // Expansion turns packed one-bit samples into bytes of 0 or 255 and palette entries into
        // RGB, and 16-bit samples are cut to 8. Every sample is then one byte, which the indexing
        // by x * theChannels relies on.
        png_read_png(thePng, theInfo, PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_ALPHA | PNG_TRANSFORM_STRIP_16,
                     nullptr);
        outPage.width = int(png_get_image_width(thePng, theInfo));
        outPage.height = int(png_get_image_height(thePng, theInfo));
        const int theChannels = png_get_channels(thePng, theInfo);
        png_bytepp theRows = png_get_rows(thePng, theInfo);
        outPage.black.assign(size_t(outPage.width) * outPage.height, false);
        // The first channel alone decides, below 128 being black; that is enough for gray pixels,
        // whose channels are equal. The rows belong to the libpng structures, so the pixels are
        // copied before those are destroyed.
        for (int y = 0; y < outPage.height; ++y)
            for (int x = 0; x < outPage.width; ++x)
                outPage.black[size_t(y) * outPage.width + x] = theRows[y][x * theChannels] < 128;
        theRead = true;
    }
    png_destroy_read_struct(&thePng, &theInfo, nullptr);
    std::fclose(theFile);
    return theRead;
}

// One entry of sheets.txt, its fields separated by white space, so neither name nor device may
// contain a space. The name is the stem of both input programs (-ours.ps, -gs.ps) and of the
// rendered pages.
struct Sheet {
    std::string name;
    int dpi = 0;
    // Index 0 is the period across the page, index 1 the one down it.
    int period[2] = {0, 0};  // the tile's, in device pixels; 0: any window
    // Used for Ghostscript alone; psrun renders each sheet with its mono delivery.
    std::string device;
};

// [lo, hi) narrowed by the margin and to whole periods counted from the device origin.
void windowOf(int inLo, int inHi, int inMargin, int inPeriod, int& outLo, int& outHi) {
    outLo = inLo + inMargin;
    outHi = inHi - inMargin;
    if (inPeriod <= 0) return;
    // The start is rounded up to a multiple of the period, then as many whole periods are taken as
    // fit. At 300 dpi the lowest band is rows 480 to 600; the margin of 15 leaves [495, 585), and
    // a period of 16 makes that [496, 576), five periods. If not even one fits, the window comes
    // out empty and the caller's assertions catch it.
    outLo = (outLo + inPeriod - 1) / inPeriod * inPeriod;
    outHi = outLo + (outHi - outLo) / inPeriod * inPeriod;
}

// The window is half open and has to lie within the page and hold at least one pixel: an empty one
// would divide zero by zero.
double blackShare(const BitPage& inPage, int inX0, int inX1, int inY0, int inY1) {
    int64_t theBlack = 0;
    for (int y = inY0; y < inY1; ++y)
        for (int x = inX0; x < inX1; ++x) theBlack += inPage.black[size_t(y) * inPage.width + x];
    return double(theBlack) / (double(inX1 - inX0) * (inY1 - inY0));
}

TEST(HalftoneSheet, InkMatchesGhostscriptPerWindowOfWholeCells) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, kPython);
    mvtest::TempDir theDir;
    const fs::path theFolder = theDir.path();
    const auto theMade =
        mvtest::RunProgram(kPython, {MV_SOURCE_DIR "/tests/pssrc/device/make_halftone_sheets.py", theFolder.string()}, theFolder);
    ASSERT_EQ(theMade.exitCode, 0) << theMade.err;
    std::ifstream theList(theFolder / "sheets.txt");
    Sheet s;
    // Counted so that a missing or empty list fails at the end instead of passing with nothing
    // compared.
    int theSheets = 0;
    while (theList >> s.name >> s.dpi >> s.period[0] >> s.period[1] >> s.device) {
        SCOPED_TRACE(s.name);
        ++theSheets;
        const auto theOurs = mvtest::RunProgram(
            kPsrun, {"-r", std::to_string(s.dpi), "-o", (theFolder / (s.name + "-o")).string(), "-d", "mono", "-p", "72x144",
                     (theFolder / (s.name + "-ours.ps")).string()},
            theFolder);
        ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
        const auto theTheirs = mvtest::RunProgram(
            rastertest::kGhostscript,
            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + s.device, "-r" + std::to_string(s.dpi),
             "-dDEVICEWIDTHPOINTS=72", "-dDEVICEHEIGHTPOINTS=144", "-dFIXEDMEDIA",
             "-sOutputFile=" + (theFolder / (s.name + "-g.png")).string(), (theFolder / (s.name + "-gs.ps")).string()},
            theFolder);
        ASSERT_EQ(theTheirs.exitCode, 0) << theTheirs.err;
        BitPage theOurPage, theirPage;
        // psrun appends the page number to its -o prefix, hence -1; Ghostscript was given the full
        // file name.
        ASSERT_TRUE(readMonoPng(theFolder / (s.name + "-o-1.png"), theOurPage));
        ASSERT_TRUE(readMonoPng(theFolder / (s.name + "-g.png"), theirPage));
        // The same window coordinates index both pages, so their sizes must agree first.
        ASSERT_EQ(theOurPage.width, theirPage.width);
        ASSERT_EQ(theOurPage.height, theirPage.height);
        const int theBand = int(std::lround(kBandInches * s.dpi));
        const int theMargin = int(std::lround(kMarginInches * s.dpi));
        for (int k = 0; k < int(std::size(kTints)); ++k) {
            // Bands run up from the bottom of the page.
            const int theTop = theOurPage.height - (k + 1) * theBand;
            // Bands meet only above and below, so the margin is applied to the rows; across the
            // page whole periods suffice.
            int x0, x1, y0, y1;
            windowOf(0, theOurPage.width, 0, s.period[0], x0, x1);
            windowOf(theTop, theTop + theBand, theMargin, s.period[1], y0, y1);
            ASSERT_LT(x0, x1);
            ASSERT_LT(y0, y1);
            const double theOurShare = blackShare(theOurPage, x0, x1, y0, y1);
            const double theirShare = blackShare(theirPage, x0, x1, y0, y1);
            EXPECT_NEAR(theOurShare, theirShare, kTolerance) << "tint " << kTints[k];
            // Both near the ink the tint asks for: the windows measure what they should.
            EXPECT_NEAR(theOurShare, 1 - kTints[k], 0.03) << "tint " << kTints[k];
        }
    }
    EXPECT_GT(theSheets, 0) << "no sheets listed";
}

}  // namespace

namespace {

// Hostile screens end in an error of the operator that sets them, within the job's caps, and the job
// goes on: the error name (or ok) and "after" are printed.
// A halftone's TransferFunction is the transfer of what it screens: 0.9 gray through {pop 0} inks every
// pixel, as in gs; without it the ordinary share.
TEST(HalftoneSheet, TransferFunctionOfTheHalftone) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript);
    mvtest::TempDir theDir;
    const fs::path theFolder = theDir.path();
    const struct {
        const char* name;
        const char* transfer;
        double black;
    } kCases[] = {{"to-black", "/TransferFunction {pop 0}", 1.0}, {"none", "", 0.1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The empty settransfer leaves the halftone's own TransferFunction as the one difference
        // between the cases. The rectangle covers the whole page, so the share can be taken over
        // all pixels without a window.
        const std::string theProgram = std::string("{} settransfer << /HalftoneType 1 /Frequency 30 /Angle 0 ") +
                                       "/SpotFunction {dup mul exch dup mul add 1 exch sub} " + c.transfer +
                                       " >> sethalftone 0.9 setgray 0 0 72 144 rectfill showpage\n";
        const fs::path theFile = theFolder / (std::string(c.name) + ".ps");
        mvtest::WriteFileBytes(theFile, theProgram);
        const auto theOurs = mvtest::RunProgram(
            kPsrun, {"-r", "150", "-o", (theFolder / (std::string(c.name) + "-o")).string(), "-d", "mono", "-p", "72x144",
                     theFile.string()},
            theFolder);
        ASSERT_EQ(theOurs.exitCode, 0) << theOurs.err;
        const auto theTheirs = mvtest::RunProgram(
            rastertest::kGhostscript,
            {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngmono", "-r150", "-dDEVICEWIDTHPOINTS=72",
             "-dDEVICEHEIGHTPOINTS=144", "-dFIXEDMEDIA", "-sOutputFile=" + (theFolder / (std::string(c.name) + "-g.png")).string(),
             theFile.string()},
            theFolder);
        ASSERT_EQ(theTheirs.exitCode, 0) << theTheirs.err;
        BitPage theOurPage, theirPage;
        ASSERT_TRUE(readMonoPng(theFolder / (std::string(c.name) + "-o-1.png"), theOurPage));
        ASSERT_TRUE(readMonoPng(theFolder / (std::string(c.name) + "-g.png"), theirPage));
        const double theOurShare = blackShare(theOurPage, 0, theOurPage.width, 0, theOurPage.height);
        const double theirShare = blackShare(theirPage, 0, theirPage.width, 0, theirPage.height);
        // At 150 dpi and frequency 30 a cell is 5 pixels a side. With 2 or 3 of its 25 pixels
        // black the share is 0.08 or 0.12, and the tolerance of 0.03 around 0.1 admits both.
        EXPECT_NEAR(theOurShare, c.black, 0.03);
        EXPECT_NEAR(theirShare, c.black, 0.03);
    }
}

TEST(HalftoneSheet, HostileScreensFailWithinTheCaps) {
    // Besides bad dimensions and frequencies, the cases use spot procedures that raise an error,
    // never end, show a page, pop more than their two operands or restore the graphics state or a
    // save while the screen is being set.
    const struct {
        const char* program;
        // The first line expected on standard output: == prints an error name with its slash,
        // while = prints the string ok bare.
        const char* result;
    } kCases[] = {
        {"<< /HalftoneType 3 /Width 0 /Height 0 /Thresholds () >> sethalftone", "/rangecheck"},
        {"<< /HalftoneType 6 /Width 100000 /Height 10000 /Thresholds currentfile >> sethalftone", "/limitcheck"},
        {"<< /HalftoneType 16 /Width 65536 /Height 65536 /Thresholds currentfile >> sethalftone", "/limitcheck"},
        {"<< /HalftoneType 10 /Xsquare 40000 /Ysquare 40000 /Thresholds () >> sethalftone", "/rangecheck"},
        {"<< /HalftoneType 16 /Width 1 /Height 1 /Width2 -2 /Height2 1 /Thresholds currentfile >> sethalftone",
         "/rangecheck"},
        {"0 0 {pop pop 0} setscreen", "/rangecheck"},
        {"1000000 0 {pop pop 0} setscreen", "ok"},
        {"0.05 0 {pop pop 0} setscreen", "/limitcheck"},  // 1440 pixels a side at 72 dpi
        {"60 0 {pop pop 1 0 div} setscreen", "/undefinedresult"},
        {"60 0 {pop pop 2 {} loop} setscreen", "/timeout"},
        {"60 0 {pop pop showpage 0} setscreen", "ok"},
        {"gsave gsave 60 0 {pop pop grestore 0} setscreen", "ok"},
        {"60 0 {pop pop pop pop pop 0} setscreen", "/typecheck"},
        {"/s save def << /HalftoneType 2 /RedFrequency 60 /RedAngle 0 /RedSpotFunction {pop pop s restore 0} "
         "/GreenFrequency 60 /GreenAngle 0 /GreenSpotFunction {pop} /BlueFrequency 60 /BlueAngle 0 "
         "/BlueSpotFunction {pop} >> sethalftone",
         "/invalidrestore"},
        {"<< /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
         "/N 1 >> >> sethalftone",
         "/rangecheck"},
    };
    mvtest::TempDir theDir;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.program);
        // stopped catches the error and leaves true, so the first branch prints the name from
        // $error; otherwise the second prints ok. The final (after) shows that the job still runs,
        // even after a timeout.
        const std::string theProgram =
            std::string("{ ") + c.program + " } stopped { $error /errorname get == } { (ok) = } ifelse (after) =";
        const auto theRun = mvtest::RunProgram(kPsrun, {"-t", "2", "-c", theProgram}, theDir.path());
        // The whole output is compared, so anything extra printed by a case fails it too.
        EXPECT_EQ(theRun.out, std::string(c.result) + "\nafter\n") << theRun.err;
    }
}

}  // namespace
