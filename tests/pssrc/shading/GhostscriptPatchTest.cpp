// Patch-mesh pages painted by psrun beside Ghostscript's at 150 dpi, aliased and anti-aliased: the
// pieces are cut differently, so the pages agree by PSNR (at least 30 dB) and by the share of pixels
// further apart than 8 levels (at most 1 %). Mesh edges at fractions of a pixel paint the pixels
// Ghostscript's do, hard on anti-aliased pages too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

#include "tests/pssrc/support/RasterRender.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kPsrun[] = MV_BINARY_DIR "/psrun";
constexpr int kPage = 200;  // points, square
constexpr double kMinPsnr = 30.0;
constexpr double kMaxFarShare = 0.01;

struct PatchPage {
    const char* name;
    const char* body;
};

const PatchPage kPages[] = {
    {"Coons, direct RGB, curved sides, array data",
     "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 20 20 15 70 25 120 20 170 "
     "70 185 120 160 170 175 165 120 185 70 175 20 120 35 70 5 "
     "1 0 0 0 1 0 0 0 1 1 1 0] >> shfill"},
    {"Tensor, Function, flag 2 neighbour, stream data",
     "<< /ShadingType 7 /ColorSpace /DeviceRGB "
     "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0] /C1 [0 0.3 1] /N 1 >> "
     "/BitsPerCoordinate 16 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 200 0 200 0 1] /DataSource <"
     "00 0800 1000 0800 3000 0600 5000 0800 7000 2000 7800 4000 6800 5800 7000 5c00 5000 5800 3000 "
     "5800 1000 4000 1400 2000 0800 2000 2800 2000 5000 4000 5000 4000 2800 00 ff 80 40 "
     "02 6000 7400 8000 7800 9800 7000 a000 5000 9800 3000 9800 1000 8000 0800 6000 1400 "
     "7000 3000 7000 5000 8800 5000 8800 3000 00 ff> >> shfill"},
    {"Coons, gray, flags 1 2 3 around a corner, 4-bit flags padded to bytes",
     "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 4 "
     "/Decode [0 255 0 255 0 1] /DataSource <"
     "02828283528432850355043505050504350355028432835280040ff8001505d506b5078437835782878286b285"
     "dc828022885289328a035a043a050a0509350855ae6035d786b7878787885789378a06ba05da01eb40> >> shfill"},
    {"Coons, Function over the Domain 0..10, values clamped, rotated and scaled",
     "100 100 translate 30 rotate 0.8 1.1 scale -100 -100 translate "
     "<< /ShadingType 6 /ColorSpace /DeviceRGB "
     "/Function << /FunctionType 2 /Domain [0 10] /C0 [0 0 0.5] /C1 [1 0.9 0] /N 1 >> "
     "/DataSource [0 30 30 40 80 20 130 30 180 80 170 130 190 180 180 170 130 185 80 180 30 130 40 80 20 "
     "-5 4 15 8] >> shfill"},
    {"Tensor, direct CMYK with a bent inside, under a clip",
     "newpath 100 100 80 0 360 arc clip "
     "<< /ShadingType 7 /ColorSpace /DeviceCMYK /DataSource [0 10 10 10 70 10 130 10 190 70 190 130 190 "
     "190 190 190 130 190 70 190 10 130 10 70 10 150 40 40 160 150 150 40 40 "
     "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 0.5] >> shfill"},
};

// Straight-edged meshes at fractions of a pixel, one colour: Ghostscript paints the pixels whose centres
// the mesh covers and those within half a pixel of an edge across its steeper axis (the edge lengthened
// by half a pixel at each end), and does not smooth a shading's edges on anti-aliased pages.
const PatchPage kEdgePages[] = {
    {"Coons square",
     "<< /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 20.3 30.7 20.3 77.2 20.3 123.7 20.3 170.2 63.6833 170.2 "
     "107.0667 170.2 150.45 170.2 150.45 123.7 150.45 77.2 150.45 30.7 107.0667 30.7 63.6833 30.7 "
     "0.1 0.3 0.6 0.3 0.3 0.5 0.2 0.5 0.4 0.1 0.2 0.7] >> shfill"},
    {"Tensor square",
     "<< /ShadingType 7 /ColorSpace /DeviceGray /DataSource [0 20.3 30.7 20.3 77.2 20.3 123.7 20.3 170.2 63.6833 170.2 "
     "107.0667 170.2 150.45 170.2 150.45 123.7 150.45 77.2 150.45 30.7 107.0667 30.7 63.6833 30.7 "
     "63.6833 77.2 63.6833 123.7 107.0667 123.7 107.0667 77.2 0.3 0.3 0.3 0.3] >> shfill"},
    {"Coons square turned 17 degrees",
     "100 100 translate 17 rotate -100 -100 translate << /ShadingType 6 /ColorSpace /DeviceRGB /DataSource [0 40.3 40.7 "
     "40.3 80.5333 40.3 120.3667 40.3 160.2 77.0167 160.2 113.7333 160.2 150.45 160.2 150.45 120.3667 150.45 80.5333 "
     "150.45 40.7 113.7333 40.7 77.0167 40.7 0.1 0.3 0.6 0.1 0.3 0.6 0.1 0.3 0.6 0.1 0.3 0.6] >> shfill"},
    {"Free-form triangle",
     "<< /ShadingType 4 /ColorSpace /DeviceRGB /DataSource [0 20.3 30.7 0.1 0.3 0.6 0 180.45 60.2 0.1 0.3 0.6 "
     "0 70.1 190.3 0.1 0.3 0.6] >> shfill"},
    // Edges on pixel boundaries (0.48 points is a pixel): the padding takes the column before a left or right
    // edge and the row above a top or bottom edge.
    {"Coons square on whole pixels",
     "<< /ShadingType 6 /ColorSpace /DeviceGray /DataSource [0 20.16 30.72 20.16 77.28 20.16 123.84 20.16 170.4 "
     "63.52 170.4 106.88 170.4 150.24 170.4 150.24 123.84 150.24 77.28 150.24 30.72 106.88 30.72 63.52 30.72 "
     "0.2 0.4 0.6 0.8] >> shfill"},
    {"Free-form triangle on whole pixels",
     "<< /ShadingType 4 /ColorSpace /DeviceGray /DataSource [0 20.16 30.72 0.2 0 150.24 30.72 0.2 0 20.16 170.4 0.2] "
     ">> shfill"},
};
// Pixels the lengthened edges' rounding may decide otherwise.
constexpr double kMaxEdgeMisses = 8;

// compare's PSNR and the count of pixels further apart than 8 levels.
void comparePages(const std::string& inOurs, const std::string& inTheirs, const std::filesystem::path& inFolder,
                  double& outPsnr, double& outFarShare) {
    const auto thePsnr = mvtest::RunProgram(mvtest::kCompare, {"-metric", "PSNR", inOurs, inTheirs, "null:"}, inFolder);
    outPsnr = thePsnr.err.find("inf") != std::string::npos ? 100 : std::atof(thePsnr.err.c_str());
    const auto theFar = mvtest::RunProgram(mvtest::kCompare, {"-metric", "AE", "-fuzz", "3.2%", inOurs, inTheirs, "null:"},
                                           inFolder);
    const double thePixels = double(kPage * 150 / 72) * double(kPage * 150 / 72);
    outFarShare = std::atof(theFar.err.c_str()) / thePixels;
}

// Our page and Ghostscript's of the page's program: ours at anti-aliasing level inLevel ("0" or "8"),
// Ghostscript's with as many alpha bits ("1" or "4"); their file names.
void renderBoth(const PatchPage& inPage, const std::string& inFile, const char* inLevel, const char* inAlphaBits,
                const mvtest::TempDir& inDir, std::string& outOurs, std::string& outTheirs) {
    const std::string theSize = std::to_string(kPage);
    mvtest::WriteFileBytes(inFile, std::string("%!PS\n") + inPage.body + "\nshowpage\n");
    outOurs = inFile + "-ours" + inLevel;
    outTheirs = inFile + "-gs" + inAlphaBits + ".png";
    const auto theRun = mvtest::RunProgram(kPsrun, {"-r", "150", "-o", outOurs, "-d", "rgb", "--cmyk-profile", "device", "-a", inLevel, "-p",
                                                    theSize + "x" + theSize, inFile}, inDir.path());
    ASSERT_EQ(theRun.exitCode, 0) << inPage.name << theRun.err;
    outOurs += "-1.png";
    const auto theGs = mvtest::RunProgram(
        rastertest::kGhostscript,
        {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r150", "-dDEVICEWIDTHPOINTS=" + theSize,
         "-dDEVICEHEIGHTPOINTS=" + theSize, "-dFIXEDMEDIA", "-dUseFastColor", std::string("-dGraphicsAlphaBits=") + inAlphaBits,
         "-sOutputFile=" + outTheirs, inFile},
        inDir.path());
    ASSERT_EQ(theGs.exitCode, 0) << inPage.name << theGs.err;
}

// Each page aliased and anti-aliased beside Ghostscript's: inCheck(page, our level, PSNR, share of the
// pixels further apart than 8 levels).
template <size_t N, class Check>
void compareEachPage(const PatchPage (&inPages)[N], Check&& inCheck) {
    mvtest::TempDir theDir;
    int n = 0;
    for (const PatchPage& p : inPages) {
        const std::string theFile = (theDir / ("page" + std::to_string(++n) + ".ps")).string();
        for (const auto& [ourLevel, alphaBits] : {std::pair{"0", "1"}, std::pair{"8", "4"}}) {
            std::string theOurs, theTheirs;
            ASSERT_NO_FATAL_FAILURE(renderBoth(p, theFile, ourLevel, alphaBits, theDir, theOurs, theTheirs));
            double thePsnr = 0, theFar = 1;
            comparePages(theOurs, theTheirs, theDir.path(), thePsnr, theFar);
            inCheck(p, ourLevel, thePsnr, theFar);
        }
    }
}

TEST(GhostscriptPatch, PagesAgreeAliasedAndAntiAliased) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, mvtest::kCompare);
    compareEachPage(kPages, [](const PatchPage& p, const char* inLevel, double inPsnr, double inFar) {
        std::printf("%-75s a%s: PSNR %5.1f dB, %.3f%% over 8 levels\n", p.name, inLevel, inPsnr, 100 * inFar);
        EXPECT_GE(inPsnr, kMinPsnr) << p.name << " level " << inLevel;
        EXPECT_LE(inFar, kMaxFarShare) << p.name << " level " << inLevel;
    });
}

TEST(GhostscriptPatch, MeshEdgesPaintThePixelsGhostscriptPaints) {
    MV_REQUIRE_ORACLES(rastertest::kGhostscript, mvtest::kCompare);
    const double thePixels = double(kPage * 150 / 72) * double(kPage * 150 / 72);
    compareEachPage(kEdgePages, [&](const PatchPage& p, const char* inLevel, double inPsnr, double inFar) {
        EXPECT_LE(inFar * thePixels, kMaxEdgeMisses) << p.name << " level " << inLevel << ", " << inPsnr << " dB";
    });
}

}  // namespace
